"""Drives setup.exe from outside as a user would: the medium copied into the prefix, the wizard's
pages, buttons and boxes through posted messages (progs/resident_probe.exe lists windows and
posts, progs/dialog_probe.exe reads controls, sets texts and reads shortcut files back).

Shared by test_setup and test_uninstall. Screenshots go to artifacts/wine-setup.
"""

import os
import shutil
import subprocess

from test_resident import Resident, SOURCE_DIR

CAPTION = "ヌモラのインストール"  # the background window's and the wizard's
TITLE = "ヌモラ"
MEDIUM = r"C:\Medium"
DEFAULT_FOLDER = "C:\\Program Files\\Numora\\"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Numora"
SETTINGS_KEY = r"HKLM\SOFTWARE\Velarion\Numora1"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
MEDIUM_FILES = ("setup.exe", "setup.INF", "Numora.exe", "Numora.DLL", "Numora.hlp", "Numora64.exe",
                "Numora64.DLL")
DONE_TEXT = "インストールが完了しました。「完了」を押すと起動します。"

WM_COMMAND = 0x0111
BM_CLICK = 0x00F5
PSM_PRESSBUTTON = 0x0471
PSBTN_BACK, PSBTN_NEXT, PSBTN_FINISH, PSBTN_CANCEL = 0, 1, 2, 5
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

ARTIFACTS = os.path.join(os.path.abspath(SOURCE_DIR), "artifacts", "wine-setup")


def artifact(name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    return os.path.join(ARTIFACTS, name)


class Setup:
    """setup.exe of a medium in a rig, and what it leaves on the machine."""

    def __init__(self, rig):
        self.rig = rig
        self.resident = Resident(rig)  # window listing, posting, the tray icon
        self.proc = None

    # -- the medium --------------------------------------------------------------------------

    def copy_medium(self, folder=MEDIUM, script=None, files=MEDIUM_FILES):
        """Copies the built medium into the prefix; `script` (text) replaces its setup.INF."""
        unix = self.rig.copy_in([self.rig.built("medium/" + name) for name in files], folder)
        if script is not None:
            with open(os.path.join(unix, "setup.INF"), "wb") as f:
                f.write(script.encode("cp932"))
        return unix

    def start(self, args=(), folder=MEDIUM, env=None):
        """Starts setup.exe of the medium; env as for Rig.start."""
        self.proc = self.rig.start(self.rig.unix_path(folder + "\\setup.exe"), args,
                                   cwd=self.rig.drive_c, env=env)
        return self.proc

    def stop(self):
        """Ends setup.exe if it still runs (a test that failed half way)."""
        if self.proc and self.proc.poll() is None:
            self.rig.stop(self.proc)

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"setup.exe did not end within {timeout} s") from None

    # -- windows -----------------------------------------------------------------------------

    def windows(self):
        return [w for w in self.resident.windows() if w.exe.lower().startswith("setup")]

    def window(self, title, cls="#32770"):
        for w in self.windows():
            if w.title == title and w.cls == cls and w.visible:
                return w
        return None

    def wait_window(self, title, cls="#32770", timeout=20):
        return self.rig.wait_for(lambda: self.window(title, cls), timeout,
                                 f"no window {title!r} of class {cls}")

    def frame(self):
        return self.wait_window(CAPTION)

    def controls(self, window):
        return self.resident.controls(window) or []

    def control(self, window, number):
        """The visible control with that id (the current page's), or None."""
        for c in self.controls(window):
            if c.id == number and c.visible:
                return c
        return None

    def wait_control(self, window, number, predicate=lambda c: True, timeout=20, what=""):
        def ready():
            c = self.control(window, number)
            return c if c and predicate(c) else None
        return self.rig.wait_for(ready, timeout, what or f"control {number} not ready")

    def set_text(self, control, text):
        code = self.rig.run(self.rig.prog("dialog_probe"), ["settext", f"{control.hwnd:x}", text])
        if code != 0:
            raise AssertionError(f"could not set the text of {control}")

    def click(self, control):
        self.resident.post(control, BM_CLICK)

    def press(self, button):
        self.resident.post(self.frame(), PSM_PRESSBUTTON, button)

    def box(self, text, timeout=20):
        """The message box of setup.exe that shows `text`."""
        def find():
            for w in self.windows():
                if w.cls == "#32770" and w.visible and \
                        any(c.text == text for c in self.controls(w)):
                    return w
            return None
        return self.rig.wait_for(find, timeout, f"no box {text!r}")

    def answer(self, box, button):
        self.resident.answer(box, button)

    def screenshot(self, name, window=None):
        path = artifact(name)
        shot = self.rig.screenshot(os.path.join(self.rig.root, "shot.png"))
        if window is None:
            shutil.copy(shot, path)
        else:
            subprocess.run(["convert", shot, "-crop",
                            f"{window.w + 16}x{window.h + 16}+{max(window.x - 8, 0)}+"
                            f"{max(window.y - 8, 0)}", "+repage", path], check=True)
        return path

    # -- the wizard --------------------------------------------------------------------------

    def through_wizard(self, folder=None, desktop=False, startup=True, shots=None):
        """Runs the wizard from the agreement to the finished copy page; returns the frame."""
        frame = self.frame()
        self.wait_control(frame, 1013)
        if shots:
            self.screenshot(shots + "-agreement.png")
        self.press(PSBTN_NEXT)
        edit = self.wait_control(frame, 1001)
        if folder is not None:
            self.set_text(edit, folder)
        if shots:
            self.screenshot(shots + "-folder.png")
        self.press(PSBTN_NEXT)
        startup_box = self.wait_control(frame, 1006)
        desktop_box = self.control(frame, 1005)
        if bool(startup_box.checked) != startup:
            self.click(startup_box)
        if bool(desktop_box.checked) != desktop:
            self.click(desktop_box)
        self.wait_control(frame, 1005, lambda c: bool(c.checked) == desktop)
        self.wait_control(frame, 1006, lambda c: bool(c.checked) == startup)
        if shots:
            self.screenshot(shots + "-shortcuts.png")
        self.press(PSBTN_NEXT)
        return frame

    def install_and_start(self):
        """Installs the medium's copy through the wizard and presses Finish; returns Numora's
        main window once it runs."""
        self.copy_medium()
        self.start()
        self.wait_copied(self.through_wizard())
        self.press(PSBTN_FINISH)
        self.wait_exit()
        return self.rig.wait_for(self.resident.main_window, 15, "Finish did not start Numora")

    def wait_copied(self, frame, timeout=60):
        return self.wait_control(frame, 1008, lambda c: c.text != "ファイルをコピーしています...",
                                 timeout, "the copy page did not finish")

    # -- what the installation left ----------------------------------------------------------

    def shell_folder(self, kind):
        """Unix path of a shell folder: "Programs", "Desktop", "Startup"."""
        return self.rig.unix_path(self.rig.reg_query(SHELL_FOLDERS, kind)[1])

    def read_link(self, unix_path):
        """(target, arguments, working folder, description) of a shortcut file, or None."""
        if not os.path.exists(unix_path):
            return None
        out = os.path.join(self.rig.root, "link.txt")
        code = self.rig.run(self.rig.prog("dialog_probe"),
                            ["link", self.rig.windows_path(unix_path), self.rig.windows_path(out)])
        if code != 0:
            return None
        with open(out, "rb") as f:
            return tuple(f.read().decode("cp932").split("\n")[:4])

    def installed_programs(self):
        """The system's list of installed programs: {key: display name}."""
        self.rig.run("uninstaller", ["--list"])
        entries = {}
        for line in self.rig.stdout().splitlines():
            if "|||" in line:
                key, name = line.split("|||", 1)
                entries[key.strip()] = name.strip()
        return entries
