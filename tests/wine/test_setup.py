"""setup.exe under Wine, the install wizard driven from outside as a user would: the default
installation end to end (files, shortcuts, the system's list of installed programs, Numora
running after Finish), the folder page's checks, a file in use, a second installation and a
medium without its script. Screenshots of the background and every page: artifacts/wine-setup.
"""

import os
import stat
import unittest

from rig import WineTestCase
from setup_driver import (CAPTION, DEFAULT_FOLDER, DONE_TEXT, IDNO, IDOK, IDYES, MEDIUM,
                          MEDIUM_FILES, PSBTN_FINISH, PSBTN_NEXT, SETTINGS_KEY, TITLE,
                          UNINSTALL_KEY, Setup)
from test_resident import WM_CLOSE


class SetupTestCase(WineTestCase):

    def setUp(self):
        self.setup = Setup(self.rig)
        self.addCleanup(self.stop_numora)

    def stop_numora(self):
        r = self.setup.resident
        if r.main_window():
            r.post("main", WM_CLOSE)
            self.rig.wait_for(lambda: not r.main_window(), 15, "Numora did not end")

    def assert_installed_files(self, folder, medium):
        for name in MEDIUM_FILES:
            installed = os.path.join(self.rig.unix_path(folder), name)
            with open(installed, "rb") as a, open(os.path.join(medium, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
            self.assertTrue(os.stat(installed).st_mode & stat.S_IWUSR, f"{name} is read-only")

    def links(self, kind, names):
        folder = self.setup.shell_folder(kind)
        return {name: self.setup.read_link(os.path.join(folder, *name.split("\\")) + ".lnk")
                for name in names}


class DefaultInstallTest(SetupTestCase):

    def test_default_install_end_to_end(self):
        s = self.setup
        medium = s.copy_medium()
        os.chmod(os.path.join(medium, "Numora.DLL"), 0o444)  # a read-only source
        s.start()
        background = s.wait_window(CAPTION, CAPTION)
        self.assertGreaterEqual(background.w, 1024)  # maximized
        frame = s.frame()

        agreement = s.wait_control(frame, 1013)
        self.assertTrue(agreement.text.startswith("ソフトウェア使用許諾契約書\r\n"))
        self.assertEqual(s.control(frame, 1014).text,
                         "説明：上記に同意される方は次へを押して先に進んでください。")
        s.screenshot("background-and-agreement.png")
        s.screenshot("page-agreement.png", frame)

        s.press(PSBTN_NEXT)
        edit = s.wait_control(frame, 1001)
        self.assertEqual(edit.text, DEFAULT_FOLDER)
        self.assertEqual(s.control(frame, 1000).text, TITLE + "のインストール先を指定してください")
        self.assertEqual(s.frame().title, CAPTION)  # the caption survives the page change
        s.screenshot("page-folder.png", frame)

        s.press(PSBTN_NEXT)
        startup = s.wait_control(frame, 1006)
        desktop = s.control(frame, 1005)
        self.assertEqual((startup.checked, startup.text), (1, "スタートメニューに登録する"))
        self.assertEqual((desktop.checked, desktop.enabled), (0, True))
        s.click(desktop)
        s.wait_control(frame, 1005, lambda c: c.checked == 1)
        self.assertEqual(s.frame().title, CAPTION)
        s.screenshot("page-shortcuts.png", frame)

        s.press(PSBTN_NEXT)
        self.assertEqual(s.wait_copied(frame).text, DONE_TEXT)
        self.assertFalse(s.control(frame, 1003))  # the progress bar is hidden at the end
        self.assertEqual(s.frame().title, CAPTION)
        s.screenshot("page-copy-done.png", frame)

        self.assert_installed_files(DEFAULT_FOLDER, medium)
        target = DEFAULT_FOLDER + "Numora.exe"
        program = (target, "", DEFAULT_FOLDER, TITLE)
        self.assertEqual(self.links("Programs", [TITLE + "\\" + TITLE,
                                                 TITLE + "\\ヌモラの削除"]),
                         {TITLE + "\\" + TITLE: program,
                          TITLE + "\\ヌモラの削除": (DEFAULT_FOLDER + "setup.exe", "/r",
                                                   program[2], "ヌモラの削除")})
        self.assertEqual(self.links("Startup", [TITLE]), {TITLE: program})
        self.assertEqual(self.links("Desktop", [TITLE]), {TITLE: program})
        self.assertEqual(s.installed_programs().get("Numora"), TITLE)
        self.assertEqual(self.rig.reg_query(UNINSTALL_KEY, "UninstallString"),
                         ("REG_SZ", f'"{DEFAULT_FOLDER}setup.exe" /r'))
        self.assertIsNone(self.rig.reg_query(SETTINGS_KEY, "input"))  # nothing but the entry

        s.press(PSBTN_FINISH)
        self.assertEqual(s.wait_exit(), 0)
        r = s.resident
        self.rig.wait_for(r.main_window, 20, "Numora did not start")
        self.rig.wait_for(r.tray_icon, 10, "no tray icon")
        self.assertEqual(self.rig.reg_query(SETTINGS_KEY, "install"),
                         ("REG_SZ", DEFAULT_FOLDER.rstrip("\\")))
        s.screenshot("numora-running.png")


if __name__ == "__main__":
    unittest.main()
