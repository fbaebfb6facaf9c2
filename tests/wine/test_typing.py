"""Typing into Notepad through X, as the README tells and the run command's demonstration does:
the keypad's keys as a keyboard sends them, X's NumLock as the mode wants it, the NumLock key in
the letter modes (pressed by keycode through XTest), and Ctrl chords."""

import ctypes
import os
import sys
import time
import unittest

from settings_names import ALPHABET_INPUT, NUMERIC_INPUT, PHONE_KANA_INPUT
from test_resident import MODE_NAMES, WM_LBUTTONDOWN, ResidentTestCase


class Keyboard:
    """Keys pressed by keycode through XTest, as a keyboard sends them: the keypad's keys keep
    their place whatever X's NumLock, and the NumLock key switches X's NumLock."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def press(self, *keysyms):
        """Presses and releases each key in turn (keysym names of the keys' first level)."""
        for name in keysyms:
            keysym = self.x11.XStringToKeysym(name.encode())
            keycode = self.x11.XKeysymToKeycode(self.display, keysym)
            for down in (True, False):
                self.xtst.XTestFakeKeyEvent(self.display, keycode, down, 0)
                self.x11.XFlush(self.display)
                time.sleep(0.1)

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

    def keyboard_typed(self, *keysyms):
        """What Notepad shows after keys pressed as a keyboard does, in addition to what it had."""
        before = self.text()
        keyboard = Keyboard(self.rig.display)
        try:
            keyboard.press(*keysyms)
        finally:
            keyboard.close()
        time.sleep(0.5)
        after = self.text()
        self.assertTrue(after.startswith(before), (before, after))
        return after[len(before):]

    def test_numlock_key_in_the_letter_modes(self):
        # The NumLock key types its letter and switches X's NumLock on, which Wine follows;
        # Numora leaves it there, so nothing else comes after it. Notepad shows the romaji and
        # the kana mode's backspaces.
        for mode, numlock_key, keypad_8_8, keypad_4_7 in [(ALPHABET_INPUT, "i", "kk", "ta"),
                                                          (PHONE_KANA_INPUT, ",", "kki", "taa")]:
            with self.subTest(mode=MODE_NAMES[mode]):
                self.switch_to(NUMERIC_INPUT)  # where the NumLock key is no letter
                self.rig.numlock(False)
                self.switch_to(mode)
                self.assertEqual(self.keyboard_typed("Num_Lock"), numlock_key)
                self.assertTrue(self.rig.x_numlock_on())
                self.assertEqual(self.keyboard_typed("KP_Up", "KP_Up"), keypad_8_8)
                self.assertEqual(self.keyboard_typed("KP_Left", "KP_Home"), keypad_4_7)

    def test_kana_mode_from_the_digits_mode(self):
        # The digits mode needs X's NumLock on; a click on the icon leads to the kana mode
        self.switch_to(NUMERIC_INPUT)
        self.rig.numlock(True)
        self.assertEqual(self.keyboard_typed("KP_Begin"), "5")
        self.resident.tray_message(WM_LBUTTONDOWN)
        self.resident.wait_tray_icon(MODE_NAMES[PHONE_KANA_INPUT])
        self.assertEqual(self.keyboard_typed("KP_Begin", "KP_Begin", "KP_Begin"), "nnnu")
        self.assertTrue(self.rig.x_numlock_on())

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
