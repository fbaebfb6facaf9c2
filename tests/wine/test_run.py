"""tools/run.sh on the user's display (the rig's), its wizard clicked through as a user would:
what the script says follows what is on the machine. Cancel on the wizard's last page leaves
Numora installed but not started; a second run while Numora runs, whose offer to end it is
declined, installs nothing new and finds Numora still running. The uninstall command it prints
works as written, from a shell that has none of Wine's settings.
"""

import os
import re
import shlex
import signal
import subprocess

from rig import WineTestCase
from setup_driver import CAPTION, IDCANCEL, PSBTN_CANCEL, Setup
from test_resident import SOURCE_DIR
from test_setup import OFFER_TEXT

RUN = os.path.join(os.path.abspath(SOURCE_DIR), "tools", "run.sh")
UNINSTALL_CONFIRM = CAPTION + "を削除します。まだ起動している場合は、終了してからOKボタンを押してください。"


class RunCommandTest(WineTestCase):

    def setUp(self):
        self.setup = Setup(self.rig)

    def run_script(self):
        """Starts tools/run.sh on the rig's display and prefix; its output goes to a file."""
        self.output = os.path.join(self.rig.root, "run.txt")
        env = dict(self.rig.env, NUMORA_WINEPREFIX=self.rig.prefix, NUMORA_BUILD_DIR=self.rig.build)
        with open(self.output, "wb") as out:
            proc = subprocess.Popen(["bash", RUN], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.end_script, proc)
        return proc

    def end_script(self, proc):
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(30)

    def said(self):
        with open(self.output, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_said(self, text, timeout=60):
        return self.rig.wait_for(lambda: text in self.said() and self.said(), timeout,
                                 f"run.sh did not say {text!r}")

    def uninstall_command(self, said):
        lines = [line.strip() for line in said.splitlines() if "uninstaller --remove" in line]
        self.assertEqual(len(lines), 1, said)
        return lines[0]

    def test_the_words_follow_what_is_on_the_machine(self):
        s, rig = self.setup, self.rig
        # Cancel on the last page: installed, not running.
        proc = self.run_script()
        s.wait_copied(s.through_wizard(), 120)  # the first run also sets up the printer
        s.press(PSBTN_CANCEL)
        self.assertEqual(proc.wait(60), 0, self.said())
        said = self.said()
        self.assertIn("run: Numora was installed but not started", said)
        self.assertNotIn("runs in the notification area", said)
        self.assertIsNone(s.resident.main_window())
        command = self.uninstall_command(said)
        self.assertEqual(command, f"WINEPREFIX={shlex.quote(rig.prefix)} LANG=ja_JP.UTF-8 "
                                  "LC_ALL=ja_JP.UTF-8 wine uninstaller --remove Numora")

        # The command as printed, in a shell without Wine's settings, reaches this prefix's
        # uninstaller: its confirmation shows, in Japanese.
        bare = {k: v for k, v in os.environ.items()
                if not k.startswith(("WINE", "LC_", "LANG", "DISPLAY"))}
        bare.update(DISPLAY=rig.env["DISPLAY"], HOME=rig.env["HOME"])
        remover = subprocess.Popen(["bash", "-c", command], env=bare, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        self.addCleanup(self.end_script, remover)
        confirm = s.box(UNINSTALL_CONFIRM, 30)
        s.screenshot("run-uninstall-confirm.png", confirm)
        s.answer(confirm, IDCANCEL)
        remover.wait(30)

        # Finish starts Numora; a second run while it runs, the offer declined.
        numora = s.install_and_start()
        self.run_script()
        frame = s.through_wizard()
        s.answer(s.box(OFFER_TEXT, 120), IDCANCEL)
        s.wait_copied(frame)
        s.press(PSBTN_CANCEL)
        said = self.wait_said("run: nothing new was installed; Numora, installed before, runs")
        self.assertNotIn("nothing was installed", said)
        self.assertEqual(s.resident.main_window(), numora)
        self.assertRegex(self.uninstall_command(self.wait_said("uninstaller")),
                         "^WINEPREFIX=" + re.escape(shlex.quote(rig.prefix)) + " ")
