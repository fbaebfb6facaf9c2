"""Numora.exe under Wine: start-up, single instance, the hidden main window, the load error.

Also the helpers that the other test_resident_* modules share: the Resident driver runs the
program in a rig and looks at it from outside (windows through progs/resident_probe.exe, the
tray icon in a screenshot of the task bar, the settings in the registry, the hook through keys
that a target window of a third process receives).
"""

import collections
import os
import re
import shutil
import subprocess
import time
import unittest

from rig import WineTestCase
from settings_names import ALPHABET_INPUT, INPUT, INSTALL, KEY, NUMERIC_INPUT, PHONE_KANA_INPUT

PROGRAM_FOLDER = r"C:\Program Files\Numora"

WM_NULL = 0x0000
WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
WM_TRAYNOTIFY = 0x0464
WM_LBUTTONDOWN = 0x0201
WM_LBUTTONDBLCLK = 0x0203
WM_RBUTTONDOWN = 0x0204
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
IDM_ABOUTBOX = 0x0010
WS_CAPTION = 0x00C00000
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_WINDOWEDGE = 0x00000100  # added by the platform to every framed window

ID_EXIT, ID_ABOUT = 32773, 32774
ID_PHONEKANA_INPUT, ID_ALPHABET_INPUT, ID_NUMERIC_INPUT = 32776, 32777, 32778
ID_WEB_PAGE, ID_HELP_INDEX = 32780, 57670

# Keypad 8 with NumLock off (VK_UP, scan 48, not extended), and the key-downs that a target
# window receives for it in each mode. The tests keep NumLock off: in the letter modes the NumLock
# key itself is a letter key.
KEYPAD8 = "t:26:48"
VK_UP, VK_K, VK_A, VK_F13 = 0x26, 0x4B, 0x41, 0x7C
KEYS_FOR_KEYPAD8 = {NUMERIC_INPUT: [VK_UP], PHONE_KANA_INPUT: [VK_K, VK_A], ALPHABET_INPUT: [VK_K]}
MODE_NAMES = {NUMERIC_INPUT: "numeric", PHONE_KANA_INPUT: "phonekana", ALPHABET_INPUT: "alphabet"}

Window = collections.namedtuple(
    "Window", "hwnd pid visible x y w h style exstyle exe cls title")
Control = collections.namedtuple("Control", "hwnd id visible enabled checked cls text")

SOURCE_DIR = os.environ.get(
    "NUMORA_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ARTIFACTS = os.path.join(os.path.abspath(SOURCE_DIR), "artifacts", "wine-resident")


def artifact(name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    return os.path.join(ARTIFACTS, name)


def _parse_window(line):
    head, names = line.rstrip("\n").split(" ", 9)[:9], line.rstrip("\n").split(" ", 9)[9]
    exe, cls, title = names.split("|", 2)
    title = title.replace("\x1e", "\r").replace("\x1f", "\n")
    hwnd, pid, visible, x, y, w, h, style, exstyle = head
    return Window(int(hwnd, 16), int(pid), visible == "1", int(x), int(y), int(w), int(h),
                  int(style, 16), int(exstyle, 16), exe, cls, title)


def _parse_control(line):
    head, rest = line.split(" ", 5)[:5], line.split(" ", 5)[5]
    cls, text = rest.split("|", 1)
    text = text.replace("\x1e", "\r").replace("\x1f", "\n")
    hwnd, number, visible, enabled, checked = head
    return Control(int(hwnd, 16), int(number), visible == "1", enabled == "1", int(checked), cls,
                   text)


NIF_MESSAGE, NIF_ICON, NIF_TIP = 0x1, 0x2, 0x4
TIPS = {NUMERIC_INPUT: "ヌモラ(数字入力)", PHONE_KANA_INPUT: "ヌモラ(携帯互換入力)",
        ALPHABET_INPUT: "ヌモラ(アルファベット入力)"}

ShellRequest = collections.namedtuple("ShellRequest", "action hwnd id flags callback answer tip")


class FakeShell:
    """progs/fakeshell.exe: a stand-in task bar that records the icon requests it is sent.
    mode: None (takes every request), "announce" (also broadcasts TaskbarCreated, as a shell
    that starts does), "refuse" (refuses every request until accept()),
    "restart-during-change" (at the first MODIFY sends TaskbarCreated to the icon's owner,
    records "ANSWERED" or "UNANSWERED", and answers the MODIFY only after a while, then records
    "END") or ("hold", ACTION, MS): answers every ACTION ("ADD",
    "MODIFY" or "DELETE") only after MS milliseconds while it takes other requests, then
    records "END"; MS "never" leaves the first such request unanswered."""

    def __init__(self, rig, mode=None):
        self.rig = rig
        self.path = os.path.join(rig.root, f"shell-{time.monotonic_ns()}.txt")
        self.accept_flag = self.path + ".accept"
        args = [rig.windows_path(self.path)]
        if mode in ("announce", "restart-during-change"):
            args.append(mode)
        elif mode == "refuse":
            args += ["refuse", rig.windows_path(self.accept_flag)]
        elif mode is not None:
            args += list(mode)
        self.proc = rig.start(rig.prog("fakeshell"), args)
        rig.wait_for(lambda: self._lines()[:1] == ["ready"], 10, "the stand-in shell is not up")

    def _lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, "rb") as f:
            return f.read().decode("cp932").splitlines()

    def requests(self, hwnd=None):
        """The requests in order, as ShellRequest; an event line ("END", "ANSWERED", ...) is a
        request of its own (that action, hwnd 0)."""
        found = []
        for line in self._lines()[1:]:
            if " " not in line:
                found.append(ShellRequest(line, 0, 0, 0, 0, True, ""))
                continue
            action, window, number, flags, callback, answer, tip = (line.split(" ", 6) + [""])[:7]
            request = ShellRequest(action, int(window, 16), int(number, 16), int(flags, 16),
                                   int(callback, 16), answer == "1", tip)
            if hwnd is None or request.hwnd in (hwnd, 0):
                found.append(request)
        return found

    def wait_request(self, predicate, message, timeout=10):
        return self.rig.wait_for(lambda: [q for q in self.requests() if predicate(q)], timeout,
                                 message)

    def accept(self):
        open(self.accept_flag, "w").close()

    def stop(self):
        if self.proc:
            self.rig.stop(self.proc)
            self.proc = None


class Resident:
    """Numora.exe in a rig: installs, starts, pokes and observes it."""

    def __init__(self, rig):
        self.rig = rig
        self.proc = None
        self.target = None
        self.keys_file = None

    # -- program ---------------------------------------------------------------------------

    def install(self, folder=PROGRAM_FOLDER, dll=True, companion=True):
        """Copies the program, its hook library and, as setup does, the 64-bit companion and its
        library (which a 32-bit system never starts)."""
        files = [self.rig.built("bin/Numora.exe")]
        if dll:
            files.append(self.rig.built("bin/Numora.DLL"))
        if companion:
            files += [self.rig.built("bin/Numora64.exe"), self.rig.built("bin/Numora64.DLL")]
        self.rig.copy_in(files, folder)
        return folder

    def exe(self, folder=PROGRAM_FOLDER):
        return self.rig.unix_path(folder + "\\Numora.exe")

    def start(self, folder=PROGRAM_FOLDER, icon=True, env=None):
        """Starts the program and waits until it is resident with its icon (on the real task
        bar; icon=False when a stand-in shell takes it); env as for Rig.start."""
        self.proc = self.rig.start(self.exe(folder), cwd=self.rig.drive_c, env=env)
        self.rig.wait_for(self.main_window, 20, "the main window did not appear")
        if icon:
            self.rig.wait_for(self.tray_icon, 10, "the tray icon did not appear")
        return self.proc

    def wait_exit(self, proc=None, timeout=10):
        proc = proc or self.proc
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"Numora.exe did not end within {timeout} s") from None

    def stop(self):
        """Ends a running program by a close request (which runs its exit steps), and the key
        target."""
        if self.target:
            self.rig.stop(self.target)
            self.target = None
        if self.proc and self.proc.poll() is None:
            if self.main_window():
                self.post("main", WM_CLOSE)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
            self.rig.stop(self.proc)
        self.proc = None

    # -- windows ---------------------------------------------------------------------------

    def _probe(self, *args):
        return self.rig.run(self.rig.prog("resident_probe"), args)

    def _read_windows(self, *args):
        out = os.path.join(self.rig.root, "windows.txt")
        code = self._probe(*args, self.rig.windows_path(out))
        if code != 0:
            return []
        with open(out, "rb") as f:
            return [_parse_window(line) for line in f.read().decode("cp932").splitlines()]

    def windows(self):
        return self._read_windows("windows")

    def children(self, window):
        return self._read_windows("children", f"{window.hwnd:x}")

    def main_window(self):
        for w in self.windows():
            if w.exe.lower() == "numora.exe" and w.cls == "#32770" and w.title == "":
                return w
        return None

    def windows_titled(self, title):
        return [w for w in self.windows() if w.title == title and w.visible]

    def wait_window(self, title, timeout=10):
        return self.rig.wait_for(lambda: (self.windows_titled(title) or [None])[0], timeout,
                                 f"no window {title!r}")

    def texts(self, window):
        return [c.title for c in self.children(window)]

    def controls(self, window):
        """Every descendant of a dialog in tab order (progs/dialog_probe.exe), or None when the
        window is gone."""
        out = os.path.join(self.rig.root, "controls.txt")
        if self.rig.run(self.rig.prog("dialog_probe"),
                        ["controls", f"{window.hwnd:x}", self.rig.windows_path(out)]) != 0:
            return None
        with open(out, "rb") as f:
            return [_parse_control(line) for line in f.read().decode("cp932").split("\n") if line]

    def post(self, target, message, wparam=0, lparam=0, times=1):
        target = target if target in ("main", "owner") else f"{target.hwnd:x}"
        code = self._probe("post", target, f"{message:x}", f"{wparam:x}", f"{lparam:x}",
                           f"{times:x}")
        if code != 0:
            raise AssertionError(f"could not post {message:#x} to {target} ({code})")

    def send(self, message, wparam=0, lparam=0):
        """Sends a message to the main window as another program would, without waiting for
        the answer: the window takes it even while it waits inside a send of its own (a call
        into the shell)."""
        code = self._probe("send", "main", f"{message:x}", f"{wparam:x}", f"{lparam:x}")
        if code != 0:
            raise AssertionError(f"could not send {message:#x} ({code})")

    def announce_taskbar(self):
        """Broadcasts "TaskbarCreated", as a shell that (re)starts does."""
        if self._probe("announce") != 0:
            raise AssertionError("could not broadcast TaskbarCreated")

    def command(self, number):
        self.post("main", WM_COMMAND, number)

    def tray_message(self, mouse_message):
        self.post("main", WM_TRAYNOTIFY, 0, mouse_message)

    def answer(self, box, button):
        """Presses a button of a message box or dialog."""
        self.post(box, WM_COMMAND, button)
        self.rig.wait_for(lambda: not any(w.hwnd == box.hwnd for w in self.windows()), 10,
                          "the box did not close")

    # -- settings --------------------------------------------------------------------------

    def input(self):
        value = self.rig.reg_query(KEY, INPUT)
        return None if value is None else value[1]

    def set_input(self, value):
        self.rig.reg_add(KEY, INPUT, "REG_DWORD", value)

    def wait_input(self, value, message="input"):
        self.rig.wait_for(lambda: self.input() == value, 10, f"{message}: not {value}")

    # -- tray icon -------------------------------------------------------------------------

    def tray_icon_box(self):
        """(x, y, w, h) of the icon's place: the rightmost icon of the task bar."""
        tray = [w for w in self.windows() if w.cls == "Shell_TrayWnd"][0]
        size = 20  # small icon and its border
        return tray.x + tray.w - size, tray.y, size, tray.h

    def tray_icon(self, save_as=None):
        """Which of the program's icons the notification area shows: "alphabet" (blue E),
        "phonekana" (red K), "numeric" (black 1 on a grey key), or None."""
        shot = self.rig.screenshot(os.path.join(self.rig.root, "tray.png"))
        x, y, w, h = self.tray_icon_box()
        crop = ["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        if save_as:
            subprocess.run(crop + ["-scale", "400%", artifact(save_as)], check=True)
        text = subprocess.run(crop + ["-depth", "8", "txt:-"], check=True, capture_output=True,
                              text=True).stdout
        colours = collections.Counter(re.findall(r"#([0-9A-F]{6})", text))
        if colours["0000FF"] > 4:
            return "alphabet"
        if colours["FF0000"] > 4:
            return "phonekana"
        if colours["C0C0C0"] > 20 and colours["000000"] > 10:
            return "numeric"
        return None

    def balloons(self):
        """The balloons the task bar shows (its visible tool tip windows)."""
        return [w for w in self.windows()
                if w.exe.lower() == "explorer.exe" and w.cls == "tooltips_class32" and w.visible]

    def wait_tray_icon(self, expected, message="tray icon"):
        self.rig.wait_for(lambda: self.tray_icon() == expected, 10,
                          f"{message}: not {expected}")

    # -- keys through the hook -------------------------------------------------------------

    def received(self):
        if not os.path.exists(self.keys_file):
            return []
        with open(self.keys_file) as f:
            return f.read().splitlines()

    def start_key_target(self):
        """Starts the target window and waits until it has the keyboard."""
        self.keys_file = os.path.join(self.rig.root, "keys.txt")
        self.target = self.rig.start(self.rig.prog("keytarget"),
                                     [self.rig.windows_path(self.keys_file)])
        self.rig.wait_for(lambda: "ready" in self.received(), 10, "key target not ready")

        def takes_keys():
            self.rig.run(self.rig.prog("keysender"), [f"t:{VK_F13:x}", "w:100"])
            return any(line.startswith(f"D {VK_F13:02X}") for line in self.received())
        self.rig.wait_for(takes_keys, 10, "the key target does not receive keys")

    def keys_for_keypad8(self):
        """The key-downs that the target window receives for one press of keypad 8."""
        before = len(self.received())
        # F13 first ends whatever kana the target's copy of the hook library had pending.
        self.rig.run(self.rig.prog("keysender"), [f"t:{VK_F13:x}", KEYPAD8, "w:300"])
        lines = self.received()[before:]
        downs = [int(line.split()[1], 16) for line in lines if line.startswith("D ")]
        return [vk for vk in downs if vk != VK_F13]

    def wait_hook(self, mode, message="hook"):
        expected = KEYS_FOR_KEYPAD8[mode]
        self.rig.wait_for(lambda: self.keys_for_keypad8() == expected, 10,
                          f"{message}: keypad 8 did not give {expected}")

    # -- screenshots -----------------------------------------------------------------------

    def screenshot(self, name, window=None, margin=8):
        """Saves the screen, or the part around a window, under artifacts/wine-resident."""
        path = artifact(name)
        shot = self.rig.screenshot(os.path.join(self.rig.root, "shot.png"))
        if window is None:
            shutil.copy(shot, path)
        else:
            x, y = max(window.x - margin, 0), max(window.y - margin, 0)
            subprocess.run(["convert", shot, "-crop",
                            f"{window.w + 2 * margin}x{window.h + 2 * margin}+{x}+{y}",
                            "+repage", path], check=True)
        return path


class ResidentTestCase(WineTestCase):
    """One rig per class; each test starts from a program folder and an empty settings key."""

    def setUp(self):
        self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")
        self.rig.run(self.rig.prog("keysender"), ["numlock:off"])  # while no hook is installed
        self.resident = Resident(self.rig)
        self.addCleanup(self.resident.stop)


class StartupTest(ResidentTestCase):

    def test_first_start_is_resident_with_a_hidden_main_window(self):
        r = self.resident
        r.install()
        r.start()
        main = r.main_window()
        # Out of sight: far off the screen, no caption, no task-bar button (tool window). The
        # platform keeps a framed window at its minimum tracking size, so it is not 0 x 0.
        self.assertEqual((main.x, main.y), (-10000, -10000))
        self.assertLess(main.x + main.w, 0)
        self.assertLess(main.y + main.h, 0)
        self.assertEqual(main.style & WS_CAPTION, 0)
        self.assertEqual(main.exstyle & ~WS_EX_WINDOWEDGE, WS_EX_TOOLWINDOW)
        self.assertEqual(self.rig.reg_query(KEY, INSTALL), ("REG_SZ", PROGRAM_FOLDER))
        # No "input" yet: the follower takes the alphabet mode and reads without writing.
        self.assertEqual(r.tray_icon(save_as="tray-alphabet.png"), "alphabet")
        self.assertIsNone(r.input())

    def test_the_task_bar_shows_no_button_for_the_program(self):
        # Wine's task bar gives every shown window without an owner a button, tool window or
        # not; it notices the hidden window once it has been active (the tray menu makes it
        # so) and the task bar is redrawn.
        r = self.resident
        r.install()
        r.start()
        r.tray_message(WM_RBUTTONDOWN)
        self.rig.wait_for(lambda: [w for w in r.windows() if w.cls == "#32768" and w.visible],
                          10, "the menu did not open")
        self.rig.run(self.rig.prog("keysender"), ["t:1b"])  # Escape
        self.rig.wait_for(lambda: not [w for w in r.windows() if w.cls == "#32768" and w.visible],
                          10, "the menu did not close")
        r.set_input(NUMERIC_INPUT)  # an icon change, after which the task bar is redrawn
        r.wait_tray_icon("numeric")
        tray = [w for w in r.windows() if w.cls == "Shell_TrayWnd"][0]
        shot = r.screenshot("task-bar.png", tray, margin=0)
        # Right of the start button and left of the notification area: the bare task bar.
        row = subprocess.run(["convert", shot, "-crop", f"{tray.w - 200}x1+100+{tray.h // 2}",
                              "+repage", "-depth", "8", "txt:-"], check=True,
                             capture_output=True, text=True).stdout
        self.assertEqual(len(set(re.findall(r"#([0-9A-F]{6})", row))), 1,
                         "a task-bar button is shown")

    def test_install_records_a_folder_whose_name_has_trail_byte_5c(self):
        r = self.resident
        folder = r"C:\表示ソフト\Numora"
        r.install(folder)
        r.start(folder)
        self.assertEqual(self.rig.reg_query(KEY, INSTALL), ("REG_SZ", folder))

    def test_second_start_ends_at_once_and_the_first_says_it_runs(self):
        # As from the Start menu: the second process ends; the running one tells, in a balloon
        # at its icon (a tool tip window of the task bar), that it runs already.
        r = self.resident
        r.install()
        first = r.start()
        before = r.windows()
        self.assertEqual(r.balloons(), [])
        code = self.rig.run(r.exe(), timeout=30)
        self.assertEqual(code, 1)
        self.assertIsNone(first.poll())
        self.assertEqual(len([w for w in r.windows() if w.exe.lower() == "numora.exe"]),
                         len([w for w in before if w.exe.lower() == "numora.exe"]))
        balloon = self.rig.wait_for(r.balloons, 10, "no balloon at the icon")[0]
        r.screenshot("second-start-balloon.png", balloon, margin=24)
        self.assertEqual(r.tray_icon(), "alphabet")

    def test_missing_hook_library_shows_the_load_error(self):
        r = self.resident
        folder = r"C:\NoLibrary"
        r.install(folder, dll=False)
        proc = self.rig.start(r.exe(folder), cwd=self.rig.drive_c)
        box = r.wait_window("ロードエラー")
        r.screenshot("load-error.png", box)
        self.assertIn("ダイナミックリンクライブラリNumora.dllが指定されたパスに見つかりませんでした。",
                      r.texts(box))
        r.answer(box, IDOK)
        self.assertEqual(r.wait_exit(proc), 1)
        self.assertIsNone(self.rig.reg_query(KEY, INSTALL))

    def test_a_library_that_refuses_the_keyboard_shows_only_its_own_box(self):
        # On a PC-9800 keyboard the library's entry point shows its box and fails the load;
        # a stand-in does the same here. The program then ends as if it had never started.
        r = self.resident
        folder = r"C:\Pc98"
        self.rig.copy_in([self.rig.built("bin/Numora.exe"),
                          self.rig.built("tests/wine/standins/refusing/Numora.DLL")], folder)
        proc = self.rig.start(r.exe(folder), cwd=self.rig.drive_c)
        box = r.wait_window("実行エラー")
        self.assertIn("このアプリケーションはPC9800シリーズでは利用できません。", r.texts(box))
        r.answer(box, IDOK)
        self.assertEqual(r.wait_exit(proc), 1)
        self.assertEqual([w.title for w in r.windows() if w.exe.lower() == "numora.exe"], [])
        self.assertIsNone(self.rig.reg_query(KEY, INSTALL))


class CodePageTest(ResidentTestCase):
    """A system whose language for non-Unicode programs is not Japanese (code page 1252)."""

    WESTERN = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

    def test_first_start_says_once_in_english_what_to_change(self):
        r = self.resident
        r.install()
        r.start(env=self.WESTERN)
        box = r.wait_window("Numora")
        text = "\n".join(r.texts(box))
        r.screenshot("code-page-notice.png", box)
        self.assertIn("code page 1252", text)
        self.assertIn("language for non-Unicode programs", text)
        self.assertTrue(text.isascii(), text)
        r.answer(box, IDOK)
        self.assertEqual(r.tray_icon(), "alphabet")  # and it goes on
        r.stop()
        r.start(env=self.WESTERN)
        time.sleep(2)
        self.assertEqual(r.windows_titled("Numora"), [], "told again")


if __name__ == "__main__":
    unittest.main()
