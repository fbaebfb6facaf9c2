"""Numora.DLL's diagnostic log under Wine: when a file is made, and several processes appending
to it at once (progs/hook_logspam.exe calls SetHookProc with selectors that install nothing)."""

import collections
import os
import shutil
import unittest

from rig import WineTestCase
from settings_names import INSTALL, KEY, LOG

LOG_FOLDER = "C:\\NumoraLog"
DASHES = b"-" * 76


class LogTest(WineTestCase):

    def setUp(self):
        self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")
        shutil.rmtree(self.rig.unix_path(LOG_FOLDER), ignore_errors=True)
        os.makedirs(self.rig.unix_path(LOG_FOLDER))
        for log in self.log_paths():
            if os.path.exists(log):
                os.unlink(log)

    def log_paths(self):
        return (self.rig.unix_path(LOG_FOLDER + "\\Numora.log"),
                self.rig.unix_path("C:\\Numora.log"))

    def spam(self, count, selectors):
        """Runs one hook_logspam per selector, all calling SetHookProc at the same time. They
        run from copies in LOG_FOLDER with their Numora.DLL: "install" names the log's folder
        only when it is the library's own."""
        program = os.path.join(
            self.rig.copy_in([self.rig.prog("hook_logspam"),
                              self.rig.built("tests/wine/progs/Numora.DLL")], LOG_FOLDER),
            "hook_logspam.exe")
        work = os.path.join(self.rig.root, "spam")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        go = os.path.join(work, "go")
        procs = []
        for i, selector in enumerate(selectors):
            ready = os.path.join(work, f"ready{i}")
            procs.append((ready, self.rig.start(
                program,
                [self.rig.windows_path(ready), self.rig.windows_path(go), count, selector])))
        for ready, proc in procs:
            self.rig.wait_for(lambda: os.path.exists(ready) or proc.poll() is not None, 60,
                              "hook_logspam did not start")
        open(go, "w").close()
        codes = []
        for _, proc in procs:
            codes.append(proc.wait(120))
            self.rig.stop(proc)
        return codes

    def set_settings(self, log, install):
        self.rig.reg_add_key(KEY)
        if log is not None:
            self.rig.reg_add(KEY, LOG, "REG_DWORD", log)
        if install is not None:
            self.rig.reg_add(KEY, INSTALL, "REG_SZ", install)

    def test_file_is_made_only_while_log_is_on(self):
        in_folder, in_root = self.log_paths()
        cases = (  # "log", "install", the file expected
            (None, LOG_FOLDER, None),
            (0, LOG_FOLDER, None),
            (1, LOG_FOLDER, in_folder),
            (7, None, in_root),  # any nonzero value; "install" defaults to "C:\"
        )
        for log, install, expected in cases:
            with self.subTest(log=log, install=install):
                self.setUp()
                self.set_settings(log, install)
                self.assertEqual(self.spam(1, [0]), [0])
                made = [path for path in (in_folder, in_root) if os.path.exists(path)]
                self.assertEqual(made, [expected] if expected else [])
                if expected:
                    with open(expected, "rb") as f:
                        self.assertEqual(f.read(), DASHES + b"\r\nSetHookProc(0)\r\n")

    def test_processes_logging_at_once_write_whole_lines(self):
        count = 1000
        selectors = (0, 5, 10, -1)  # none of them installs or removes a hook
        self.set_settings(1, LOG_FOLDER)
        self.assertEqual(self.spam(count, selectors), [0] * len(selectors))
        with open(self.log_paths()[0], "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        lines = data[:-2].split(b"\r\n")
        expected = {DASHES: count * len(selectors)}
        expected.update({b"SetHookProc(%d)" % s: count for s in selectors})
        self.maxDiff = None
        self.assertEqual(dict(collections.Counter(lines)), expected)
        # How much the processes overlapped, for the record: changes of caller between lines.
        calls = [line for line in lines if line != DASHES]
        switches = sum(a != b for a, b in zip(calls, calls[1:]))
        print(f"log: {len(lines)} lines, {switches} changes between processes")


if __name__ == "__main__":
    unittest.main()
