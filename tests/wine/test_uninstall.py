"""setup.exe's uninstaller under Wine, reached the way a user reaches it: the system's list of
installed programs (`wine uninstaller --remove`) runs the uninstall entry's command, the launcher
asks, copies itself into the system folder and starts that copy, which removes the installation
and has its own file deleted at the next start of the system (`wineboot -r`).
Screenshots of the confirmation, the dialog and its end states: artifacts/wine-setup.
"""

import hashlib
import os
import re
import shutil
import unittest

from setup_driver import DONE_TEXT as INSTALL_DONE_TEXT
from setup_driver import (CAPTION, DEFAULT_FOLDER, IDCANCEL, IDNO, IDOK, IDYES, MEDIUM_FILES,
                          PSBTN_CANCEL, PSBTN_FINISH, SETTINGS_KEY, TITLE, UNINSTALL_KEY)
from test_setup import SetupTestCase

CONFIRM_TEXT = CAPTION + "を削除します。まだ起動している場合は、終了してからOKボタンを押してください。"
DIALOG_TITLE = TITLE + "の削除"
DONE_TEXT = TITLE + "のアンインストールが完了しました。"
REFUSED_TEXT = TITLE + "のアンインストールを中止しました。"
LEFT_TEXT = DEFAULT_FOLDER + " にはまだファイルが残っています。後で削除してください。"
BAD_REG_TEXT = "Regセクションがおかしいです。"
PENDING_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager"

# What a round trip may change besides the product, and why.
IGNORED_FILES = [
    r"^Medium/",                # the installation medium, as a CD would stay in its drive
    r"^windows/temp/",          # the system's temporary files
    r"^users/[^/]+/Temp/",
    r"^users/[^/]+/AppData/Local/Temp/",
]
IGNORED_KEYS = [
    # Wine's display and device enumeration and its session parameters: made by the first
    # program with windows in a session of the system, whatever program it is.
    r"^HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO$",
    r"^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\(Class|DeviceClasses|Video|ServiceCurrent)(\\|$)",
    r"^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\DISPLAY\\",
    r"^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\",
    r"^HKEY_USERS\\[^\\]+\\Software\\Wine\\Temporary System Parameters\\",
]


def file_snapshot(drive_c):
    """{path below C: -> content hash, or "dir"} of every file and folder."""
    snapshot = {}
    for folder, dirs, files in os.walk(drive_c):
        rel = os.path.relpath(folder, drive_c)
        for name in dirs:
            snapshot[os.path.normpath(os.path.join(rel, name)) + "/"] = "dir"
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                snapshot[os.path.normpath(os.path.join(rel, name))] = \
                    hashlib.sha1(f.read()).hexdigest()
    return snapshot


class UninstallTestCase(SetupTestCase):

    def install(self, folder=None, script=None, medium=r"C:\Medium"):
        """Installs through the wizard (all three shortcut kinds); Finish starts Numora."""
        s = self.setup
        s.copy_medium(medium, script=script)
        s.start(folder=medium)
        frame = s.through_wizard(folder=folder, desktop=True)
        s.wait_copied(frame)
        s.press(PSBTN_FINISH)
        s.wait_exit()

    def registry(self, name):
        """The registry as `regedit /E` exports it: {key: set of value lines}."""
        path = os.path.join(self.rig.root, name + ".reg")
        self.rig.run("regedit", ["/E", self.rig.windows_path(path)])
        with open(path, "rb") as f:
            text = f.read().decode("utf-16")
        keys, key = {}, None
        for line in text.splitlines():
            if line.startswith("[") and line.endswith("]"):
                key = line[1:-1]
                keys[key] = set()
            elif key and line and not line.startswith("#time="):
                keys[key].add(line)
        return keys

    def uninstall(self, answers=(), shot=None):
        """Runs the installed program's removal as the system's list does; answers the
        confirmation and then each (box text, button) in `answers`; returns the uninstall
        dialog's final text and closes it."""
        s = self.setup
        remover = self.rig.start("uninstaller", ["--remove", "Numora"])
        confirm = s.box(CONFIRM_TEXT)
        self.assertEqual(confirm.title, CAPTION)
        if shot:
            s.screenshot(shot + "-confirm.png", confirm)
        s.answer(confirm, IDOK)
        self.rig.wait_for(lambda: remover.poll() is not None, 30, "the launcher did not end")
        for text, button in answers:
            box = s.box(text)
            if shot:
                s.screenshot(f"{shot}-box-{button}.png", box)
            s.answer(box, button)
        dialog = s.wait_window(DIALOG_TITLE)
        closer = s.wait_control(dialog, IDCANCEL, lambda c: c.enabled, 60,
                                "the uninstall dialog did not finish")
        self.assertEqual(closer.text, "終了")
        text = s.control(dialog, 1010).text
        if shot:
            s.screenshot(shot + "-dialog.png", dialog)
        s.answer(dialog, IDCANCEL)
        self.rig.wait_for(lambda: not s.windows(), 20, "the uninstaller did not end")
        return text

    def system_copies(self):
        folder = self.rig.unix_path(r"C:\windows\system32")
        return sorted(n for n in os.listdir(folder) if re.fullmatch(r"(?i)setup\d*\.exe", n))

    def assert_installed(self):
        s = self.setup
        for name in MEDIUM_FILES:
            self.assertTrue(os.path.exists(self.rig.unix_path(DEFAULT_FOLDER + name)), name)
        self.assertEqual(s.installed_programs().get("Numora"), TITLE)
        self.assertTrue(os.path.exists(os.path.join(s.shell_folder("Desktop"), TITLE + ".lnk")))
        self.assertTrue(self.rig.reg_key_exists(SETTINGS_KEY))


class RoundTripTest(UninstallTestCase):
    maxDiff = None

    def test_install_use_uninstall_restart_leaves_the_machine_as_it_was(self):
        self.rig.run("wineboot", ["-r"])  # both snapshots are taken after a start of the system
        files_before, keys_before = file_snapshot(self.rig.drive_c), self.registry("before")

        self.install()
        self.stop_numora()  # the user exits Numora (its settings key stays until uninstall)
        self.assertTrue(self.rig.reg_key_exists(SETTINGS_KEY))
        self.assertEqual(self.uninstall(shot="uninstall"), DONE_TEXT)
        copies = self.system_copies()
        self.assertEqual(copies, ["setup.exe"])  # waiting for the next start
        self.rig.run("wineboot", ["-r"])

        files_after, keys_after = file_snapshot(self.rig.drive_c), self.registry("after")
        ignored = lambda path, patterns: any(re.search(p, path) for p in patterns)
        changed_files = sorted(p for p in set(files_before) | set(files_after)
                               if files_before.get(p) != files_after.get(p)
                               and not ignored(p, IGNORED_FILES))
        changed_keys = sorted(k for k in set(keys_before) | set(keys_after)
                              if keys_before.get(k) != keys_after.get(k)
                              and not ignored(k, IGNORED_KEYS))
        self.assertEqual({"files": changed_files, "keys": changed_keys}, {"files": [], "keys": []})


ASK_TEXT = " - このファイルを削除してもいいですか？"
FOLDER_FAILED_TEXT = DEFAULT_FOLDER.rstrip("\\") + " - ディレクトリの削除に失敗しました"
IN_USE_TEXT = (DEFAULT_FOLDER + "Numora.exe は使用中のため削除できません。" + TITLE +
               "を終了して、もう一度アンインストールをやり直してください。")


class SentinelTest(UninstallTestCase):
    """What the removal must leave: what the user made, what others own."""

    def test_sentinels_survive_and_the_dialog_reports_files_left(self):
        s, rig = self.setup, self.rig
        rig.run("wineboot", ["-r"])  # no deletion left pending by an earlier test of the class
        system_setup = rig.unix_path(r"C:\windows\system32\setup.exe")
        with open(system_setup, "wb") as f:
            f.write(b"another program's setup.exe")
        sibling = r"HKLM\SOFTWARE\Velarion\Other"
        rig.reg_add(sibling, "kept", "REG_SZ", "yes")
        self.install()
        self.stop_numora()
        group = os.path.join(s.shell_folder("Programs"), TITLE)
        own_link = os.path.join(group, "mine.lnk")
        with open(own_link, "wb") as f:
            f.write(b"the user's own shortcut")
        folder = rig.unix_path(DEFAULT_FOLDER)
        for name in ("notes.txt", "NUMORA.GID"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"made after installing")

        text = self.uninstall([(DEFAULT_FOLDER + "notes.txt" + ASK_TEXT, IDNO),
                               (FOLDER_FAILED_TEXT, IDOK)], shot="uninstall-left")
        self.assertEqual(text, LEFT_TEXT)
        self.assertEqual(sorted(os.listdir(folder)), ["notes.txt"])  # the help index went
        self.assertEqual(sorted(os.listdir(group)), ["mine.lnk"])
        self.assertFalse(os.path.exists(os.path.join(s.shell_folder("Desktop"), TITLE + ".lnk")))
        self.assertTrue(rig.reg_key_exists(sibling))
        self.assertFalse(rig.reg_key_exists(SETTINGS_KEY))
        self.assertNotIn("Numora", s.installed_programs())
        with open(system_setup, "rb") as f:
            self.assertEqual(f.read(), b"another program's setup.exe")
        self.assertEqual(self.system_copies(), ["setup.exe", "setup1.exe"])
        rig.run("wineboot", ["-r"])
        self.assertEqual(self.system_copies(), ["setup.exe"])

    def test_cancel_in_a_file_question_stops_the_folder_removal_only(self):
        s, rig = self.setup, self.rig
        self.install()
        self.stop_numora()
        folder = rig.unix_path(DEFAULT_FOLDER)
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(b"made after installing")
        text = self.uninstall([(DEFAULT_FOLDER + "notes.txt" + ASK_TEXT, IDCANCEL)])
        self.assertEqual(text, LEFT_TEXT)
        self.assertEqual(os.listdir(folder), ["notes.txt"])
        self.assertNotIn("Numora", s.installed_programs())
        self.assertFalse(os.path.exists(os.path.join(s.shell_folder("Startup"), TITLE + ".lnk")))
        # The user deletes what is left; a folder that holds it is no install folder.
        shutil.rmtree(folder)


class RunningNumoraTest(UninstallTestCase):

    def test_nothing_is_removed_while_numora_runs_and_a_second_run_completes(self):
        s, rig = self.setup, self.rig
        self.install()  # Finish leaves Numora running
        rig.wait_for(s.resident.main_window, 20, "Numora did not start")
        text = self.uninstall([(IN_USE_TEXT, IDOK)], shot="uninstall-running")
        self.assertEqual(text, REFUSED_TEXT)  # nothing was removed: no files are "left"
        self.assert_installed()

        self.stop_numora()
        self.assertEqual(self.uninstall(shot="uninstall-done"), DONE_TEXT)
        self.assertFalse(os.path.exists(rig.unix_path(DEFAULT_FOLDER)))
        self.assertNotIn("Numora", s.installed_programs())
        self.assertFalse(rig.reg_key_exists(SETTINGS_KEY))
        # The first run's copy still waits for the next start: the second one took a name of its own.
        self.assertEqual(self.system_copies(), ["setup.exe", "setup1.exe"])


class LoadedLibraryTest(UninstallTestCase):

    def test_a_library_still_loaded_goes_when_windows_restarts_and_the_dialog_says_so(self):
        s, rig = self.setup, self.rig
        self.install()
        self.stop_numora()
        # Another process holds the installed library: it finds it in its current folder.
        host = rig.copy_in([rig.prog("hook_host")], r"C:\Host")
        stop_file = os.path.join(rig.root, "host.stop")
        proc = rig.start(os.path.join(host, "hook_host.exe"), [rig.windows_path(stop_file)],
                         cwd=rig.unix_path(DEFAULT_FOLDER))
        self.addCleanup(rig.stop, proc)
        rig.wait_for(lambda: os.path.exists(stop_file + ".result"), 20, "the host did not start")
        text = self.uninstall(shot="uninstall-scheduled")
        self.assertEqual(text, TITLE + "のアンインストールはWindowsの再起動後に完了します。")
        self.assertTrue(os.path.exists(rig.unix_path(DEFAULT_FOLDER + "Numora.DLL")))
        pending = str(rig.reg_query(PENDING_KEY, "PendingFileRenameOperations"))
        self.assertIn("Numora.DLL", pending)
        open(stop_file, "w").close()
        rig.wait_for(lambda: proc.poll() is not None, 20, "the host did not end")
        rig.run("wineboot", ["-r"])
        self.assertFalse(os.path.exists(rig.unix_path(DEFAULT_FOLDER)))


class EscapeTest(UninstallTestCase):

    def test_escape_before_the_first_tick_removes_nothing_and_the_copy_still_goes(self):
        rig = self.rig
        self.install()
        self.stop_numora()
        copy = r"C:\windows\system32\setup7.exe"  # as the launcher leaves it
        rig.copy_in([rig.built("medium/setup.exe")], r"C:\windows\system32")
        os.rename(rig.unix_path(r"C:\windows\system32\setup.exe"), rig.unix_path(copy))
        code = rig.run(rig.prog("dialog_probe"),
                       ["escape", DIALOG_TITLE, f'"{copy}" x "{DEFAULT_FOLDER}setup.exe"'])
        self.assertEqual(code, 1)
        self.assert_installed()
        pending = rig.reg_query(PENDING_KEY, "PendingFileRenameOperations")
        self.assertIn("\\??\\" + copy, pending[1])
        rig.run("wineboot", ["-r"])
        self.assertFalse(os.path.exists(rig.unix_path(copy)))
        self.assert_installed()


class RegEntriesTest(UninstallTestCase):

    SCRIPT = "\n".join([
        "[Install]", "Title=ヌモラ", "Folder=Numora", "1=Numora.exe", "2=Numora.DLL",
        "[Reg]",
        "1=HKEY_LOCAL_MACHINE",                              # a bare root
        "2=HKEY_LOCAL_MACHINE\\SOFTWARE\\NumoraVendor",      # a vendor, shared with its products
        "3=HKEY_USERS\\.DEFAULT\\Software\\NumoraSentinel",    # an unknown root
        "4=HKEY_CLASSES_ROOT\\NumoraSentinel.Document\\shell",  # the machine's SOFTWARE\Classes
        "5=HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
        "User Shell Folders",                                # below the platform's own key
        "6=HKEY_CURRENT_USER\\Software\\NumoraVendor\\Tree",  # vendor\product: removed
        "7=HKEY_CURRENT_USER\\Software\\NumoraVendor\\Missing",  # missing: nothing, no box
        "8=HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBCINST.INI",  # the platform's keys at the
        "9=HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI",        # vendor level
        "10=HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet",
        "11=HKEY_LOCAL_MACHINE\\SOFTWARE\\NumoraSomeone\\Product",  # there before: stays
        ""])

    def test_bad_entries_are_reported_and_nothing_is_deleted_for_them(self):
        rig = self.rig
        sentinels = [r"HKU\.DEFAULT\Software\NumoraSentinel",
                     r"HKLM\SOFTWARE\NumoraVendor\Other",
                     r"HKCR\NumoraSentinel.Document\shell\open",
                     r"HKLM\SOFTWARE\ODBC\ODBCINST.INI\NumoraDriver",
                     r"HKCU\Software\ODBC\ODBC.INI\NumoraSource",
                     r"HKLM\SOFTWARE\Clients\StartMenuInternet\NumoraBrowser",
                     r"HKLM\SOFTWARE\NumoraSomeone\Product\Settings"]
        for key in sentinels:
            rig.reg_add(key, "kept", "REG_SZ", "yes")
        self.install(script=self.SCRIPT)
        # Made by the program after the installation.
        rig.reg_add(r"HKCU\Software\NumoraVendor\Tree\A\B\C", "deep", "REG_SZ", "yes")
        rig.reg_add(r"HKCU\Software\NumoraVendor\Tree\D", "other", "REG_SZ", "yes")
        self.stop_numora()
        text = self.uninstall([(BAD_REG_TEXT, IDOK)] * 8, shot="uninstall-bad-reg")
        self.assertEqual(text, DONE_TEXT)
        for key in sentinels:
            self.assertEqual(rig.reg_query(key, "kept"), ("REG_SZ", "yes"), key)
        self.assertTrue(rig.reg_key_exists(
            r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"))
        self.assertTrue(rig.reg_key_exists(r"HKCU\Software\Wine"))
        self.assertFalse(rig.reg_key_exists(r"HKCU\Software\NumoraVendor\Tree"))
        self.assertFalse(rig.reg_key_exists(r"HKCU\Software\NumoraVendor"))  # left empty: gone
        # No Reg entry names the settings key in this script: it stays.
        self.assertTrue(rig.reg_key_exists(SETTINGS_KEY))


NOT_REGISTERED_TEXT = "{} は" + TITLE + "のインストール先として登録されたフォルダではないため、削除できません。"


class OthersFilesTest(UninstallTestCase):
    """Files the installation did not make are never overwritten or deleted."""

    def test_an_x_path_that_is_not_the_registered_folder_is_refused(self):
        s, rig = self.setup, self.rig
        self.install()
        self.stop_numora()
        other = s.copy_medium(r"C:\Other", files=("setup.exe", "setup.INF"))
        with open(os.path.join(other, "Numora.exe"), "wb") as f:
            f.write(b"not ours")
        s.start(["x", r"C:\Other\setup.exe"], folder=r"C:\Other")
        box = s.box(NOT_REGISTERED_TEXT.format("C:\\Other\\"), 30)
        s.screenshot("uninstall-not-registered.png", box)
        s.answer(box, IDOK)
        dialog = s.wait_window(DIALOG_TITLE)
        s.wait_control(dialog, IDCANCEL, lambda c: c.enabled, 30)
        self.assertEqual(s.control(dialog, 1010).text, REFUSED_TEXT)
        s.answer(dialog, IDCANCEL)
        s.wait_exit()
        self.assertEqual(sorted(os.listdir(other)), ["Numora.exe", "setup.INF", "setup.exe"])
        self.assert_installed()
        # The medium's program is not the launcher's copy: nothing is left for the next start.
        pending = rig.reg_query(PENDING_KEY, "PendingFileRenameOperations")
        self.assertNotIn("Other", str(pending))

    def test_a_file_that_was_at_a_windows_folder_destination_survives(self):
        s, rig = self.setup, self.rig
        win_ini = rig.unix_path(r"C:\windows\win.ini")
        with open(win_ini, "rb") as f:
            before = f.read()
        script = "\n".join(["[Install]", "Title=ヌモラ", "Folder=Numora", "1=Numora.exe",
                             "2=Numora.DLL", "3=Numora.hlp,w!win.ini",
                             "4=Numora.hlp,w!NumoraMade.hlp",
                             "5=Numora.hlp,w!system32\\NumoraBad.hlp", ""])
        s.copy_medium(script=script)
        s.start()
        frame = s.through_wizard()
        box = s.box("Numora.hlp - 設定ファイルのこの指定ではインストールできません。"
                    "このファイルをスキップします。", 60)
        s.answer(box, IDOK)
        s.wait_copied(frame)
        s.press(PSBTN_FINISH)
        s.wait_exit()
        made = rig.unix_path(r"C:\windows\NumoraMade.hlp")
        self.assertTrue(os.path.exists(made))
        self.assertFalse(os.path.exists(rig.unix_path(r"C:\windows\system32\NumoraBad.hlp")))
        with open(win_ini, "rb") as f:
            self.assertEqual(f.read(), before)
        self.stop_numora()
        self.assertEqual(self.uninstall(), DONE_TEXT)
        self.assertFalse(os.path.exists(made))
        with open(win_ini, "rb") as f:
            self.assertEqual(f.read(), before)

class JunctionTest(UninstallTestCase):

    def user_folder(self, folder):
        """A folder of the user's outside the installation, holding a file the uninstaller might
        take for its own (a help index) beside another: a link in the install folder leads here."""
        data = self.rig.unix_path(folder)
        os.makedirs(data)
        for name in ("precious.txt", "index.gid"):
            with open(os.path.join(data, name), "wb") as f:
                f.write(b"the user's")
        return data

    def test_a_junction_in_the_install_folder_goes_alone_and_its_target_survives(self):
        s, rig = self.setup, self.rig
        self.install()
        self.stop_numora()
        data = self.user_folder("C:\\Data\\")
        code = rig.run(rig.prog("dialog_probe"), ["junction", DEFAULT_FOLDER + "link", "C:\\Data"])
        if code == 4:
            self.skipTest("this Wine makes no junctions")
        self.assertEqual(code, 0)
        self.assertEqual(self.uninstall(), DONE_TEXT)
        self.assertEqual(sorted(os.listdir(data)), ["index.gid", "precious.txt"])
        self.assertFalse(os.path.exists(rig.unix_path(DEFAULT_FOLDER)))

    def test_a_symbolic_link_in_the_install_folder_goes_alone_and_its_target_survives(self):
        # Under Wine a symbolic link inside the prefix is a reparse point (attribute 0x410).
        s, rig = self.setup, self.rig
        self.install()
        self.stop_numora()
        data = self.user_folder("C:\\LinkedData\\")
        os.symlink(data, rig.unix_path(DEFAULT_FOLDER + "link"))
        # Wine's RemoveDirectory refuses a symbolic link: the link and its folder stay, and what
        # it leads to is never looked into.
        text = self.uninstall([(DEFAULT_FOLDER + "link - ディレクトリの削除に失敗しました", IDOK),
                               (FOLDER_FAILED_TEXT, IDOK)], shot="uninstall-symlink")
        self.assertEqual(text, LEFT_TEXT)
        self.assertEqual(sorted(os.listdir(data)), ["index.gid", "precious.txt"])
        self.assertEqual(os.listdir(rig.unix_path(DEFAULT_FOLDER)), ["link"])


class LongFolderTest(UninstallTestCase):

    def test_a_folder_of_246_bytes_installs_and_uninstalls(self):
        s, rig = self.setup, self.rig
        prefix = "C:\\" + "a" * 115 + "\\"
        folder = prefix + "Numora" + "b" * (246 - len(prefix) - len("Numora") - 1) + "\\"
        self.assertEqual(len(folder), 246)
        s.copy_medium()
        s.start()
        frame = s.through_wizard(folder=folder)
        self.assertEqual(s.wait_copied(frame).text, INSTALL_DONE_TEXT)
        s.press(PSBTN_CANCEL)
        s.wait_exit()
        self.assertTrue(os.path.exists(rig.unix_path(folder + "Numora.hlp")))
        self.assertEqual(self.uninstall(), DONE_TEXT)
        self.assertFalse(os.path.exists(rig.unix_path(prefix)))  # a parent the installation made
        self.assertNotIn("Numora", s.installed_programs())


class RenameFileTest(UninstallTestCase):
    """The 95 family's rename file, reached where the platform's delayed deletion fails: Wine
    records delayed deletions in the value below and refuses to add to one of another type."""

    windows_version = "win98"

    def setUp(self):
        super().setUp()
        # A copy that an earlier test of the class left in the system folder: each test's
        # launcher then makes its own under the program's name.
        for name in self.system_copies():
            os.unlink(os.path.join(self.rig.unix_path(r"C:\windows\system32"), name))

    def install_with_rename_file(self, content):
        """Installs, ends Numora and writes the rename file; returns its path."""
        rig = self.rig
        self.install()
        self.stop_numora()
        rig.reg_add(PENDING_KEY, "PendingFileRenameOperations", "REG_SZ", "not a list")
        self.addCleanup(rig.reg_delete, PENDING_KEY, "PendingFileRenameOperations")
        wininit = rig.unix_path(r"C:\windows\WININIT.INI")
        with open(wininit, "wb") as f:
            f.write(content)
        return wininit

    def test_the_copy_is_deleted_through_a_nul_line_and_other_lines_stay(self):
        # The line joins the end of the Rename section; every other byte stays, the end-of-file
        # mark and a line that is no entry included.
        before = b"[Rename]\r\nNUL=C:\\OTHER.TMP\r\nC:\\A.NEW=C:\\A.OLD\r\n\x95\\!\x80=::\r\n"
        wininit = self.install_with_rename_file(before + b"[boot]\r\nx=1\r\n\x1a")
        self.assertEqual(self.uninstall(), DONE_TEXT)
        with open(wininit, "rb") as f:
            self.assertEqual(f.read(), before + b"NUL=C:\\windows\\system32\\setup.exe\r\n"
                             b"[boot]\r\nx=1\r\n\x1a")

    def test_an_end_of_file_mark_after_an_unterminated_line(self):
        wininit = self.install_with_rename_file(b"[boot]\r\nshell=Explorer.exe\x1a")
        self.assertEqual(self.uninstall(), DONE_TEXT)
        with open(wininit, "rb") as f:
            self.assertEqual(f.read().decode("cp932"),
                             "[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\n"
                             "NUL=C:\\windows\\system32\\setup.exe\r\n\x1a")

    def test_a_failed_write_leaves_the_rename_file_as_it_was(self):
        rig = self.rig
        before = b"[Rename]\r\nNUL=C:\\OTHER.TMP\r\nC:\\A.NEW=C:\\A.OLD\r\n"
        wininit = self.install_with_rename_file(before)
        blocker = rig.unix_path(r"C:\windows\WININIT.NEW")
        os.makedirs(blocker)  # the new file cannot be made
        self.addCleanup(os.rmdir, blocker)
        self.assertEqual(self.uninstall(), DONE_TEXT)
        with open(wininit, "rb") as f:
            self.assertEqual(f.read(), before)


if __name__ == "__main__":
    unittest.main()
