"""Numora.exe under Wine: the tray icon and its messages, the menu, the mode commands and the
mode follower, observed through the registry, the icon on the task bar and the keys that a
target window of another process receives through the hook."""

import subprocess
import time
import unittest

from settings_names import ALPHABET_INPUT, KEY, LOG, NUMERIC_INPUT, PHONE_KANA_INPUT
from test_resident import (ID_ALPHABET_INPUT, ID_NUMERIC_INPUT, ID_PHONEKANA_INPUT,
                           KEYS_FOR_KEYPAD8, MODE_NAMES, NIF_ICON, NIF_MESSAGE, NIF_TIP,
                           PROGRAM_FOLDER, TIPS, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_RBUTTONDOWN,
                           WM_TRAYNOTIFY, FakeShell, ResidentTestCase)

VK_UP, VK_RETURN, VK_ESCAPE, VK_NUMLOCK = 0x26, 0x0D, 0x1B, 0x90
WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONUP = 0x0200, 0x0202, 0x0205


def keys(*steps):
    return [f"t:{vk:x}" for vk in steps]


class TrayTestCase(ResidentTestCase):

    def start_with_target(self, input_value=None):
        """The program resident (with "input" preset), then the key target in the foreground."""
        if input_value is not None:
            self.resident.set_input(input_value)
        self.resident.install()
        self.resident.start()
        self.resident.start_key_target()

    def focus_target(self):
        self.rig.xdotool("mousemove", 300, 200, "click", 1)
        time.sleep(0.3)

    def assert_mode(self, mode, message):
        """The follower has applied the mode: icon, and the hook procedure in another process."""
        self.resident.wait_tray_icon(MODE_NAMES[mode], message)
        self.resident.wait_hook(mode, message)


class TrayMessageTest(TrayTestCase):

    def test_left_press_steps_numeric_phonekana_alphabet(self):
        self.start_with_target()
        self.assert_mode(2, "no input value")
        for expected in (0, 1, 2, 0):
            self.resident.tray_message(WM_LBUTTONDOWN)
            self.resident.wait_input(expected, "after a left press")
            self.assert_mode(expected, f"after a left press to {expected}")

    def test_only_the_left_press_steps_the_mode(self):
        self.start_with_target(2)
        for message in (WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONUP):
            self.resident.tray_message(message)
        # Handled in order: had any of them stepped, this press would not lead to 0.
        self.resident.tray_message(WM_LBUTTONDOWN)
        self.resident.wait_input(0)
        time.sleep(0.3)
        self.assertEqual(self.resident.input(), 0)

    def test_menu_commands_write_the_mode(self):
        self.start_with_target()
        for command, mode in ((ID_NUMERIC_INPUT, 0), (ID_PHONEKANA_INPUT, 1),
                              (ID_ALPHABET_INPUT, 2)):
            with self.subTest(mode=MODE_NAMES[mode]):
                self.resident.command(command)
                self.resident.wait_input(mode, "menu command")
                self.assert_mode(mode, "menu command")

    def test_a_write_from_outside_rehooks(self):
        self.start_with_target()
        for mode in (1, 0, 2, 1):
            with self.subTest(mode=MODE_NAMES[mode]):
                self.resident.set_input(mode)
                self.assert_mode(mode, "written from outside")

    def test_a_value_that_is_no_mode_changes_nothing(self):
        self.start_with_target(1)
        self.assert_mode(1, "at start")
        self.resident.set_input(7)
        time.sleep(0.5)
        self.assertEqual(self.resident.tray_icon(), "phonekana")
        self.assertEqual(self.resident.keys_for_keypad8(), KEYS_FOR_KEYPAD8[1])
        self.resident.tray_message(WM_LBUTTONDOWN)
        time.sleep(0.3)
        self.assertEqual(self.resident.input(), 7)
        self.resident.set_input(0)
        self.assert_mode(0, "back to a mode")


class TrayMenuTest(TrayTestCase):

    def open_menu(self):
        self.resident.tray_message(WM_RBUTTONDOWN)
        return self.rig.wait_for(self.popup_menu, 10, "the menu did not open")

    def close_menu_with_escape(self):
        self.send_keys(VK_ESCAPE)
        self.rig.wait_for(lambda: self.popup_menu() is None, 10, "Escape did not close the menu")

    def popup_menu(self):
        menus = [w for w in self.resident.windows() if w.cls == "#32768" and w.visible]
        return menus[0] if menus else None

    def send_keys(self, *vks):
        self.rig.run(self.rig.prog("keysender"), keys(*vks))

    def check_mark_rows(self, menu, name):
        """Screenshot of the open menu; the rows of the check-mark column that hold black."""
        path = self.resident.screenshot(name, menu, margin=0)
        column = subprocess.run(["convert", path, "-crop", f"14x{menu.h}+2+0", "+repage",
                                 "-depth", "8", "txt:-"], check=True, capture_output=True,
                                text=True).stdout
        rows = set()
        for line in column.splitlines()[1:]:
            position, _, colour = line.partition(":")
            if "#000000" in colour:
                rows.add(int(position.split(",")[1]))
        return sorted(rows)

    def test_check_marks_follow_the_mode(self):
        self.start_with_target()
        centres = {}
        for value in (1, 2, 0, 7):
            with self.subTest(input=value):
                self.resident.set_input(value)
                if value != 7:
                    self.resident.wait_tray_icon(MODE_NAMES[value])
                menu = self.open_menu()
                rows = self.check_mark_rows(menu, f"menu-input-{value}.png")
                self.close_menu_with_escape()
                if value == 7:
                    self.assertEqual(rows, [])
                else:
                    self.assertTrue(rows, "no check mark")
                    self.assertLess(rows[-1] - rows[0], 16, "more than one check mark")
                    centres[value] = sum(rows) / len(rows)
        # One mark, on the item of the mode: phone-kana above alphabet above numeric.
        self.assertLess(centres[1], centres[2])
        self.assertLess(centres[2], centres[0])

    def test_leaving_the_menu_writes_nothing_and_escape_does_not_end_the_program(self):
        self.start_with_target(2)
        self.open_menu()
        self.close_menu_with_escape()
        # The hidden main window now has the focus: Escape and Enter reach it.
        self.send_keys(VK_ESCAPE, VK_RETURN)
        time.sleep(0.5)
        self.assertIsNone(self.resident.proc.poll())
        self.assertEqual(self.resident.input(), 2)
        self.assertEqual(self.resident.tray_icon(), "alphabet")

    def test_real_clicks_on_the_icon(self):
        self.start_with_target(2)
        x, y, w, h = self.resident.tray_icon_box()
        centre = (x + w // 2, y + h // 2)
        self.rig.xdotool("mousemove", *centre, "click", 1)
        self.resident.wait_input(0, "left click on the icon")
        self.resident.wait_tray_icon("numeric", "left click on the icon")

        self.rig.xdotool("mousemove", *centre, "click", 3)
        menu = self.rig.wait_for(self.popup_menu, 10, "right click opened no menu")
        self.resident.screenshot("menu-at-icon.png")
        # From the bottom: the exit item, then numeric, alphabet, phone-kana.
        self.send_keys(VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN)
        self.resident.wait_input(1, "phone-kana chosen in the menu")
        self.assertLessEqual(menu.y + menu.h, centre[1] + 1)  # the menu stands on the cursor
        self.focus_target()
        self.assert_mode(1, "phone-kana chosen in the menu")


class ShellTest(TrayTestCase):
    """The icon survives the shell: a task bar that is re-created, or not up yet at start."""

    def icon_requests(self, shell, action):
        main = self.resident.main_window().hwnd
        return [q for q in shell.requests(main) if q.action == action]

    def resident_then_shell(self, mode):
        """The program resident in the phone-kana mode, then a stand-in task bar."""
        self.start_with_target(1)
        self.assert_mode(1, "at start")
        shell = FakeShell(self.rig, mode)
        self.addCleanup(shell.stop)
        return shell

    def test_a_restarted_shell_gets_the_icon_of_the_current_mode_again(self):
        r = self.resident
        shell = self.resident_then_shell("announce")
        added = self.rig.wait_for(lambda: self.icon_requests(shell, "ADD"), 10,
                                  "the icon was not added to the new task bar")
        self.assertEqual(len(added), 1)
        self.assertEqual(added[0].flags, NIF_MESSAGE | NIF_ICON | NIF_TIP)
        self.assertEqual((added[0].callback, added[0].tip), (WM_TRAYNOTIFY, TIPS[1]))
        # Mode changes reach the icon on the new task bar.
        r.set_input(2)
        self.rig.wait_for(lambda: [q for q in self.icon_requests(shell, "MODIFY")
                                   if q.tip == TIPS[2]], 10, "the new icon did not follow")
        r.wait_hook(2, "after the shell restart")

    def test_a_restart_broadcast_that_did_not_lose_the_icon_ends_in_a_change(self):
        r = self.resident
        shell = self.resident_then_shell("announce")
        self.rig.wait_for(lambda: self.icon_requests(shell, "ADD"), 10, "the icon was not added")
        r.announce_taskbar()
        # The shell has the icon: it refuses the second addition and takes it as a change.
        self.rig.wait_for(lambda: self.icon_requests(shell, "MODIFY"), 10, "no change followed")
        time.sleep(2.5)  # no retries follow
        self.assertEqual([(q.action, q.answer) for q in shell.requests(r.main_window().hwnd)],
                         [("ADD", True), ("ADD", False), ("MODIFY", True)])

    def test_a_restart_during_a_mode_change_adds_the_icon_of_the_new_mode(self):
        # Inside the follower's change of the icon the stand-in sends a restart to the window
        # and waits for its answer: the window thread, not waiting for the follower, adds the
        # icon at once, with the picture and tip of the mode the follower is applying.
        r = self.resident
        shell = self.resident_then_shell("restart-during-change")
        r.set_input(2)
        shell.wait_request(lambda q: q.action in ("ANSWERED", "UNANSWERED"), "nothing was sent")
        requests = shell.requests(r.main_window().hwnd)
        self.assertIn("ANSWERED", [q.action for q in requests], "the window did not answer")
        self.assertEqual([q.action for q in requests[:2]], ["MODIFY", "ADD"])
        self.assertEqual(requests[1].tip, TIPS[2])
        shell.wait_request(lambda q: q.action == "END", "the change was not answered")

    def test_a_shell_that_lost_the_icon_without_a_broadcast_gets_it_again(self):
        # Shells before the 1997 shell update never broadcast a restart: the refused change
        # is the sign, and the icon is added again with the current mode.
        r = self.resident
        shell = self.resident_then_shell(None)
        r.set_input(2)
        self.rig.wait_for(lambda: [q for q in self.icon_requests(shell, "ADD") if q.answer], 10,
                          "the icon was not added again")
        requests = shell.requests(r.main_window().hwnd)
        self.assertEqual([(q.action, q.answer) for q in requests[:2]],
                         [("MODIFY", False), ("ADD", True)])
        self.assertEqual((requests[1].flags, requests[1].tip),
                         (NIF_MESSAGE | NIF_ICON | NIF_TIP, TIPS[2]))
        r.wait_hook(2, "after the icon was added again")

    def test_an_icon_the_shell_refuses_at_start_is_added_once_it_is_up(self):
        r = self.resident
        shell = FakeShell(self.rig, "refuse")
        self.addCleanup(shell.stop)
        r.install()
        r.start(icon=False)
        self.rig.wait_for(lambda: self.icon_requests(shell, "ADD"), 10, "no attempt to add")
        shell.accept()
        added = self.rig.wait_for(
            lambda: [q for q in self.icon_requests(shell, "ADD") if q.answer], 10,
            "the icon was not added once the shell took requests")
        # By then the follower has chosen the mode: the icon comes with picture and tip.
        self.assertEqual((added[0].flags, added[0].tip), (NIF_MESSAGE | NIF_ICON | NIF_TIP, TIPS[2]))
        time.sleep(2.5)  # the retries end with the first accepted one
        self.assertEqual(len([q for q in self.icon_requests(shell, "ADD") if q.answer]), 1)


class NumLockTestCase(TrayTestCase):

    def numlock_taps(self):
        """Key-downs and key-ups of NumLock as the program synthesizes them (scan code 0)."""
        return [line.split()[0] for line in self.resident.received()
                if line.split()[1:3] == [f"{VK_NUMLOCK:02X}", "00"]]

    def assert_no_numlock_taps(self):
        time.sleep(0.5)  # the follower taps before it swaps the icon: any tap has come by now
        self.assertEqual(self.numlock_taps(), [])


class NumLockTest(NumLockTestCase):
    """Under Wine the follower leaves NumLock to X on every Windows version: Wine sets its
    NumLock back to X's at the next key from X, and that change would reach the hook as a press
    of the NumLock key (a letter in the letter modes)."""

    def test_follower_presses_no_numlock_on_any_version(self):
        for version in ("winxp", "win2k", "win98", "win7", "win10"):
            with self.subTest(version=version):
                self.rig.set_windows_version(version)
                self.setUp()
                try:
                    # NumLock is off: the numeric mode would want it on, the kana mode off again.
                    self.start_with_target(2)
                    self.resident.set_input(0)
                    self.resident.wait_tray_icon("numeric")
                    self.resident.set_input(1)
                    self.resident.wait_tray_icon("phonekana")
                    self.assert_no_numlock_taps()
                finally:
                    self.resident.stop()


class WineDefaultVersionTest(NumLockTestCase):
    """The version a fresh Wine prefix reports (Windows 7) is of the NT family."""

    def x_keypad1(self):
        """The keys that the target receives for keypad 1 typed through X."""
        before = len(self.resident.received())
        self.rig.xdotool("key", "KP_End")  # the key itself, whatever X's NumLock
        time.sleep(0.5)
        return [line.split()[:2] for line in self.resident.received()[before:]]

    def test_nt_family_letters_and_numlock_left_to_x(self):
        r = self.resident
        self.rig.reg_add(KEY, LOG, "REG_DWORD", 1)
        self.start_with_target(ALPHABET_INPUT)
        r.wait_hook(ALPHABET_INPUT, "the alphabet mode")  # keypad 8 types K
        with open(self.rig.unix_path(PROGRAM_FOLDER + "\\Numora.log"), "rb") as f:
            log = f.read().decode("cp932").split("\r\n")
        self.assertIn("このマシンのＯＳはNT系（Microsoft Windows(R) 7）", log)
        self.assertNotIn("ＯＳの取得に失敗", log)

        r.set_input(NUMERIC_INPUT)
        r.wait_hook(NUMERIC_INPUT, "the numeric mode")
        r.set_input(PHONE_KANA_INPUT)
        r.wait_hook(PHONE_KANA_INPUT, "the kana mode")  # keypad 8 types K A
        self.assert_no_numlock_taps()

    def test_numeric_mode_takes_x_numlock_as_it_is(self):
        # Wine follows X's NumLock and the follower leaves it there: keypad 1 is End with X's
        # NumLock off and 1 with it on, with no NumLock event around either.
        r = self.resident
        self.rig.numlock(False)
        self.start_with_target(ALPHABET_INPUT)
        r.set_input(NUMERIC_INPUT)
        r.wait_hook(NUMERIC_INPUT, "the numeric mode")
        self.focus_target()
        self.assertEqual(self.x_keypad1(), [["D", "23"], ["U", "23"]])
        self.rig.numlock(True)
        self.assertEqual(self.x_keypad1(), [["D", "61"], ["U", "61"]])

if __name__ == "__main__":
    unittest.main()
