"""What the Wine tests rely on in every copy of the template prefix: the Japanese code page and
UI language, and the Windows version that set_windows_version selects."""

import os
import unittest

from rig import WineTestCase

HKLM_PRODUCT_OPTIONS = r"HKLM\SYSTEM\CurrentControlSet\Control\ProductOptions"


class PrefixTest(WineTestCase):

    def platform(self):
        out = os.path.join(self.rig.root, "platform.txt")
        self.assertEqual(self.rig.run(self.rig.prog("acpprobe"), [self.rig.windows_path(out)]), 0)
        with open(out) as f:
            return dict(line.strip().split("=", 1) for line in f)

    def test_japanese_code_page_and_ui_language(self):
        seen = self.platform()
        self.assertEqual((seen["acp"], seen["oemcp"], seen["uilang"]), ("932", "932", "0x0411"))

    def test_windows_versions(self):
        cases = (  # winecfg name, platform id, version, ProductType
            ("win95", "1", "4.0", None),
            ("win98", "1", "4.10", None),
            ("winme", "1", "4.90", None),
            ("nt40", "2", "4.0", "WinNT"),
            ("win2k", "2", "5.0", "WinNT"),
            ("winxp", "2", "5.1", "WinNT"),
        )
        for name, platform, version, product_type in cases:
            with self.subTest(version=name):
                self.rig.set_windows_version(name)
                seen = self.platform()
                self.assertEqual((seen["platform"], seen["version"]), (platform, version))
                stored = self.rig.reg_query(HKLM_PRODUCT_OPTIONS, "ProductType")
                self.assertEqual(stored and stored[1], product_type)


if __name__ == "__main__":
    unittest.main()
