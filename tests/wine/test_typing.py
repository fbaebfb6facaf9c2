"""Typing into Notepad through X, as the README tells and the run command's demonstration does:
the keypad's keys as a keyboard sends them, X's NumLock as the mode wants it, and Ctrl chords."""

import os
import sys
import time
import unittest

from settings_names import ALPHABET_INPUT, NUMERIC_INPUT, PHONE_KANA_INPUT
from test_resident import MODE_NAMES, ResidentTestCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from mozc_compose import Mozc, parse_sequence  # noqa: E402

# Kana typed into Notepad with the keypad (NumLock off), and what a Japanese input method shows
# for the keys Notepad received.
KANA_SEQUENCES = (
    (["KP_Up"] * 2, "き"),
    (["KP_Up"] * 5 + ["KP_Insert"] * 3 + ["KP_Begin"] * 2 + ["KP_Left"] * 2 + ["KP_Right"],
     "こんにちは"),
    (["KP_Up"] * 2 + ["KP_Left"] * 3 + ["KP_Multiply"] + ["KP_Left"] * 4, "きって"),
    (["KP_Right", "KP_Add", "KP_Add", "KP_Divide", "KP_Divide", "KP_Divide"], "ぱ！"),
)


class NotepadTest(ResidentTestCase):
    """At Wine's default version, as the run command has it."""

    def setUp(self):
        super().setUp()
        self.rig.numlock(False)
        self.resident.install()
        self.resident.start()
        self.notepad = self.rig.start("notepad")
        self.addCleanup(self.rig.stop, self.notepad)
        window = self.rig.wait_for(self.notepad_window, 15, "Notepad did not open")
        self.edit = [c for c in self.resident.children(window) if c.cls.lower() == "edit"][0]
        self.rig.xdotool("mousemove", window.x + 100, window.y + 100, "click", 1)
        time.sleep(0.3)

    def notepad_window(self):
        found = [w for w in self.resident.windows()
                 if w.exe.lower() == "notepad.exe" and w.cls == "Notepad" and w.visible]
        return found[0] if found else None

    def text(self):
        out = os.path.join(self.rig.root, "notepad.txt")
        self.assertEqual(self.rig.run(self.rig.prog("textprobe"), [
            "text", f"{self.edit.hwnd:x}", self.rig.windows_path(out)]), 0)
        with open(out, "rb") as f:
            return f.read().decode("cp932")

    def switch_to(self, mode):
        self.resident.set_input(mode)
        self.resident.wait_tray_icon(MODE_NAMES[mode])

    def typed(self, *keys, held=False):
        """What Notepad shows after the keys, typed through X, in addition to what it had.
        Held: each key stays down until the keys it taps are back, as a person's does."""
        before = self.text()
        if held:
            self.rig.xdotool(*[word for key in keys
                               for word in ("keydown", key, "sleep", 0.15, "keyup", key)])
        else:
            self.rig.xdotool("key", "--delay", 100, *keys)
        time.sleep(0.5)
        after = self.text()
        self.assertTrue(after.startswith(before), (before, after))
        return after[len(before):]

    def test_keypad_in_each_mode(self):
        self.switch_to(ALPHABET_INPUT)
        self.assertEqual(self.typed("KP_Up", "KP_Up", "KP_Home"), "kka")
        # romaji and backspaces: "ka", then Backspace and "ki"
        self.switch_to(PHONE_KANA_INPUT)
        self.assertEqual(self.typed("KP_Up", "KP_Up"), "kki")
        self.switch_to(NUMERIC_INPUT)
        self.rig.numlock(True)  # changed in the digits mode, where the NumLock key is no letter
        self.assertEqual(self.typed("KP_End", "KP_Down", "KP_Next"), "123")
        self.rig.numlock(False)
        self.assertEqual(self.typed("KP_End"), "")  # the End key: the caret moves

    def test_kana_through_a_japanese_input_method(self):
        host, spy = self.rig.start_spy("key_spy")
        self.addCleanup(self.rig.stop, host)
        received = os.path.join(spy, "key_spy.txt")
        self.switch_to(PHONE_KANA_INPUT)
        with Mozc() as mozc:
            for keys, kana in KANA_SEQUENCES:
                with self.subTest(keys=" ".join(keys)):
                    seen = os.path.getsize(received) if os.path.exists(received) else 0
                    self.typed(*keys, held=True)
                    self.rig.xdotool("key", "Return")  # the input method confirms the kana
                    time.sleep(0.3)
                    with open(received) as f:
                        f.seek(seen)
                        events = f.read().split("\n")
                    keys_received = " ".join(":".join(line.split()) for line in events if line)
                    self.assertEqual(mozc.compose(parse_sequence(keys_received)), kana,
                                     keys_received)

    def chord(self, key):
        """Ctrl held while the keypad key goes down and up."""
        self.rig.xdotool("keydown", "Control_L", "key", key, "keyup", "Control_L")

    def test_ctrl_chords(self):
        r = self.resident
        self.switch_to(ALPHABET_INPUT)
        self.chord("KP_Delete")
        r.wait_input(PHONE_KANA_INPUT, "Ctrl with keypad . from letters")
        self.chord("KP_Add")
        r.wait_input(NUMERIC_INPUT, "Ctrl with keypad + from letters")
        r.wait_tray_icon(MODE_NAMES[NUMERIC_INPUT])
        self.chord("KP_Delete")
        time.sleep(1)
        self.assertEqual(r.input(), NUMERIC_INPUT, "Ctrl with keypad . from digits")
        # xdotool's own chord lets Ctrl go before the keypad key: its release comes without Ctrl
        self.rig.xdotool("key", "ctrl+KP_Add")
        time.sleep(1)
        self.assertEqual(r.input(), NUMERIC_INPUT, "xdotool key ctrl+KP_Add")
        self.chord("KP_Add")
        r.wait_input(PHONE_KANA_INPUT, "Ctrl with keypad + from digits")


if __name__ == "__main__":
    unittest.main()
