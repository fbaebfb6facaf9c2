"""Numora on a 64-bit Wine system (a 64-bit prefix): the resident program starts its hidden 64-bit
companion Numora64.exe, which installs Numora64.DLL's hook for 64-bit processes in step with the
resident's own hook. It restarts a companion that ends, a few times in a row, and then says once
that it cannot run.

Wine 8 differs from the platform here: it tries every global hook's library in each process and,
where the library is of the other kind, that call ends the hook chain. With the companion's hook
first in the chain, a 32-bit window of a 64-bit prefix gets no hook at all. Windows instead calls
a hook for processes of the other kind on its installing thread, so there Numora.exe's hook alone
serves both kinds and no companion is started (hooklib/hookchain_test.cpp models that chain,
resident/Companion_test.cpp the choice, which also leaves a 32-bit system without a companion).
So the keys that a 64-bit window receives with the companion running are compared with what a
32-bit window receives from the resident program without its companion.
"""

import os
import signal
import time
import unittest

from rig import WineTestCase
from settings_names import ALPHABET_INPUT, INPUT, INSTALL, KEY, LOG, NUMERIC_INPUT
from settings_names import PHONE_KANA_INPUT, SELECT_ALPHABET, SELECT_NUMERIC, SELECT_PHONE_KANA
from test_hooklib import HookLibraryTest, KANA_WORKED_SEQUENCES, read_cases, steps
from test_resident import ID_ALPHABET_INPUT, ID_EXIT, ID_NUMERIC_INPUT, ID_PHONEKANA_INPUT
from test_resident import IDOK, IDYES, FakeShell, Resident

COMPANION = "Numora64.exe"
SELECTORS = {NUMERIC_INPUT: SELECT_NUMERIC, PHONE_KANA_INPUT: SELECT_PHONE_KANA,
             ALPHABET_INPUT: SELECT_ALPHABET}
COMPANION_LOST_TITLE = "ヌモラ"
COMPANION_LOST_TEXT = ("64ビットのアプリケーション用の補助プログラムNumora64.exeを実行できません。"
                       "64ビットのアプリケーションではテンキーがそのまま入力されます。")
MODE_COMMANDS = {NUMERIC_INPUT: ID_NUMERIC_INPUT, PHONE_KANA_INPUT: ID_PHONEKANA_INPUT,
                 ALPHABET_INPUT: ID_ALPHABET_INPUT}
# Keypad 8 (NumLock off) in each mode, as the target window receives it.
KEYPAD8_TAPS = {NUMERIC_INPUT: "26", PHONE_KANA_INPUT: "K A", ALPHABET_INPUT: "K"}
NUMLOCK = 0x90
# How long each key is held. The kana mode's taps must come back while the keypad key is held;
# on a busy machine the sender's usual 40 ms can end before the target has taken the press.
HOLD_MS = 150


def windows_processes(rig, exe):
    """Linux pids of the living Windows processes of the rig's prefix started from `exe`."""
    mine = f"WINEPREFIX={rig.prefix}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().split(b"\0")[0]
        except (OSError, IndexError):
            continue
        if mine in environment and command.lower().endswith(b"\\" + exe.lower().encode()):
            found.append(int(entry))
    return found


class CompanionCase(HookLibraryTest):
    """The real resident program in a prefix, a key target window of either kind, and the keys
    typed into it from a third process (HookLibraryTest's helpers)."""

    windows_version = None  # as the prefix comes: not of the NT family the program knows

    def setUp(self):
        self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")
        self.rig.run(self.rig.prog("keysender"), ["numlock:off"])
        self.work = os.path.join(self.rig.root, self.id().rsplit(".", 1)[-1])
        os.makedirs(self.work, exist_ok=True)
        self.host = self.target = None
        self.resident = Resident(self.rig)
        self.addCleanup(self.resident.stop)

    def tearDown(self):
        self.stop_target()

    def companions(self):
        return windows_processes(self.rig, COMPANION)

    def start_resident(self, companion=True, icon=True):
        folder = r"C:\Numora" if companion else r"C:\Numora without companion"
        self.resident.install(folder, companion=companion)
        self.resident.start(folder, icon)
        if companion:
            self.rig.wait_for(self.companions, 20, "no companion started")

    def start_target(self, bits):
        """A key target window of a 32-bit or 64-bit process, in front, taking keys."""
        self.stop_target()
        program = self.rig.prog("keytarget") if bits == 32 else \
            self.rig.built("tests/wine/progs64/keytarget.exe")
        self.received = os.path.join(self.work, f"received{bits}-{time.monotonic_ns()}.txt")
        self.mark = 0
        self.target = self.rig.start(program, [self.rig.windows_path(self.received)])
        self.rig.wait_for(lambda: self.lines()[:1] == ["ready"], 30, "keytarget did not start")
        self.send([])  # its queue takes keys

    def stop_target(self):
        if self.target:
            self.rig.stop(self.target)
            self.target = None

    def typed(self, keys):
        """What the target receives for a key script, NumLock off (NumLock itself left out)."""
        held = []
        for step in steps(keys, numlock_on=False):
            held += [f"d{step[1:]}", f"w:{HOLD_MS}", f"u{step[1:]}"] if step[0] == "t" else [step]
        return self.taps(self.send(held), skip=(NUMLOCK,))

    def wait_mode(self, mode, message="mode"):
        """Until keypad 8 in the target gives the mode's keys."""
        self.rig.wait_for(lambda: self.typed("8") == KEYPAD8_TAPS[mode], 20,
                          f"{message}: keypad 8 did not give {KEYPAD8_TAPS[mode]}")

    def installs(self, mode):
        """How often the log says that the mode's hook was installed, on either side."""
        with open(self.rig.unix_path(r"C:\Numora\Numora.log"), "rb") as f:
            return f.read().count(f"\r\nSetHookProc({SELECTORS[mode]})\r\n".encode())

    def choose_mode(self, mode):
        """The mode's item of the tray menu."""
        self.resident.command(MODE_COMMANDS[mode])
        self.resident.wait_input(mode)
        self.wait_mode(mode, f"after choosing {mode}")


class SixtyFourBitSystemTest(CompanionCase):

    kind = "wine64"

    def test_64bit_window_types_what_a_32bit_window_types_in_every_mode(self):
        scripts = [(ALPHABET_INPUT, keys) for keys, _ in read_cases("alphabet.txt")]
        scripts += [(PHONE_KANA_INPUT, keys) for keys, _ in KANA_WORKED_SEQUENCES]
        scripts += [(NUMERIC_INPUT, keys) for keys in ("8 . + 8", "7 / * - 0")]
        results = {}
        for bits, companion in ((32, False), (64, True)):
            self.start_resident(companion)
            self.start_target(bits)
            results[bits] = []
            for mode, keys in scripts:
                if mode != self.resident.input():
                    self.choose_mode(mode)
                results[bits].append(self.typed(keys))
            self.stop_target()
            self.resident.stop()
        for number, (mode, keys) in enumerate(scripts):
            with self.subTest(mode=mode, keys=keys):
                self.assertEqual(results[64][number], results[32][number])
        kana = [text for (mode, _), text in zip(scripts, results[64]) if mode == PHONE_KANA_INPUT]
        self.assertEqual(kana, [text for _, text in KANA_WORKED_SEQUENCES])

    def test_mode_switches_from_the_tray_and_the_64bit_window_reach_both_sides(self):
        self.rig.reg_add(KEY, LOG, "REG_DWORD", 1)
        self.start_resident()
        self.start_target(64)
        self.wait_mode(ALPHABET_INPUT, "at start")
        self.choose_mode(PHONE_KANA_INPUT)  # the tray menu
        self.resident.wait_tray_icon("phonekana")
        # Ctrl with the keypad's shortcuts, typed in the 64-bit window: "input" (in the 32-bit
        # view) changes, the resident follows (tray icon, its own hook) and so does the companion.
        cases = (("+", NUMERIC_INPUT, "numeric"), ("+", PHONE_KANA_INPUT, "phonekana"),
                 (".", ALPHABET_INPUT, "alphabet"))
        for key, mode, icon in cases:
            with self.subTest(key=key, mode=mode):
                before = self.installs(mode)
                self.send(steps(f"Ctrl_ {key} Ctrl^", numlock_on=False))
                self.resident.wait_input(mode, "after the shortcut")
                self.resident.wait_tray_icon(icon, "after the shortcut")
                self.wait_mode(mode, "after the shortcut")
                self.rig.wait_for(lambda: self.installs(mode) == before + 2, 10,
                                  "the mode was not installed once on each side")

    def test_while_the_companion_runs_a_32bit_window_gets_the_keypad_unchanged(self):
        # Wine ends the chain at the companion's hook, first in the chain, in a 32-bit process.
        self.start_resident()
        self.start_target(64)
        self.wait_mode(ALPHABET_INPUT, "at start")
        self.start_target(32)
        self.assertEqual(self.typed("8 + 8 7"), "26 6B 26 24")

    def test_one_hidden_companion(self):
        self.start_resident()
        time.sleep(1)
        companions = self.companions()
        self.assertEqual(len(companions), 1)
        self.assertFalse([w for w in self.resident.windows() if w.exe.lower() == COMPANION.lower()])
        self.assertEqual(self.rig.run(self.resident.exe(r"C:\Numora"), timeout=30), 1)
        time.sleep(1)
        self.assertEqual(self.companions(), companions)

    def test_a_second_companion_gives_way_to_the_running_one(self):
        folder = self.rig.copy_in([self.rig.built("bin/Numora64.exe"),
                                   self.rig.built("bin/Numora64.DLL")], r"C:\Numora")
        result = os.path.join(self.work, "launcher.txt")
        self.assertEqual(self.rig.run(self.rig.prog("companion_launcher"),
                                      [self.rig.windows_path(folder + "/" + COMPANION),
                                       self.rig.windows_path(result)], timeout=60), 0)
        with open(result) as f:
            self.assertEqual(f.read().splitlines(), ["second 1", "first running", "first 0"])

    def test_exit_removes_both_hooks_and_ends_the_companion(self):
        # A stand-in task bar holds the exit's icon deletion, its last step: what the exit has
        # done before is seen while the program still runs.
        shell = FakeShell(self.rig, ("hold", "DELETE", "4000"))
        self.addCleanup(shell.stop)
        self.start_resident(icon=False)
        self.start_target(64)
        self.wait_mode(ALPHABET_INPUT, "at start")
        self.resident.command(ID_EXIT)
        self.resident.answer(self.resident.wait_window("ヌモラの終了"), IDYES)
        shell.wait_request(lambda q: q.action == "DELETE", "the exit did not delete the icon")
        self.assertIsNone(self.resident.proc.poll(), "the exit has ended already")
        self.assertEqual(self.companions(), [])
        self.assertEqual(self.typed("8 + 8 7"), "26 6B 26 24")
        self.resident.wait_exit()
        self.start_target(32)
        self.assertEqual(self.typed("8 + 8 7"), "26 6B 26 24")

    def test_killing_the_resident_program_ends_the_companion(self):
        self.start_resident()
        self.start_target(64)
        self.wait_mode(ALPHABET_INPUT, "at start")
        self.rig.stop(self.resident.proc)
        self.rig.wait_for(lambda: not self.companions(), 10, "the companion outlived its parent")
        self.assertEqual(self.typed("8"), "26")

    def test_a_companion_that_cannot_run_is_tried_a_few_times_then_the_user_is_told_once(self):
        folder = self.resident.install(r"C:\Numora")
        os.remove(self.rig.unix_path(folder + "\\Numora64.DLL"))
        self.resident.start(folder)
        box = self.resident.wait_window(COMPANION_LOST_TITLE, 30)
        self.assertEqual(box.exe.lower(), "numora.exe")
        self.assertIn(COMPANION_LOST_TEXT, self.resident.texts(box))
        time.sleep(2)
        self.assertEqual(len(self.resident.windows_titled(COMPANION_LOST_TITLE)), 1)
        self.resident.answer(box, IDOK)
        time.sleep(2)
        self.assertFalse(self.resident.windows_titled(COMPANION_LOST_TITLE), "told again")
        self.assertEqual(self.companions(), [], "started again after the user was told")
        self.start_target(32)
        self.wait_mode(ALPHABET_INPUT, "the resident's own hook")

    def test_one_log_file_written_whole_by_both_sides(self):
        self.rig.reg_add(KEY, LOG, "REG_DWORD", 1)
        self.start_resident()
        self.assertEqual(self.rig.reg_query(KEY, INSTALL), ("REG_SZ", r"C:\Numora"))
        self.start_target(64)
        self.wait_mode(ALPHABET_INPUT, "at start")
        self.assertEqual(self.typed("8 8 5"), "K K N")
        self.resident.stop()
        with open(self.rig.unix_path(r"C:\Numora\Numora.log"), "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        lines = data[:-2].split(b"\r\n")
        self.assertFalse([line for line in lines if b"\r" in line or b"\n" in line])
        text = [line.decode("cp932") for line in lines]
        self.assertGreaterEqual(text.count("SetHookProc(1)"), 2)  # each side installs
        # the 64-bit window's keypad 8 and 5 (NumLock off: VK_UP and VK_CLEAR), each with its
        # field block
        for vk, scan in ((0x26, 0x48), (0x0C, 0x4C)):
            with self.subTest(vk=vk):
                at = text.index(f"RecodeCheck(0,{vk},{scan << 16 | 1})")
                self.assertEqual(text[at + 1:at + 4], ["キーボード入力情報を受け取る",
                                                       f" WPARAM:{vk:08X}",
                                                       f" LPARAM:{scan << 16 | 1:08X}"])


class CompanionRestartTest(CompanionCase):
    """A prefix of its own: Wine 8 keeps calling the hook of a companion that was killed, in the
    mode it had, for as long as its wineserver runs."""

    kind = "wine64"

    def test_a_companion_that_ends_is_started_again_and_takes_the_current_mode(self):
        self.rig.reg_add(KEY, LOG, "REG_DWORD", 1)
        self.start_resident()
        self.start_target(64)
        self.choose_mode(PHONE_KANA_INPUT)
        installs = self.installs(PHONE_KANA_INPUT)
        ended = self.companions()
        for pid in ended:
            os.kill(pid, signal.SIGKILL)
        self.rig.wait_for(lambda: self.companions() and not set(self.companions()) & set(ended),
                          20, "no new companion")
        # Nothing changed the mode: the new companion installed it by itself.
        self.rig.wait_for(lambda: self.installs(PHONE_KANA_INPUT) == installs + 1, 10,
                          "the new companion did not install the current mode")
        self.wait_mode(PHONE_KANA_INPUT, "after the restart")
        self.choose_mode(NUMERIC_INPUT)  # the new one follows
        self.assertFalse(self.resident.windows_titled(COMPANION_LOST_TITLE))


class InstallingThreadTest(CompanionCase):
    """Windows serves 64-bit applications with Numora.exe's hook by sending their calls to the
    thread that installed it, the mode follower, which runs them only while it takes the
    messages of its queue."""

    def test_every_thread_of_the_resident_program_takes_the_messages_of_its_queue(self):
        self.resident.install(r"C:\Numora", companion=False)
        self.resident.start(r"C:\Numora")
        self.start_target(32)
        self.wait_mode(ALPHABET_INPUT, "at start")  # the follower has installed the hook
        out = os.path.join(self.work, "pump.txt")
        self.assertEqual(self.rig.run(self.rig.prog("pump_probe"),
                                      ["Numora.exe", 3, self.rig.windows_path(out)]), 0)
        with open(out) as f:
            threads = f.read().splitlines()
        self.assertGreaterEqual(len(threads), 2, "the window thread and the follower")
        self.assertEqual([line for line in threads if not line.endswith(" took")], [])


if __name__ == "__main__":
    unittest.main()
