"""Numora.exe under Wine: the exit command and close requests, the About dialog, the help file
and the web page."""

import os
import stat
import time
import unittest

from settings_names import (INSTALL, LOG, NUMERIC_INPUT, PHONE_KANA_INPUT, SELECT_PHONE_KANA,
                            SELECT_UNHOOK)
from test_resident import (ID_ABOUT, ID_EXIT, ID_HELP_INDEX, ID_WEB_PAGE, IDCANCEL, IDM_ABOUTBOX,
                           IDNO, IDOK, IDYES, KEY, PROGRAM_FOLDER, WM_CLOSE, WM_COMMAND,
                           WM_SYSCOMMAND, FakeShell, ResidentTestCase)

EXIT_TITLE = "ヌモラの終了"
LABEL_CAPTION = "キーボードラベル印刷"
ID_LABEL_PRINT = 32782
ABOUT_TITLE = "ヌモラのバージョン情報"
HELP_TITLE = "ヘルプ確認"
WEB_PAGE = "http://www.velarion.co.jp/"
WEB_PAGE_TITLE = "WEBページ確認"
WS_SYSMENU = 0x00080000
SC_KEYMENU = 0xF100


# The stand-in task bar holds the exit's icon deletion this long: the exit is still running
# while a test looks at what it has done so far.
HOLD_DELETE = ("hold", "DELETE", "4000")


class ExitTestCase(ResidentTestCase):
    """The exit is watched while it runs: the program's log shows its calls of SetHookProc,
    and a stand-in task bar records the icon requests."""

    def start(self, shell_mode=HOLD_DELETE):
        r = self.resident
        self.rig.reg_add(KEY, LOG, "REG_DWORD", 1)
        self.shell = FakeShell(self.rig, shell_mode)
        self.addCleanup(self.shell.stop)
        r.install()
        r.start(icon=False)
        self.main = r.main_window().hwnd
        r.start_key_target()
        r.wait_hook(2, "at start")

    def hook_calls(self):
        """The selectors of SetHookProc in the log, in order."""
        path = self.rig.unix_path(PROGRAM_FOLDER + r"\Numora.log")
        with open(path, "rb") as f:
            lines = f.read().decode("cp932").splitlines()
        return [int(line[len("SetHookProc("):-1]) for line in lines
                if line.startswith("SetHookProc(")]

    def icon_requests(self):
        return [q.action for q in self.shell.requests(self.main)]

    def wait_deletion(self):
        self.shell.wait_request(lambda q: q.action == "DELETE" and q.hwnd == self.main,
                                "the exit did not delete the icon")

    def assert_unhooked_last(self):
        calls = self.hook_calls()
        self.assertEqual(calls[-1], SELECT_UNHOOK, f"the exit did not unhook last: {calls[-8:]}")
        self.assertNotEqual(calls[-2], SELECT_UNHOOK, f"unhooked twice at the end: {calls[-8:]}")

    def assert_second_instance_starts(self, first):
        """A new instance starts (it writes "install", which a second instance never does)
        while the first still runs."""
        r = self.resident
        self.rig.reg_delete(KEY, INSTALL)
        second = self.rig.start(r.exe(), cwd=self.rig.drive_c)
        self.addCleanup(self.stop_if_running, second)
        self.rig.wait_for(lambda: self.rig.reg_query(KEY, INSTALL) or second.poll() is not None,
                          20, "the second instance neither started nor ended")
        self.assertIsNone(second.poll(), "the second instance quit: the mutex was still held")
        self.assertIsNone(first.poll(), "checked too late: the first instance had ended")
        return second

    def assert_ended_cleanly(self):
        """Checked while the shell holds the exit's icon deletion: one unhook after the last
        installation, and a new instance starts. Then the program ends with exit code 1, the
        deletion being its last icon request."""
        r = self.resident
        first = r.proc
        self.wait_deletion()
        self.assert_unhooked_last()
        second = self.assert_second_instance_starts(first)
        self.assertEqual(r.wait_exit(first), 1)
        requests = [a for a in self.icon_requests() if a != "END"]
        self.assertEqual(requests[-1], "DELETE", f"not deleted last: {requests[-8:]}")
        self.assertEqual(requests.count("DELETE"), 1)
        self.stop_if_running(second)

    def stop_if_running(self, proc):
        if proc.poll() is None:
            self.rig.stop(proc)


class ExitTest(ExitTestCase):

    def test_exit_asks_first_and_no_keeps_the_program(self):
        r = self.resident
        self.start()
        r.command(ID_EXIT)
        box = r.wait_window(EXIT_TITLE)
        r.screenshot("exit-confirmation.png", box)
        self.assertIn("ヌモラを終了します。\nよろしいですか？", r.texts(box))
        r.command(ID_EXIT)  # while the box is open: nothing more
        r.post("main", WM_CLOSE)  # nor does a close request
        time.sleep(0.5)
        self.assertEqual(len(r.windows_titled(EXIT_TITLE)), 1)
        self.assertIsNone(r.proc.poll())

        r.answer(box, IDNO)
        time.sleep(0.3)
        self.assertIsNone(r.proc.poll())
        self.assertNotIn("DELETE", self.icon_requests())
        r.wait_hook(2, "after No")

        r.command(ID_EXIT)  # asks again
        r.answer(r.wait_window(EXIT_TITLE), IDYES)
        self.assert_ended_cleanly()

    def test_close_request_runs_the_exit_steps_without_asking(self):
        r = self.resident
        self.start()
        r.post("main", WM_CLOSE)
        self.wait_deletion()
        self.assertIsNone(r.proc.poll())
        self.assertEqual(r.windows_titled(EXIT_TITLE), [])
        self.assert_ended_cleanly()

    def test_the_exit_waits_for_a_mode_change_in_progress(self):
        """The shell holds the follower's icon change while a close request comes: the exit
        unhooks at once, then lets that change end before it deletes the icon."""
        r = self.resident
        self.start(("hold", "MODIFY", "1500"))
        self.shell.wait_request(lambda q: q.action == "END", "the first change did not end")
        r.set_input(PHONE_KANA_INPUT)
        self.rig.wait_for(lambda: self.icon_requests()[-1] == "MODIFY", 10,
                          "the follower did not change the icon")
        r.post("main", WM_CLOSE)
        self.assertEqual(r.wait_exit(), 1)
        self.assertEqual(self.icon_requests()[-3:], ["MODIFY", "END", "DELETE"])
        self.assertEqual(self.hook_calls()[-3:],
                         [SELECT_UNHOOK, SELECT_PHONE_KANA, SELECT_UNHOOK])

    def test_a_close_sent_while_the_shell_holds_an_addition_ends_the_program(self):
        """The window thread waits inside a held addition of the icon (a restart broadcast)
        while the follower has a mode to apply, and another program sends a close request:
        the window takes it inside its wait and the program ends."""
        r = self.resident
        self.start(None)
        # A task bar made anew, which holds every addition.
        self.shell = FakeShell(self.rig, ("hold", "ADD", "4000"))
        self.addCleanup(self.shell.stop)
        r.announce_taskbar()
        self.rig.wait_for(lambda: self.icon_requests() == ["ADD"], 10,
                          "the restart broadcast did not add the icon again")
        r.set_input(PHONE_KANA_INPUT)
        time.sleep(0.5)  # the follower is applying the mode
        r.send(WM_CLOSE)
        self.assertEqual(r.wait_exit(timeout=10), 1)
        self.assert_unhooked_last()
        self.assertEqual([a for a in self.icon_requests() if a != "END"][-1], "DELETE")

    def test_a_shell_that_never_answers_a_change_cannot_keep_the_program(self):
        """The follower is stuck in a change the shell never answers: a close request still
        unhooks and frees the single-instance mutex at once, and the exit waits for the
        follower only a few seconds."""
        r = self.resident
        self.start(("hold", "MODIFY", "never"))
        first = r.proc
        before = len(self.hook_calls())
        r.post("main", WM_CLOSE)
        self.rig.wait_for(lambda: len(self.hook_calls()) > before, 10, "nothing was unhooked")
        self.assert_unhooked_last()
        second = self.assert_second_instance_starts(first)
        self.assertEqual(r.wait_exit(first, timeout=15), 1)
        self.assertEqual([a for a in self.icon_requests() if a != "END"][-1], "DELETE")
        self.stop_if_running(second)

    def test_a_close_request_to_the_hidden_owner_takes_the_same_exit(self):
        self.start()
        self.resident.post("owner", WM_CLOSE)
        self.assert_ended_cleanly()

    def test_a_shell_that_never_answers_the_deletion_cannot_keep_the_program(self):
        r = self.resident
        self.start(("hold", "DELETE", "never"))
        r.post("main", WM_CLOSE)
        self.wait_deletion()
        self.assertEqual(r.wait_exit(timeout=12), 1)

    def test_exit_while_the_mode_changes_all_the_time(self):
        """The follower checks the exit's mark under the lock before it applies a mode, so it
        never hooks again after the unhook, and a second close request does nothing. A race
        without that check: several rounds."""
        for attempt in range(8):
            with self.subTest(attempt=attempt):
                self.setUp()
                r = self.resident  # each round's own program, which the round also ends
                self.start()
                flipper = self.rig.start(self.rig.prog("input_flipper"))
                try:
                    self.rig.wait_for(lambda: len(self.icon_requests()) > 6, 10,
                                      "the follower does not follow")
                    r.post("main", WM_CLOSE, times=2)
                    self.assert_ended_cleanly()
                finally:
                    self.rig.stop(flipper)
                    r.stop()
                    self.shell.stop()


class NestedDialogTest(ResidentTestCase):
    """The confirmation, the About dialog and the label dialog run modal loops inside one
    another on the window thread: none of them may leave another waiting unseen."""

    def setUp(self):
        super().setUp()
        self.resident.install()
        self.resident.start()

    def test_exit_chosen_while_the_label_dialog_is_open_ends_the_program(self):
        # That the question comes above the (topmost) label dialog is not checked here: Wine
        # makes neither window topmost, so the newer is on top whatever the program asks.
        r = self.resident
        r.command(ID_LABEL_PRINT)
        r.wait_window(LABEL_CAPTION)
        r.command(ID_EXIT)
        box = r.wait_window(EXIT_TITLE)
        r.answer(box, IDYES)
        self.assertEqual(r.wait_exit(), 1)

    def test_no_dialog_opens_above_the_exit_question(self):
        # Its answer could only come back once such a dialog had ended: until then the program
        # would ignore every close request. Help and web page would each say with a box that
        # they cannot open.
        r = self.resident
        self.rig.reg_delete(r"HKLM\Software\Classes\http")
        r.command(ID_EXIT)
        box = r.wait_window(EXIT_TITLE)
        r.command(ID_LABEL_PRINT)
        r.command(ID_ABOUT)
        r.post("main", WM_SYSCOMMAND, IDM_ABOUTBOX)
        r.command(ID_HELP_INDEX)
        r.command(ID_WEB_PAGE)
        time.sleep(1)
        opened = [w.title for w in r.windows() if w.visible and w.exe.lower() == "numora.exe"
                  and w.title not in ("", EXIT_TITLE)]  # "": the hidden main window
        self.assertEqual(opened, [])
        r.answer(box, IDNO)
        r.command(ID_LABEL_PRINT)
        r.answer(r.wait_window(LABEL_CAPTION), IDCANCEL)
        r.post("main", WM_CLOSE)
        self.assertEqual(r.wait_exit(), 1)

    def test_a_closed_dialog_opens_again_while_a_later_one_is_still_open(self):
        r = self.resident
        r.command(ID_LABEL_PRINT)
        label = r.wait_window(LABEL_CAPTION)
        r.command(ID_ABOUT)
        about = r.wait_window(ABOUT_TITLE)
        # Closed, but its loop waits below the About dialog's: it is hidden, not yet gone.
        r.post(label, WM_COMMAND, IDCANCEL)
        self.rig.wait_for(lambda: not r.windows_titled(LABEL_CAPTION), 10, "still open")
        r.command(ID_LABEL_PRINT)
        again = r.wait_window(LABEL_CAPTION)
        r.answer(again, IDCANCEL)
        r.answer(about, IDOK)
        r.command(ID_ABOUT)  # and the About dialog, once closed, opens again too
        r.answer(r.wait_window(ABOUT_TITLE), IDOK)
        self.assertIsNone(r.proc.poll())


class AboutTest(ResidentTestCase):

    def about_windows(self):
        return self.resident.windows_titled(ABOUT_TITLE)

    def test_about_opens_once_at_a_time(self):
        r = self.resident
        r.install()
        r.start()
        r.command(ID_ABOUT)
        r.command(ID_ABOUT)
        about = r.wait_window(ABOUT_TITLE)
        time.sleep(0.5)
        self.assertEqual(len(self.about_windows()), 1)
        r.screenshot("about.png", about)
        texts = r.texts(about)
        for text in ("ヌモラ Version 1.1", "Copyright (C) 2001 Velarion", "OK",
                     "Microsoft Windows(R) 7"):  # Wine's default version
            self.assertIn(text, texts)
        screen = [w for w in r.windows() if w.cls == "Shell_TrayWnd"][0].w
        self.assertLessEqual(abs(about.x + about.w // 2 - screen // 2), 1)  # centred
        r.answer(about, IDOK)
        r.command(ID_ABOUT)  # closed: opens again
        r.answer(r.wait_window(ABOUT_TITLE), IDOK)

    def test_system_menu_entry_shows_about(self):
        r = self.resident
        r.install()
        r.start()
        r.post("main", WM_SYSCOMMAND, IDM_ABOUTBOX)
        r.answer(r.wait_window(ABOUT_TITLE), IDOK)
        self.assertIsNone(r.proc.poll())

    def test_the_system_menu_ends_with_the_about_entry(self):
        # Wine makes no system menu for the hidden window (its template has no WS_SYSMENU): a
        # spy inside the process gives it one before the window initialises and reads what the
        # program added to it.
        r = self.resident
        host, spy = self.rig.start_spy("menu_spy")
        self.addCleanup(self.rig.stop, host)
        r.install()
        r.start()
        items = os.path.join(spy, "menu_spy.txt")
        self.rig.wait_for(lambda: os.path.exists(items), 10, "the spy saw no system menu")
        with open(items, "rb") as f:
            lines = f.read().decode("cp932").splitlines()
        self.assertEqual(lines[-2:], ["0|", f"{IDM_ABOUTBOX:x}|ヌモラのバージョン情報(&A)..."])

    def test_the_hidden_window_has_no_system_menu_so_no_about_entry(self):
        # Its template has no WS_SYSMENU: there is no system menu to add the entry to, and
        # Alt+Space (the system menu's key) opens nothing.
        r = self.resident
        r.install()
        r.start()
        self.assertEqual(r.main_window().style & WS_SYSMENU, 0)
        r.post("main", WM_SYSCOMMAND, SC_KEYMENU, ord(" "))
        time.sleep(1)
        self.assertEqual([w for w in r.windows() if w.cls == "#32768" and w.visible], [])
        self.assertIsNone(r.proc.poll())


class AboutWindows10Test(ResidentTestCase):
    """Windows 8.1 and later report themselves as Windows 8 to a program that does not declare
    them; Wine does the same at its win10 setting."""

    windows_version = "win10"

    def test_about_names_windows_10(self):
        r = self.resident
        r.install()
        r.start()
        r.command(ID_ABOUT)
        about = r.wait_window(ABOUT_TITLE)
        self.assertIn("Microsoft Windows(R) 10", r.texts(about))
        r.answer(about, IDOK)


class HelpAndWebPageTest(ResidentTestCase):

    def write_file(self, windows_path, data=b"?_\x03\x00"):
        path = self.rig.unix_path(windows_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.addCleanup(os.unlink, path)

    def test_missing_help_file_shows_the_box_each_time(self):
        r = self.resident
        r.install()
        r.start()
        # Help files elsewhere do not count: only the program's own folder.
        self.write_file(r"C:\Numora.hlp")  # the current folder
        self.rig.reg_add(KEY, INSTALL, "REG_SZ", r"C:\Other")
        self.write_file(r"C:\Other\Numora.hlp")
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                r.command(ID_HELP_INDEX)
                box = r.wait_window(HELP_TITLE)
                r.screenshot("help-missing.png", box)
                self.assertIn("ヘルプファイルが見つかりませんでした。"
                              "ヌモラを終了後、再インストールを行ってください。", r.texts(box))
                r.answer(box, IDOK)
                time.sleep(0.3)
                self.assertEqual(r.windows_titled(HELP_TITLE), [])

    def test_help_file_beside_the_program_opens_in_the_help_viewer(self):
        r = self.resident
        r.install()
        self.write_file(PROGRAM_FOLDER + r"\Numora.hlp")
        r.start()
        r.command(ID_HELP_INDEX)
        self.rig.wait_for(lambda: [w for w in r.windows() if w.exe.lower() == "winhlp32.exe"
                                   and w.visible], 15, "the help viewer did not start")
        self.assertEqual(r.windows_titled(HELP_TITLE), [])

    def test_web_page_opens_the_makers_address(self):
        r = self.resident
        # Wine's browser launcher runs the first program of this list with the address.
        opened = os.path.join(self.rig.root, "opened.txt")
        browser = os.path.join(self.rig.root, "browser.sh")
        with open(browser, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{opened}"\n')
        os.chmod(browser, os.stat(browser).st_mode | stat.S_IXUSR)
        self.rig.reg_add(r"HKCU\Software\Wine\WineBrowser", "Browsers", "REG_SZ", browser)
        r.install()
        r.start()
        r.command(ID_WEB_PAGE)
        self.rig.wait_for(lambda: os.path.exists(opened) and open(opened).read().strip(), 15,
                          "no browser was started")
        with open(opened) as f:
            self.assertEqual(f.read().split(), [WEB_PAGE])
        self.assertIsNone(r.proc.poll())
        self.assertEqual(r.windows_titled(WEB_PAGE_TITLE), [])

    def test_web_page_without_a_program_for_it_says_where_it_is(self):
        r = self.resident
        self.rig.reg_delete(r"HKLM\Software\Classes\http")  # nothing opens an address
        r.install()
        r.start()
        r.command(ID_WEB_PAGE)
        box = r.wait_window(WEB_PAGE_TITLE)
        r.screenshot("web-page-missing.png", box)
        self.assertIn("WEBページを開けませんでした。ブラウザで次のアドレスを開いてください。\n"
                      + WEB_PAGE, r.texts(box))
        r.answer(box, IDOK)
        self.assertIsNone(r.proc.poll())


if __name__ == "__main__":
    unittest.main()
