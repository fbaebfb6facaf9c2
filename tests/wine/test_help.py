"""Numora.hlp in Wine's help viewer: opened by the resident program's help command and by context
id, each topic rendered in Japanese, each topic reached by a click (its button of the button bar,
or the browse button >>), no click on the contents topic opening a topic, and the index finding
keywords by typing them.

The topics, titles and jumps expected come from the manual's source, read with the generator's
own parser; what the viewer shows is read back from its text control and from its pixels.
Screenshots: artifacts/wine-resident/help-*.png.
"""

import os
import subprocess
import sys

from test_resident import (ID_HELP_INDEX, PROGRAM_FOLDER, SOURCE_DIR, WM_CLOSE,
                           ResidentTestCase)
from test_resident_exit import HELP_TITLE

sys.path.insert(0, os.path.join(SOURCE_DIR, "help"))
import hlpgen  # noqa: E402

WM_CHAR, LB_GETCURSEL = 0x0102, 0x0188
CONTENTS_BUTTON = "概要"  # Wine's own button to the contents topic
# Keywords whose first character's second byte is a capital letter's code (ア is 0x83 0x41),
# and one of single-byte letters.
TYPED_KEYWORDS = ["アイコン", "アルファベット入力", "アンインストール", "インストール", "キー配置",
                  "ショートカット", "セットアップ", "NumLock"]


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

    def click(self, x, y):
        self.rig.xdotool("mousemove", str(x), str(y), "click", "1")

    def click_button(self, viewer, caption):
        """Clicks a button of the viewer's button bar in its middle, as a user does."""
        shown = [c for c in self.resident.children(viewer) if c.visible]
        found = [c for c in shown if c.title == caption]
        self.assertTrue(found, f"no button {caption!r} among {[c.title for c in shown]}")
        button = found[0]
        self.click(button.x + button.w // 2, button.y + button.h // 2)

    def shown_title(self, viewer):
        return self.shown_text(viewer).split("\r\n")[0]

    def test_each_topic_is_reached_by_a_click(self):
        contents = self.topics[self.manual.contents[0]]
        _, viewer = self.open_viewer()
        self.wait_topic(viewer, contents)
        self.resident.screenshot("help-buttons.png", viewer)
        self.assertEqual({target for target, _, _ in self.manual.buttons},
                         set(self.topics) - {contents.context_id})
        # From each topic to the next one's, as the buttons stay on every page.
        for target, caption, _ in self.manual.buttons:
            with self.subTest(caption):
                self.click_button(viewer, caption)
                self.wait_topic(viewer, self.topics[target])
        self.click_button(viewer, CONTENTS_BUTTON)
        self.wait_topic(viewer, contents)

    def test_no_click_on_the_contents_topic_opens_a_topic(self):
        contents = self.topics[self.manual.contents[0]]
        _, viewer = self.open_viewer()
        self.wait_topic(viewer, contents)
        control = self.text_control(viewer)
        # Over the whole text area, the list and the empty area below it included.
        for y in range(control.y + 8, control.y + control.h - 4, 18):
            for x in (control.x + 30, control.x + 120, control.x + 260):
                self.click(x, y)
                # A jump opens its topic at once; give it the time a jump takes.
                self.rig.wait_for(lambda: self.shown_title(viewer), 10, "no text shown")
                self.assertEqual(self.shown_title(viewer), contents.title,
                                 f"a click at {x - control.x}, {y - control.y} opened a topic")

    def test_index_finds_each_keyword_by_typing_it(self):
        keywords = {k: t for t in self.manual.topics for k in t.keywords}
        for keyword in TYPED_KEYWORDS:
            with self.subTest(keyword):
                _, viewer = self.open_viewer()
                self.wait_topic(viewer, self.topics[self.manual.contents[0]])
                sheet, list_box = self.open_index(viewer)
                items = self.probe("items", list_box).splitlines()
                self.assertEqual(sorted(items), sorted(keywords))
                # The list box moves to the next keyword that begins with the typed character.
                first = keyword[0].encode("cp932")
                char = first[0] | (first[1] << 8) if len(first) == 2 else first[0]
                for _ in range(sum(1 for k in items if k.startswith(keyword[0]))):
                    self.resident.post(list_box, WM_CHAR, char)
                    if self.selection(list_box, items) == keyword:
                        break
                self.assertEqual(self.selection(list_box, items), keyword)
                ok = [c for c in self.resident.children(sheet) if c.title == "OK"][0]
                self.click(ok.x + ok.w // 2, ok.y + ok.h // 2)
                self.wait_topic(viewer, keywords[keyword])
                self.close_viewers()

    def open_index(self, viewer):
        self.click_button(viewer, "索引(&I)")
        sheet = self.rig.wait_for(lambda: [w for w in self.resident.windows() if w.visible and
                                           w.exe.lower() == "winhlp32.exe" and
                                           w.cls == "#32770"], 10, "no index")[0]
        list_box = [c for c in self.resident.children(sheet) if c.cls == "ListBox"][0]
        return sheet, list_box

    def selection(self, list_box, items):
        """The selected item of the list box, or None."""
        out = os.path.join(self.rig.root, "selection.txt")
        self.assertEqual(self.rig.run(self.rig.prog("dialog_probe"), [
            "send", f"{list_box.hwnd:x}", f"{LB_GETCURSEL:x}", "0", "0",
            self.rig.windows_path(out)]), 0)
        with open(out) as f:
            index = int(f.read().split()[0], 16)
        return items[index] if index < len(items) else None
