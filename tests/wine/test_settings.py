"""The settings store helpers against Wine's real registry (through progs/regprobe.exe)."""

import os
import unittest

from rig import WineTestCase

KEY = r"SOFTWARE\Velarion\Numora1"
HKLM_KEY = "HKLM\\" + KEY
# Keys for the refused writes live apart: a key that denies writes cannot be deleted either.
DENIED_KEY = r"SOFTWARE\NumoraRefusal\Denied"
VOLATILE_KEY = r"SOFTWARE\NumoraRefusal\Volatile"
UNDER_VOLATILE_KEY = VOLATILE_KEY + r"\Numora1"
PRESET = 0xEEEEEEEE  # the result's bytes before a read: shows which bytes the read replaced


class SettingsStoreTest(WineTestCase):

    def setUp(self):
        self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")
        self.out = os.path.join(self.rig.root, "regprobe.txt")

    def probe(self, *args):
        """Runs regprobe; returns the words of its result line."""
        if os.path.exists(self.out):
            os.unlink(self.out)
        code = self.rig.run(self.rig.prog("regprobe"), [self.rig.windows_path(self.out), *args])
        self.assertEqual(code, 0, f"regprobe {args}")
        with open(self.out, "rb") as f:
            return f.read().decode("ascii").split()

    def read_dword(self, name, default, key=KEY):
        ret, value = self.probe("readdword", key, name, default, hex(PRESET))
        return int(ret), int(value, 16)

    def read_string(self, name, size=260, default="C:\\", key=KEY):
        words = self.probe("readstring", key, name, size, default)
        return int(words[0]), bytes.fromhex(words[1] if len(words) > 1 else "")

    def write_dword(self, name, value, key=KEY):
        return int(self.probe("writedword", key, name, value)[0])

    def write_string(self, name, text, key=KEY):
        return int(self.probe("writestring", key, name, text)[0])

    def test_reads_of_a_missing_key_give_the_default_and_never_create_it(self):
        # The mode follower's default (2) and the keypad toggles' default (0).
        self.assertEqual(self.read_dword("input", 2), (0, 2))
        self.assertEqual(self.read_dword("input", 0), (0, 0))
        self.assertEqual(self.read_string("install"), (0, b"C:\\"))
        self.assertFalse(self.rig.reg_key_exists(HKLM_KEY))
        self.assertFalse(self.rig.reg_key_exists(r"HKLM\SOFTWARE\Velarion"))

    def test_writes_create_the_key(self):
        for write, name, value, stored in (
                (self.write_dword, "input", 0x12345678, ("REG_DWORD", 0x12345678)),
                (self.write_string, "install", "C:\\Program Files\\Numora",
                 ("REG_SZ", "C:\\Program Files\\Numora"))):
            with self.subTest(name=name):
                self.rig.reg_delete(r"HKLM\SOFTWARE\Velarion")
                self.assertEqual(write(name, value), 1)
                self.assertEqual(self.rig.reg_query(HKLM_KEY, name), stored)

    def test_dword_read_copies_up_to_four_stored_bytes_of_any_type(self):
        self.rig.reg_add_key(HKLM_KEY)
        cases = (  # type, data, result: (1, bytes read over the preset) or (0, the default)
            ("REG_DWORD", 0x12345678, (1, 0x12345678)),
            ("REG_SZ", "", (1, 0xEEEEEE00)),
            ("REG_SZ", "a", (1, 0xEEEE0061)),
            ("REG_SZ", "ab", (1, 0xEE006261)),
            ("REG_SZ", "abc", (1, 0x00636261)),
            ("REG_SZ", "abcd", (0, 7)),
            ("REG_SZ", "あ", (1, 0xEE00A082)),  # one character, two bytes in code page 932
            ("REG_SZ", "あい", (0, 7)),
            ("REG_BINARY", b"\x01\x02", (1, 0xEEEE0201)),
            ("REG_BINARY", b"\x01\x02\x03\x04\x05", (0, 7)),
            ("REG_QWORD", 1, (0, 7)),
        )
        for kind, data, expected in cases:
            with self.subTest(kind=kind, data=data):
                self.rig.reg_add(HKLM_KEY, "input", kind, data)
                self.assertEqual(self.read_dword("input", 7), expected)
        self.rig.reg_delete(HKLM_KEY, "input")
        self.assertEqual(self.read_dword("input", 7), (0, 7))

    def test_string_read_gives_the_default_when_missing_or_too_long(self):
        self.rig.reg_add_key(HKLM_KEY)
        self.assertEqual(self.read_string("install"), (0, b"C:\\"))
        self.rig.reg_add(HKLM_KEY, "install", "REG_SZ", "C:\\abcd")
        self.assertEqual(self.read_string("install", size=8), (1, b"C:\\abcd"))
        self.assertEqual(self.read_string("install", size=7), (0, b"C:\\"))
        self.assertEqual(self.read_string("install", size=260), (1, b"C:\\abcd"))

    def test_japanese_text_round_trip(self):
        # ソ and 表 have the trail byte 0x5C, the backslash.
        text = "C:\\ソフト表示\\ﾃｽﾄ"
        self.assertEqual(self.write_string("install", text), 1)
        self.assertEqual(self.rig.reg_query(HKLM_KEY, "install"), ("REG_SZ", text))
        self.assertEqual(self.read_string("install"), (1, text.encode("cp932")))
        self.rig.reg_add(HKLM_KEY, "install", "REG_SZ", "表")
        self.assertEqual(self.read_string("install"), (1, "表".encode("cp932")))

    def test_string_write_stores_the_terminator(self):
        self.assertEqual(self.write_string("input", "abc"), 1)
        self.assertEqual(self.read_dword("input", 7), (1, 0x00636261))

    def test_refused_write_returns_0_and_changes_nothing(self):
        hklm_denied = "HKLM\\" + DENIED_KEY
        if not self.rig.reg_key_exists(hklm_denied):
            self.rig.reg_add(hklm_denied, "input", "REG_DWORD", 1)
            self.rig.reg_add(hklm_denied, "install", "REG_SZ", "C:\\old")
            self.assertEqual(self.probe("denywrite", DENIED_KEY), ["0"])
        self.assertEqual(self.write_dword("input", 2, key=DENIED_KEY), 0)
        self.assertEqual(self.write_string("install", "C:\\new", key=DENIED_KEY), 0)
        self.assertEqual(self.write_dword("state", 2, key=DENIED_KEY), 0)
        self.assertEqual(self.rig.reg_query(hklm_denied, "input"), ("REG_DWORD", 1))
        self.assertEqual(self.rig.reg_query(hklm_denied, "install"), ("REG_SZ", "C:\\old"))
        self.assertIsNone(self.rig.reg_query(hklm_denied, "state"))
        self.assertEqual(self.read_dword("input", 7, key=DENIED_KEY), (1, 1))

        # A key that cannot be made: a volatile parent takes no lasting child.
        self.assertEqual(self.probe("volatile", VOLATILE_KEY), ["0"])
        self.assertEqual(self.write_dword("input", 2, key=UNDER_VOLATILE_KEY), 0)
        self.assertEqual(self.write_string("install", "C:\\", key=UNDER_VOLATILE_KEY), 0)
        self.assertFalse(self.rig.reg_key_exists("HKLM\\" + UNDER_VOLATILE_KEY))


if __name__ == "__main__":
    unittest.main()
