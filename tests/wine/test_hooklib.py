"""Numora.DLL for real under Wine: hook_host installs a mode with SetHookProc (bound by ordinal 4),
keytarget (another process) records what the application receives, and keys arrive either from
keysender (keybd_event in a third process) or as X key events (xdotool)."""

import os
import re
import unittest

from rig import WineTestCase
from settings_names import INPUT, INSTALL, KEY as SETTINGS, LOG, STATE
from settings_names import SELECT_ALPHABET, SELECT_NUMERIC, SELECT_PHONE_KANA, SELECT_UNHOOK

ALPHABET, PHONE_KANA, NUMERIC, UNHOOK = (SELECT_ALPHABET, SELECT_PHONE_KANA, SELECT_NUMERIC,
                                        SELECT_UNHOOK)
SENTINEL = 0x7B  # F12: passes every mode; once its key-up arrives, all before it has arrived

# Keypad keys: vk with NumLock on, vk with NumLock off, scan code, extended flag.
KEYPAD = {
    "7": (0x67, 0x24, 0x47, 0), "8": (0x68, 0x26, 0x48, 0), "9": (0x69, 0x21, 0x49, 0),
    "4": (0x64, 0x25, 0x4B, 0), "5": (0x65, 0x0C, 0x4C, 0), "6": (0x66, 0x27, 0x4D, 0),
    "1": (0x61, 0x23, 0x4F, 0), "2": (0x62, 0x28, 0x50, 0), "3": (0x63, 0x22, 0x51, 0),
    "0": (0x60, 0x2D, 0x52, 0), ".": (0x6E, 0x2E, 0x53, 0),
    "/": (0x6F, 0x6F, 0x35, 1), "*": (0x6A, 0x6A, 0x37, 0), "-": (0x6D, 0x6D, 0x4A, 0),
    "+": (0x6B, 0x6B, 0x4E, 0), "NumLock": (0x90, 0x90, 0x45, 1),
    "ScrollLock": (0x91, 0x91, 0x46, 0),
}
KEYPAD_VKS = {vk for name, (on, off, _, _) in KEYPAD.items() if name != "NumLock"
              for vk in (on, off)}
XDOTOOL_KEYPAD = {  # with X NumLock on these arrive as the NumLock-on codes
    "7": "KP_Home", "8": "KP_Up", "9": "KP_Prior", "4": "KP_Left", "5": "KP_Begin",
    "6": "KP_Right", "1": "KP_End", "2": "KP_Down", "3": "KP_Next", "0": "KP_Insert",
    ".": "KP_Delete", "/": "KP_Divide", "*": "KP_Multiply", "-": "KP_Subtract", "+": "KP_Add",
}
NAMES = {0x08: "BS", 0x0D: "Enter", 0x10: "Shift", 0x11: "Ctrl", 0x20: "Space", 0x27: "Right",
         0x6D: "KP-", 0x90: "NumLock", 0xBC: ",", 0xBD: "-", 0xBE: ".", 0xBF: "/", 0xDB: "[",
         0xDD: "]"}


def key_name(vk):
    if vk in NAMES:
        return NAMES[vk]
    if 0x30 <= vk <= 0x39 or 0x41 <= vk <= 0x5A:
        return chr(vk)
    return f"{vk:02X}"


def _native_key_names():
    """The key names of the native tests (kVkNames in tests/support/keyboard_fixture.cpp), in
    which the shared case tables write what the application receives, read from the sources."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(source, "native", "include", "windows.h"), encoding="utf-8") as f:
        codes = {name: int(value, 16)
                 for name, value in re.findall(r"#define (VK_\w+) (0x[0-9A-Fa-f]+)", f.read())}
    with open(os.path.join(source, "tests", "support", "keyboard_fixture.cpp"),
              encoding="utf-8") as f:
        return {codes[vk]: name for vk, name in re.findall(r'\{(VK_\w+), "([^"]*)"\}', f.read())}


NATIVE_NAMES = _native_key_names()


def native_key_name(vk):
    if 0x30 <= vk <= 0x39 or 0x41 <= vk <= 0x5A:
        return chr(vk)
    if 0x60 <= vk <= 0x69:
        return f"NUM{vk - 0x60}"
    return NATIVE_NAMES.get(vk, f"VK{vk:02X}")


CASES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "cases")


def read_cases(name):
    """(keys, received) of each case of a case table shared with the native tests
    (tests/support/keycases.h); its third field, the keys synthesized per key, is theirs only."""
    cases = []
    with open(os.path.join(CASES_DIR, name), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("=")]
            if len(fields) != 3 or not fields[0]:
                raise ValueError(f"{name}:{number}: not 'keys = received = synthesized'")
            cases.append((fields[0], fields[1]))
    return cases


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


# Keys that are no keypad keys: vk, scan code, extended flag (as tests/support/keyscript.cpp).
OTHER_KEYS = {"Enter": (0x0D, 0x1C, 1), "Return": (0x0D, 0x1C, 0), "Ctrl": (0x11, 0x1D, 0),
              "Shift": (0x10, 0x2A, 0), "Home": (0x24, 0x47, 1), "Del": (0x2E, 0x53, 1)}


def steps(script, numlock_on=True):
    """keysender arguments for a key script in the language of the native tests
    (tests/support/keyscript.h), so that a case table serves both: a token names a keypad key
    ("8", "+", "NumLock", "ScrollLock"), another key ("Enter" of the keypad, "Return", "Ctrl",
    "Shift", "Home", "Del") or a letter "A".."Z"; suffix "_" presses only, "^" releases only,
    none taps. The native "~" (press and release queued together) has no counterpart here."""
    args = []
    for token in script.split():
        name, action = token, "t"
        if len(token) > 1 and token[-1] in "_^":
            name, action = token[:-1], "d" if token[-1] == "_" else "u"
        if name in KEYPAD:
            on, off, scan, extended = KEYPAD[name]
            vk = on if numlock_on else off
        elif name in OTHER_KEYS:
            vk, scan, extended = OTHER_KEYS[name]
        elif len(name) == 1 and "A" <= name <= "Z":
            vk, scan, extended = ord(name), 0, 0
        else:
            raise ValueError(f"no key named {name!r} in {script!r}")
        args.append(f"{action}:{vk:02X}:{scan:02X}" + (":e" if extended else ""))
    return args


# Key scripts of the phone-kana mode (NumLock off) and what the application receives (NumLock
# left out).
KANA_WORKED_SEQUENCES = (
    ("8", "K A"),
    ("8 8", "K A BS K I"),
    ("8 9", "K A S A"),
    ("8 +", "K A BS G A"),
    ("6 + + +", "H A BS B A BS P A BS H A"),
    ("4 4 4 * *", "T A BS T I BS T U BS X T U BS T U"),
    ("7 *", "A BS X A"),
    ("8 8 * 8", "K A BS K I K A"),
    ("8 Enter 8", "K A Enter K A"),
    ("/ / /", "- BS / BS Shiftv 1 Shift^"),
    ("NumLock NumLock", ", BS ."),
    ("0 0 0 0", "W A BS W O BS N N BS W A"),
    (". .", "Space Space"),
    ("8_ 8_ 9_ 9^ 8^", "K A"),
)


class HookLibraryTest(WineTestCase):
    """A hooked machine: the target window in front, NumLock set, then the hook installed."""

    windows_version = "win2k"
    host_program = None  # hook_host.exe of the build, unless a test runs a copy of its own

    def setUp(self):
        self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")
        self.rig.reg_add(SETTINGS, INPUT, "REG_DWORD", 2)
        self.work = os.path.join(self.rig.root, self.id().rsplit(".", 1)[-1])
        os.makedirs(self.work, exist_ok=True)
        self.received = os.path.join(self.work, "received.txt")
        self.target = self.rig.start(self.rig.prog("keytarget"), [self.rig.windows_path(self.received)])
        self.rig.wait_for(lambda: self.lines()[:1] == ["ready"], 30, "keytarget did not start")
        self.host = None
        self.mark = 0

    def tearDown(self):
        if self.host:
            self.unhook()
        self.rig.stop(self.target)

    # -- helpers ---------------------------------------------------------------------------

    def lines(self):
        try:
            with open(self.received) as f:
                return [line.strip() for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def events(self):
        """(direction, vk, numlock) of every key message received since the last clear."""
        result = []
        for line in self.lines()[self.mark:]:
            kind, vk, _scan, _ext, numlock, _time = line.split()
            result.append((kind, int(vk, 16), int(numlock)))
        return result

    def clear(self):
        self.mark = len(self.lines())

    def set_numlock(self, on):
        self.rig.run(self.rig.prog("keysender"), ["numlock:" + ("on" if on else "off")])

    def hook(self, *selectors):
        """hook_host calls SetHookProc with each selector in turn; each returns 1."""
        stop = os.path.join(self.work, "stop")
        if os.path.exists(stop):
            os.unlink(stop)
        self.stop_file = stop
        self.host = self.rig.start(self.host_program or self.rig.prog("hook_host"),
                                   [self.rig.windows_path(stop), *selectors])
        result = stop + ".result"
        self.rig.wait_for(lambda: len(read_text(result).split()) == len(selectors), 30,
                          "hook_host did not install")
        self.assertEqual(read_text(result).split(), ["1"] * len(selectors))

    def unhook(self):
        open(self.stop_file, "w").close()
        self.host.wait(30)
        self.rig.stop(self.host)
        self.host = None

    def send(self, args):
        """Sends keybd_event steps, then the sentinel; waits until the sentinel arrived and
        returns the events before it."""
        self.clear()
        code = self.rig.run(self.rig.prog("keysender"), [*args, f"t:{SENTINEL:02X}:58"])
        self.assertEqual(code, 0)
        return self._until_sentinel()

    def type_x(self, keysyms):
        """X key events, each key held for 40 ms as a person would."""
        self.clear()
        self.rig.xdotool("mousemove", 300, 200)
        chain = []
        for keysym in [*keysyms, "F12"]:
            chain += ["keydown", keysym, "sleep", "0.04", "keyup", keysym, "sleep", "0.04"]
        self.rig.xdotool(*chain)
        return self._until_sentinel()

    def _until_sentinel(self):
        self.rig.wait_for(lambda: ("U", SENTINEL) in [(k, vk) for k, vk, _ in self.events()],
                          20, "the sentinel key did not arrive")
        events = self.events()
        return events[:[(k, vk) for k, vk, _ in events].index(("D", SENTINEL))]

    @staticmethod
    def taps(events, skip=(), name=key_name, marks=("v", "^")):
        """Readable text of received events: a press directly followed by its release is one
        tap ("K"), anything else shows its direction ("Shiftv", "Shift^")."""
        words, i = [], 0
        events = [(k, vk) for k, vk, _ in events if vk not in skip]
        while i < len(events):
            kind, vk = events[i]
            if kind == "D" and i + 1 < len(events) and events[i + 1] == ("U", vk):
                words.append(name(vk))
                i += 2
            else:
                words.append(name(vk) + marks[0 if kind == "D" else 1])
                i += 1
        return " ".join(words)

    @classmethod
    def key_names(cls, events):
        """Received events as the native tests write them ("K", "SHIFT(dn)", "SHIFT(up)")."""
        return cls.taps(events, name=native_key_name, marks=("(dn)", "(up)"))

    def assert_no_keypad_events(self, events):
        self.assertFalse([vk for _, vk, _ in events if vk in KEYPAD_VKS and vk != 0x6D],
                         "a keypad event reached the application")

    def setting(self, name):
        value = self.rig.reg_query(SETTINGS, name)
        return value and value[1]


class AlphabetModeTest(HookLibraryTest):

    def test_sequences_from_another_process(self):
        self.set_numlock(False)
        self.hook(ALPHABET)
        cases = read_cases("alphabet.txt")
        self.assertTrue(cases)
        for keys, expected in cases:
            with self.subTest(keys=keys):  # NumLock off: navigation codes, flag clear
                events = self.send(steps(keys, numlock_on=False))
                self.assertEqual(self.key_names(events), expected)
                self.assert_no_keypad_events(events)

    def test_x_key_events(self):
        self.rig.numlock(False)
        self.hook(ALPHABET)
        events = self.type_x([XDOTOOL_KEYPAD[k] for k in "8 + 8 + + . 0".split()])
        self.assertEqual(self.taps(events, skip=(0x90,)), "K G - Space W")
        self.assert_no_keypad_events(events)

    def test_ctrl_shortcuts_switch_input_and_state(self):
        self.set_numlock(False)
        self.hook(ALPHABET)
        self.assertEqual(self.setting(STATE), 2)
        cases = (  # keypad key with Ctrl, "input" after it, what the application receives
            (".", 1, "Ctrlv 2E Ctrl^"),  # Alphabet -> PhoneKana (the key arrives unchanged)
            (".", 2, "Ctrlv 2E Ctrl^"),  # and back
            ("+", 0, "Ctrlv 6B Ctrl^"),  # a letter mode -> Numeric
            ("+", 2, "Ctrlv 6B Ctrl^"),  # Numeric -> the letter mode installed last ("state")
        )
        for key, expected, received in cases:
            with self.subTest(key=key, expected=expected):
                events = self.send(steps(f"Ctrl_ {key} Ctrl^", numlock_on=False))
                self.assertEqual(self.setting(INPUT), expected)
                self.assertEqual(self.taps(events), received)


class PhoneKanaModeTest(HookLibraryTest):

    def test_worked_sequences(self):
        self.set_numlock(False)
        self.hook(PHONE_KANA)
        self.assertEqual(self.setting(STATE), 1)
        for keys, expected in KANA_WORKED_SEQUENCES:
            with self.subTest(keys=keys):
                # each sequence starts a new kana: F12 (the previous sentinel) committed the last
                events = self.send(steps(keys, numlock_on=False))
                self.assertEqual(self.taps(events, skip=(0x90,)), expected)
                self.assert_no_keypad_events(events)

    def test_x_key_events(self):
        self.rig.numlock(False)
        self.hook(PHONE_KANA)
        events = self.type_x(["KP_Up", "KP_Up", "KP_Prior", "KP_Add"])
        self.assertEqual(self.taps(events, skip=(0x90,)), "K A BS K I S A BS Z A")
        self.assert_no_keypad_events(events)


class NumericModeTest(HookLibraryTest):

    def test_keypad_passes_and_plus_release_is_kept(self):
        self.set_numlock(True)
        self.hook(NUMERIC)
        self.assertIsNone(self.setting(STATE))  # installing Numeric does not write it
        events = self.send(steps("8 . +"))
        self.assertEqual(self.taps(events), "68 6E 6Bv")

    def test_ctrl_plus_returns_to_the_last_letter_mode(self):
        self.rig.reg_add(SETTINGS, INPUT, "REG_DWORD", 0)
        self.rig.reg_add(SETTINGS, STATE, "REG_DWORD", 1)
        self.set_numlock(True)
        self.hook(NUMERIC)
        events = self.send(steps("Ctrl_ + Ctrl^"))
        self.assertEqual(self.taps(events), "Ctrlv 6Bv Ctrl^")
        self.assertEqual(self.setting(INPUT), 1)


class NumLockFamilyTest(HookLibraryTest):
    """Under Wine the NT family, too, leaves NumLock to X: Wine would set it back at the next
    key from X, and that change would reach the hook as a press of the NumLock key."""

    def test_numlock_key_types_its_letter_and_nothing_else(self):
        self.set_numlock(True)
        self.hook(ALPHABET)
        events = self.send(steps("NumLock"))
        self.assertEqual(self.taps(events), "I")  # no NumLock synthesized around it
        self.assertEqual(self.events()[-1][2], 0)  # the key's own toggle
        self.assertEqual(self.taps(self.send(steps("8 9", numlock_on=False))), "K S")


class Windows98Test(HookLibraryTest):

    windows_version = "win98"

    def test_recognition_follows_numlock_through_both_tables(self):
        self.set_numlock(True)
        self.hook(ALPHABET)
        self.assertEqual(self.taps(self.send(steps("8 9", numlock_on=True))), "K S")
        # NumLock toggles as usual and nothing is synthesized for it
        events = self.send(steps("NumLock"))
        self.assertEqual(self.taps(events), "I")
        self.assertEqual(self.events()[-1][2], 0)
        self.assertEqual(self.taps(self.send(steps("8 9", numlock_on=False))), "K S")


class SetHookProcTest(WineTestCase):
    """Selectors without keys: results and the "state" value."""

    windows_version = "win2k"

    def call(self, *selectors):
        stop = os.path.join(self.rig.root, "stop")
        open(stop, "w").close()  # hook_host ends right after its calls
        code = self.rig.run(self.rig.prog("hook_host"), [self.rig.windows_path(stop), *selectors])
        self.assertEqual(code, 0)
        return [int(x) for x in read_text(stop + ".result").split()]

    def setUp(self):
        self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")

    def state(self):
        value = self.rig.reg_query(SETTINGS, STATE)
        return value and value[1]

    def test_unhook_and_unknown_selectors_return_1(self):
        self.assertEqual(self.call(9, 9, 0, 5, 10, -1), [1] * 6)
        self.assertFalse(self.rig.reg_key_exists(SETTINGS))

    def test_state_remembers_the_letter_mode_installed_last(self):
        self.assertEqual(self.call(2), [1])
        self.assertEqual(self.state(), 1)
        self.assertEqual(self.call(9, 1), [1, 1])
        self.assertEqual(self.state(), 2)
        self.assertEqual(self.call(3), [1])
        self.assertEqual(self.state(), 2)


class UnknownSelectorTest(HookLibraryTest):

    def test_unknown_selectors_leave_the_installed_hook(self):
        self.set_numlock(False)
        self.hook(ALPHABET, 0, 5, 10, -1)
        self.assertEqual(self.taps(self.send(steps("8", numlock_on=False))), "K")


class HookLogTest(HookLibraryTest):
    """With "log" on, the resident side (SetHookProc) and the hooked application both append."""

    def test_log_written_by_two_processes(self):
        folder = "C:\\Numora log"
        # "install" names the log's folder only when it is the hook library's own: the host runs
        # from a copy there, with its Numora.DLL.
        self.host_program = os.path.join(
            self.rig.copy_in([self.rig.prog("hook_host"),
                              self.rig.built("tests/wine/progs/Numora.DLL")], folder),
            "hook_host.exe")
        self.rig.reg_add(SETTINGS, INSTALL, "REG_SZ", folder)
        self.rig.reg_add(SETTINGS, LOG, "REG_DWORD", 1)
        self.set_numlock(False)
        self.hook(PHONE_KANA)
        path = self.rig.unix_path(folder + "\\Numora.log")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"-" * 76 + b"\r\nSetHookProc(2)\r\n"
                             + "フック関数を登録(Jp)".encode("cp932") + b"\r\n")
        # the target's first event logs only RecodeCheck: its KeyboardProcJp follows "log" one
        # event late
        self.assertEqual(self.taps(self.send(steps("8 8", numlock_on=False))), "K A BS K I")
        self.unhook()
        with open(path, "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        lines = data[:-2].split(b"\r\n")
        self.assertFalse([line for line in lines if b"\r" in line or b"\n" in line])
        text = [line.decode("cp932") for line in lines]
        self.assertIn("KeyboardProcJp", text)
        self.assertIn("RecodeCheck(0,38,4718593)", text)  # keypad 8 with NumLock off: VK_UP
        self.assertIn("同一キーが押された時", text)
        self.assertEqual(text.index("KeyboardProcJp"), text.index("i:5") + 1)


if __name__ == "__main__":
    unittest.main()
