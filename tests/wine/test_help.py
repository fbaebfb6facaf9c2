"""Numora.hlp in Wine's help viewer: opened by the resident program's help command and by context
id, each topic rendered in Japanese, and a jump from the contents topic followed.

The topics, titles and jumps expected come from the manual's source, read with the generator's
own parser; what the viewer shows is read back from its text control and from its pixels.
Screenshots: artifacts/wine-resident/help-*.png.
"""

import os
import re
import subprocess
import sys

from test_resident import (ID_HELP_INDEX, PROGRAM_FOLDER, SOURCE_DIR, WM_CLOSE,
                           ResidentTestCase)
from test_resident_exit import HELP_TITLE

sys.path.insert(0, os.path.join(SOURCE_DIR, "help"))
import hlpgen  # noqa: E402

LINK_COLOUR = "008000"  # the viewer shows jumps in green
BM_CLICK, LB_SETCURSEL = 0x00F5, 0x0186


class HelpTest(ResidentTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(cls.rig.built("help/keymap.txt")) as f:
            keymap = hlpgen.Keymap(f.read())
        with open(os.path.join(SOURCE_DIR, "help", "Numora.help.txt"), encoding="utf-8") as f:
            cls.manual = hlpgen.parse_manual(f.read(), keymap)
        cls.topics = {t.context_id: t for t in cls.manual.topics}

    def setUp(self):
        super().setUp()
        self.resident.install()
        self.rig.copy_in([self.rig.built("bin/Numora.hlp")], PROGRAM_FOLDER)
        self.help_path = PROGRAM_FOLDER + r"\Numora.hlp"
        self.addCleanup(self.close_viewers)

    # -- the viewer ------------------------------------------------------------------------
    def viewer(self):
        found = [w for w in self.resident.windows()
                 if w.exe.lower() == "winhlp32.exe" and w.visible and w.title]
        return found[0] if found else None

    def close_viewers(self):
        while self.viewer():
            self.resident.post(self.viewer(), WM_CLOSE)
            self.rig.wait_for(lambda: not self.viewer(), 10, "the viewer did not close")

    def error_boxes(self):
        return [w for w in self.resident.windows()
                if w.cls == "#32770" and w.visible and w.exe.lower() == "winhlp32.exe"]

    def text_control(self, viewer):
        controls = [c for c in self.resident.children(viewer) if c.cls.lower().startswith("richedit")]
        return controls[0] if controls else None

    def shown_text(self, viewer):
        control = self.text_control(viewer)
        if not control:
            return ""
        out = os.path.join(self.rig.root, "text.txt")
        if self.rig.run(self.rig.prog("textprobe"), ["text", f"{control.hwnd:x}",
                                                     self.rig.windows_path(out)]) != 0:
            return ""
        with open(out, "rb") as f:
            return f.read().decode("cp932")

    def wait_topic(self, viewer, topic):
        """Waits until the viewer's text begins with the topic's title."""
        self.rig.wait_for(lambda: self.shown_text(viewer).startswith(topic.title), 15,
                          f"topic {topic.context_id!r} not shown")

    def open_viewer(self, context_id=None):
        args = ["-i", context_id] if context_id else []
        proc = self.rig.start("winhlp32", args + [self.help_path])
        viewer = self.rig.wait_for(self.viewer, 15, "the help viewer did not open")
        return proc, viewer

    def crop(self, shot, box):
        x, y, w, h = box
        return ["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage"]

    def colours(self, box):
        """The colours of a screen area, as RRGGBB texts."""
        shot = self.rig.screenshot(os.path.join(self.rig.root, "colours.png"))
        text = subprocess.run(self.crop(shot, box) + ["-depth", "8", "txt:-"], check=True,
                              capture_output=True, text=True).stdout
        return set(re.findall(r"#([0-9A-F]{6})", text))

    def dark_pixels(self, box):
        """Pixels of the screen area that are clearly not background."""
        shot = self.rig.screenshot(os.path.join(self.rig.root, "area.png"))
        out = subprocess.run(self.crop(shot, box) + [
            "-colorspace", "Gray", "-threshold", "60%", "-format", "%[fx:w*h*(1-mean)]", "info:"],
            check=True, capture_output=True, text=True).stdout
        return float(out)

    def probe(self, command, window):
        out = os.path.join(self.rig.root, "probe.txt")
        self.assertEqual(self.rig.run(self.rig.prog("textprobe"), [
            command, f"{window.hwnd:x}", self.rig.windows_path(out)]), 0)
        with open(out, "rb") as f:
            return f.read().decode("cp932")

    def char_position(self, control, index):
        """Screen position of a character of the text control."""
        out = os.path.join(self.rig.root, "position.txt")
        self.assertEqual(self.rig.run(self.rig.prog("textprobe"), [
            "position", f"{control.hwnd:x}", str(index), self.rig.windows_path(out)]), 0)
        with open(out) as f:
            x, y = map(int, f.read().split())
        return control.x + x, control.y + y

    def paragraph_text(self, paragraph):
        titles = {t.context_id: t.title for t in self.manual.topics}
        return "".join(run[1] if run[0] == "text" else "\t" if run[0] == "tab"
                       else run[2] or titles[run[1]] for run in paragraph.runs)

    @staticmethod
    def box(window):
        return window.x, window.y, window.w, window.h

    # -- tests -----------------------------------------------------------------------------
    def test_help_command_shows_the_contents_topic(self):
        r = self.resident
        r.start()
        r.command(ID_HELP_INDEX)
        viewer = self.rig.wait_for(self.viewer, 20, "the help viewer did not open")
        # Wine's caption: the manual's title, the viewer's name and the file (cut at 50 bytes).
        self.assertTrue(viewer.title.startswith(self.manual.title + " "), viewer.title)
        self.wait_topic(viewer, self.topics[self.manual.contents[0]])
        r.screenshot("help-command.png", viewer)
        self.assertEqual(self.error_boxes(), [])
        self.assertEqual(r.windows_titled(HELP_TITLE), [])

    def test_every_topic_opens_by_its_context_id(self):
        for topic in self.manual.topics:
            with self.subTest(topic.context_id):
                proc, viewer = self.open_viewer(topic.context_id)
                try:
                    self.check_topic_shown(viewer, topic)
                finally:
                    self.rig.stop(proc)
                    self.close_viewers()

    def check_topic_shown(self, viewer, topic):
        self.wait_topic(viewer, topic)
        self.assertEqual(self.error_boxes(), [])
        self.resident.screenshot(f"help-{topic.context_id}.png", viewer)
        shown = self.shown_text(viewer).split("\r\n")
        for paragraph in topic.paragraphs:
            self.assertIn(self.paragraph_text(paragraph), shown)
        # Text fills the topic area: far more than a title line's worth of dark pixels.
        self.assertGreater(self.dark_pixels(self.box(self.text_control(viewer))), 1500)

    def test_jump_from_the_contents_topic_reaches_its_topic(self):
        contents = self.topics[self.manual.contents[0]]
        target = self.topics[contents.jumps[0][0]]
        _, viewer = self.open_viewer()
        self.wait_topic(viewer, contents)
        control = self.text_control(viewer)
        shown = self.shown_text(viewer)
        self.assertIn(LINK_COLOUR, self.colours(self.box(control)), "no jump shown in green")
        # Wine's viewer places a jump's hot area by counting bytes of the text before it, while
        # its text control counts characters: after double-byte text the area lies further on
        # than the green text. Click where the viewer looks for it.
        before = shown[:shown.index(target.title)].replace("\r\n", "\r")
        x, y = self.char_position(control, len(before.encode("cp932")) + 1)
        self.rig.xdotool("mousemove", str(x + 2), str(y + 4), "click", "1")
        self.wait_topic(viewer, target)
        self.resident.screenshot("help-jump.png", viewer)

    def test_keyword_index_lists_the_keywords_and_opens_their_topic(self):
        keywords = {k: t for t in self.manual.topics for k in t.keywords}
        _, viewer = self.open_viewer()
        self.wait_topic(viewer, self.topics[self.manual.contents[0]])
        index_button = [c for c in self.resident.children(viewer) if c.title == "索引(&I)"][0]
        self.resident.post(index_button, BM_CLICK)
        sheet = self.rig.wait_for(lambda: [w for w in self.resident.windows() if w.visible and
                                           w.exe.lower() == "winhlp32.exe" and
                                           w.cls == "#32770"], 10, "no index")[0]
        list_box = [c for c in self.resident.children(sheet) if c.cls == "ListBox"][0]
        items = self.probe("items", list_box).splitlines()
        self.resident.screenshot("help-index.png", sheet)
        self.assertEqual(sorted(items), sorted(keywords))
        chosen = "NumLock"
        self.resident.post(list_box, LB_SETCURSEL, items.index(chosen))
        ok = [c for c in self.resident.children(sheet) if c.title == "OK"][0]
        self.resident.post(ok, BM_CLICK)
        self.wait_topic(viewer, keywords[chosen])
