"""Tests of the help file generator: the written file is read back with hlpread, a reader written
from the public description of the format (not from the generator), and checked where a fault
would hide.

NUMORA_KEYMAP (the engine's tables from keymap_dump) and NUMORA_HELP_FILE (the built Numora.hlp)
add the checks of the real manual; CTest sets both.
"""

import contextlib
import io
import os
import re
import struct
import tempfile
import unittest
import unittest.mock

import hlpgen
import hlpread

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------------------------------------
# Fixtures

def fixture_keymap_text():
    lines = []
    for p in range(20):
        lines += ["primary %d %d" % (p, ord("A") + p), "secondary %d -1" % p,
                  "alphakind %d 1" % p, "numon %d %d" % (p, 0x60 + p % 10), "kanakind %d 0" % p]
    lines += ["kana 0 %d -1 -1 -1 0 -1 -1 -1" % p for p in range(20)]
    return "\n".join(lines)


def fixture_keymap():
    return hlpgen.Keymap(fixture_keymap_text())


FIXTURE = """\
@title 試験の手引き
@contents start
@topic start 目次
@keywords 目次
表示の確認：[[second]] と [[third|三つ目へ]]。
@topic second 二つ目
@keywords 鍵; 二つ目
本文。
| 列 | 値 |
| 表 | ソ |
[[start]]
@topic third 三つ目
@keywords 鍵
- 項目
"""


DATE = 1700000000


def build(source, keymap=None):
    return hlpgen.build_help(hlpgen.parse_manual(source, keymap or fixture_keymap()), DATE)


def paragraph_text(paragraph, manual):
    """What a paragraph of the source shows: its runs, jumps by their text, tabs as tabs."""
    titles = {t.context_id: t.title for t in manual.topics}
    return "".join(run[1] if run[0] == "text" else "\t" if run[0] == "tab"
                   else run[2] or titles[run[1]] for run in paragraph.runs)


class StructureChecks:
    """Checks of a written file, read with the reader of the format, that hold for every
    manual."""

    def check_file(self, data, manual):
        help_file = hlpread.HelpFile(data)
        names = sorted(help_file.directory)
        self.assertEqual(set(names), {"|CONTEXT", "|CTXOMAP", "|FONT", "|KWBTREE", "|KWDATA",
                                      "|KWMAP", "|SYSTEM", "|TOPIC", "|TTLBTREE"})
        for name in names:
            self.assertEqual(help_file.find_internal(name), help_file.directory[name], name)
        # One version and what it has: 3.1, no records of 4.0 files, an "i" keyword tree.
        minor, flags, date, records = help_file.system()
        self.assertEqual((minor, flags), (21, 0))
        self.assertTrue({kind for kind, _ in records} <= {1, 2, 3, 4}, records)
        self.assertEqual(help_file.tree("|KWBTREE").structure[0], "i")
        topic_file = help_file.topic_file()
        topics = topic_file.topics
        self.assertEqual([t.title for t in topics], [t.title for t in manual.topics])
        # TopicSize: the bytes of LinkData1 after it and TopicLength, in every text record.
        for topic_size, rest in topic_file.topic_sizes:
            self.assertEqual(topic_size, rest)
        # The chain ends in an empty topic link that the last topic points to.
        self.assertEqual(topic_file.links[-1], (topic_file.closing, 2))
        self.assertEqual(topics[-1].header[6], topic_file.closing)
        for topic, following in zip(topics, topics[1:]):
            self.assertEqual(topic.header[6], following.position)
        # The browse sequence (the viewer's << and >>) runs through the topics in their order.
        self.assertEqual([t.header[1] for t in topics], [-1] + [t.offset for t in topics[:-1]])
        self.assertEqual([t.header[2] for t in topics], [t.offset for t in topics[1:]] + [-1])
        # Every paragraph of the source is in the text read back, in order.
        for source, read in zip(manual.topics, topics):
            self.assertEqual([p.text for p in read.paragraphs],
                             [source.title] + [paragraph_text(p, manual)
                                               for p in source.paragraphs])
        offsets = [t.offset for t in topics]
        by_offset = {t.offset: t for t in topics}
        contexts = help_file.context()
        for topic in manual.topics:
            hash_value = hlpgen.context_hash(topic.context_id)
            self.assertEqual(by_offset[contexts[hash_value]].title, topic.title)
            # Found by the viewer's ordered search, too: the hashes are in signed order.
            self.assertEqual(help_file.find_context(hash_value), contexts[hash_value])
        contents = [data for kind, data in records if kind == 3]
        self.assertEqual(len(contents), 1)
        self.assertIn(struct.unpack("<i", contents[0])[0], offsets)
        for topic in topics:
            for paragraph in topic.paragraphs:
                for jump in paragraph.jumps:
                    self.assertIn(jump, contexts, "a jump of %s has no target" % topic.title)
        self.assertEqual(help_file.titles(), [(t.offset, t.title) for t in topics])
        self.assertEqual(help_file.context_map(), [])
        keywords = help_file.keywords()
        self.assertEqual(sorted(k.decode("cp932") for k, _ in keywords),
                         sorted({k for t in manual.topics for k in t.keywords}))
        for keyword, targets in keywords:
            self.assertTrue(set(targets) <= set(offsets))
            self.assertEqual(help_file.find_keyword(keyword), targets, keyword.decode("cp932"))
        tree = help_file.tree("|KWBTREE")
        leaves, number = [], tree.first_leaf(hlpread.string_key)
        first = 0
        while number != -1:
            _, following, entries = tree.leaf_entries(number, help_file.keyword_entry)
            leaves.append((first, number))
            first += len(entries)
            number = following
        self.assertEqual(help_file.keyword_map(), leaves)
        return help_file, topics, contexts


def long_manual(topics=200):
    """Many topics, paragraphs and keywords: |TOPIC, |KWBTREE and |TTLBTREE span several pages;
    the hashes of the topic ids have both signs."""
    return "@title 長い手引き\n" + "".join(
        "@topic page%d 長い手引きの話題%d\n@keywords 索引語%d; 別の索引語%d\n%s\n\n[[page%d]]へ。\n"
        % (i, i, i, i, "あ" * 60, (i + 1) % topics) for i in range(topics))


class WrittenFileTest(StructureChecks, unittest.TestCase):
    def test_fixture_file(self):
        manual = hlpgen.parse_manual(FIXTURE, fixture_keymap())
        help_file, topics, contexts = self.check_file(hlpgen.build_help(manual, DATE), manual)
        jumps = [j for p in topics[0].paragraphs for j in p.jumps]
        self.assertEqual(jumps, [hlpgen.context_hash("second"), hlpgen.context_hash("third")])
        self.assertEqual(contexts[jumps[1]], topics[2].offset)
        self.assertEqual(help_file.system()[2], DATE)

    def test_long_manual(self):
        manual = hlpgen.parse_manual(long_manual(), fixture_keymap())
        help_file, topics, _ = self.check_file(hlpgen.build_help(manual, DATE), manual)
        self.assertGreater(len({t.offset >> 15 for t in topics}), 5, "topics in many blocks")
        for name in ("|KWBTREE", "|TTLBTREE"):
            self.assertGreater(help_file.tree(name).levels, 1, name)
        self.assertGreater(len(help_file.keyword_map()), 2)

    def test_keyword_lookup(self):
        # Double-byte words whose second byte is the code of a capital letter (ア is 0x83 0x41)
        # and ASCII words whose order depends on folding their case.
        words = ["アイコン", "アルファベット入力", "アンインストール", "インストール", "キー配置",
                 "ショートカット", "セットアップ", "ヌモラ", "Zeta", "alpha", "NumLock", "numeric",
                 "Windows 95", "windows NT", "_under"]
        source = "@title t\n@topic a 一つ目\n@keywords %s\n本文\n" % "; ".join(words)
        manual = hlpgen.parse_manual(source, fixture_keymap())
        help_file, _, _ = self.check_file(hlpgen.build_help(manual, DATE), manual)
        for word in words:
            for asked in (word, word.upper(), word.lower()):
                with self.subTest(asked):
                    self.assertIsNotNone(help_file.find_keyword(asked.encode("cp932")))
        self.assertIsNone(help_file.find_keyword("アイコ".encode("cp932")))
        # Letters of two bytes keep their case.
        source = source.replace("_under", "_under; Ａ全角")
        help_file = hlpread.HelpFile(build(source))
        self.assertIsNotNone(help_file.find_keyword("Ａ全角".encode("cp932")))
        self.assertIsNone(help_file.find_keyword("ａ全角".encode("cp932")))

    def test_keywords_that_differ_only_in_case(self):
        with self.assertRaises(hlpgen.HelpSourceError) as raised:
            build("@title t\n@topic a A\n@keywords NumLock\n@topic b B\n@keywords numlock\n")
        self.assertIn("'NumLock' and 'numlock' differ only in case", str(raised.exception))

    def test_directory_in_byte_order(self):
        # Upper case sorts before lower case, as the viewer compares with strcmp.
        files = {"|b": b"1", "|SYSTEM": b"22", "|Phrases": b"333", "|A": b""}
        help_file = hlpread.HelpFile(hlpgen.file_system(files))
        self.assertEqual(list(help_file.directory), ["|A", "|Phrases", "|SYSTEM", "|b"])
        for name, content in files.items():
            self.assertEqual(help_file.internal(name), content)
            self.assertEqual(help_file.find_internal(name), help_file.directory[name])

    def test_buttons(self):
        source = FIXTURE + "@button second 二つ目\n"
        manual = hlpgen.parse_manual(source, fixture_keymap())
        help_file, _, _ = self.check_file(hlpgen.build_help(manual, DATE), manual)
        macros = [data for kind, data in help_file.system()[3] if kind == 4]
        self.assertEqual(macros, ['CreateButton("btn_second", "二つ目", "JumpId(`\', `second\')")'
                                  .encode("cp932") + b"\0"])

    def test_context_hash(self):
        # Values of the documented hash: a letter counts 17 + its place, case ignored.
        self.assertEqual(hlpgen.context_hash("a"), 17)
        self.assertEqual(hlpgen.context_hash("A"), 17)
        self.assertEqual(hlpgen.context_hash("ab"), 17 * 43 + 18)
        self.assertEqual(hlpgen.context_hash("0._"), (10 * 43 + 12) * 43 + 13)
        self.assertEqual(hlpgen.context_hash("zzzzzzzz"),
                         struct.unpack("<i", struct.pack("<I", sum(
                             42 * 43 ** i for i in range(8)) & 0xFFFFFFFF))[0])


class BuildDateTest(unittest.TestCase):
    """The generation date is the source's last change, so that a build is reproducible."""

    def write_and_read(self, folder, environment):
        source = os.path.join(folder, "manual.txt")
        keymap = os.path.join(folder, "keymap.txt")
        output = os.path.join(folder, "out.hlp")
        if not os.path.exists(source):
            with open(source, "w", encoding="utf-8") as f:
                f.write(FIXTURE)
            with open(keymap, "w") as f:
                f.write(fixture_keymap_text())
            os.utime(source, (1600000000, 1600000000))
        with unittest.mock.patch.dict(os.environ, environment, clear=False):
            if "SOURCE_DATE_EPOCH" not in environment:
                os.environ.pop("SOURCE_DATE_EPOCH", None)
            self.assertEqual(hlpgen.main(["hlpgen.py", source, keymap, output]), 0)
        with open(output, "rb") as f:
            return f.read()

    def test_date_of_the_source(self):
        with tempfile.TemporaryDirectory() as folder:
            first = self.write_and_read(folder, {})
            self.assertEqual(hlpread.HelpFile(first).system()[2], 1600000000)
            self.assertEqual(self.write_and_read(folder, {}), first)
            pinned = self.write_and_read(folder, {"SOURCE_DATE_EPOCH": "1234567890"})
            self.assertEqual(hlpread.HelpFile(pinned).system()[2], 1234567890)


class SourceErrorTest(unittest.TestCase):
    CASES = [
        ("broken jump", FIXTURE.replace("[[second]]", "[[secnd]]"),
         "line 5: jump to unknown topic 'secnd'"),
        ("unknown contents", FIXTURE.replace("@contents start", "@contents nowhere"),
         "line 2: @contents names unknown topic 'nowhere'"),
        ("unknown keymap", FIXTURE + "@keymap phone\n", "line 15: unknown keymap 'phone'"),
        ("topic twice", FIXTURE + "@topic Second 再び\n", "line 15: topic 'Second' defined twice"),
        ("bad context id", FIXTURE + "@topic 四 四つ目\n", "line 15: @topic needs an id"),
        ("text first", "@title t\n本文\n", "line 2: text before the first @topic"),
        ("no code page 932 form", FIXTURE + "ℵ\n", "'ℵ' has no code page 932 form"),
        ("unknown command", FIXTURE + "@table\n", "line 15: unknown command @table"),
        ("button for no topic", FIXTURE + "@button fourth 四\n", "line 15: button for unknown "
         "topic 'fourth'"),
        ("quote in a caption", FIXTURE + "@button second 表\n", "line 15: a byte of '表' would "
         "end the macro's quotes"),
        ("ten buttons", FIXTURE + "@button second 二\n" * 10, "line 24: more than 9 buttons"),
    ]

    def test_errors(self):
        for name, source, message in self.CASES:
            with self.subTest(name):
                with self.assertRaises(hlpgen.HelpSourceError) as raised:
                    build(source)
                self.assertIn(message, str(raised.exception))

    def test_main_fails_without_writing(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "manual.txt")
            keymap = os.path.join(folder, "keymap.txt")
            output = os.path.join(folder, "out.hlp")
            with open(source, "w", encoding="utf-8") as f:
                f.write(self.CASES[0][1])
            with open(keymap, "w") as f:
                f.write(fixture_keymap_text())
            stderr = io.StringIO()
            with contextlib.redirect_stderr(stderr):
                self.assertEqual(hlpgen.main(["hlpgen.py", source, keymap, output]), 1)
            self.assertIn("manual.txt: error: line 5: jump to unknown topic 'secnd'",
                          stderr.getvalue())
            self.assertFalse(os.path.exists(output))

    def test_keymap_errors(self):
        for name, text, message in [
                ("incomplete", "primary 0 65\n", "keymap: incomplete tables"),
                ("garbled", fixture_keymap_text() + "\nkana 1 2\n", "keymap line 121")]:
            with self.subTest(name):
                with self.assertRaises(hlpgen.HelpSourceError) as raised:
                    hlpgen.Keymap(text)
                self.assertIn(message, str(raised.exception))


@unittest.skipUnless(os.environ.get("NUMORA_KEYMAP"), "NUMORA_KEYMAP not set")
class EngineKeymapTest(unittest.TestCase):
    """The manual's maps against what the engine's tables type, key by key."""

    @classmethod
    def setUpClass(cls):
        with open(os.environ["NUMORA_KEYMAP"]) as f:
            cls.keymap = hlpgen.Keymap(f.read())

    def rows(self, name):
        return {row[0]: row[1:] for row in hlpgen.KEYMAPS[name](self.keymap)[1:]}

    def test_alphabet(self):
        rows = self.rows("alphabet")
        for key, expected in [("7", ["A", "."]), ("8", ["K", "G"]), ("0", ["W", "V"]),
                              ("NumLock", ["I", ","]), (".", ["空白", "BackSpace"]),
                              ("+", ["（次のキーの2文字目）", "-"]),
                              ("ScrollLock", ["何もしない", "（＋の取り消し）"])]:
            self.assertEqual(rows[key], expected, key)

    def test_kana(self):
        rows = self.rows("kana")
        for key, expected in [
                ("7", ["あ→い→う→え→お", "ぁぃぅぇぉ", "なし"]),
                ("8", ["か→き→く→け→こ", "なし", "がぎぐげご"]),
                ("4", ["た→ち→つ→て→と", "っ", "だぢづでど"]),
                ("6", ["は→ひ→ふ→へ→ほ", "なし", "ばぱびぴぶぷべぺぼぽ"]),
                ("2", ["や→ゆ→よ", "ゃゅょ", "なし"]),
                ("0", ["わ→を→ん", "ゎ", "なし"]),
                ("/", ["ー→・→！→？→「→」", "なし", "なし"]),
                ("NumLock", ["、→。", "なし", "なし"]),
                ("-", ["（文字の区切り）", "なし", "なし"])]:
            self.assertEqual(rows[key], expected, key)

    def test_grids_show_the_keypad_as_it_looks(self):
        for name, scroll_lock in [("grid-alphabet", "何もしない"), ("grid-kana", "何もしない")]:
            with self.subTest(name):
                rows = hlpgen.KEYMAPS[name](self.keymap)
                # Enter on the right of the two lowest rows, as the plus key above it
                self.assertEqual([row[4] for row in rows[1:6]],
                                 [rows[1][4], rows[2][4], "", "Enter：（通常どおり）", ""])
                self.assertTrue(rows[2][4].startswith("+："), rows[2][4])
                self.assertEqual(rows[5][1:], [rows[5][1], "", rows[5][3], ""])
                # Scroll Lock, beside the keypad, on a row of its own
                self.assertEqual(rows[6], ["テンキーの外", "ScrollLock：" + scroll_lock, "", "", ""])
                self.assertFalse([c for row in rows[1:6] for c in row if "ScrollLock" in c])

    def test_nothing_is_no_dash(self):
        # beside the long-vowel mark a dash reads as the mark itself
        for name in hlpgen.KEYMAPS:
            cells = [c for row in hlpgen.KEYMAPS[name](self.keymap) for c in row]
            self.assertFalse([c for c in cells if c in ("－", "—")], name)

    def test_numeric(self):
        rows = self.rows("numeric")
        self.assertEqual([rows[k][0] for k in ["7", "0", ".", "+", "/"]], ["7", "0", ".", "+", "/"])
        # Lock keys type nothing: they switch their light.
        self.assertEqual(rows["NumLock"], ["（NumLock のオン／オフ）"])
        self.assertEqual(rows["ScrollLock"], ["（ScrollLock のオン／オフ）"])


@unittest.skipUnless(os.environ.get("NUMORA_HELP_FILE") and os.environ.get("NUMORA_KEYMAP"),
                     "NUMORA_HELP_FILE or NUMORA_KEYMAP not set")
class BuiltManualTest(StructureChecks, unittest.TestCase):
    def test_built_file(self):
        with open(os.environ["NUMORA_KEYMAP"]) as f:
            keymap = hlpgen.Keymap(f.read())
        with open(os.path.join(HERE, "Numora.help.txt"), encoding="utf-8") as f:
            manual = hlpgen.parse_manual(f.read(), keymap)
        with open(os.environ["NUMORA_HELP_FILE"], "rb") as f:
            data = f.read()
        help_file, topics, contexts = self.check_file(data, manual)
        self.assertGreater(help_file.system()[2], 0, "no build date")
        # The contents topic names every other topic and has no jumps (in Wine's viewer a
        # jump's hot spot lands past its text after double-byte characters); a button of the
        # button bar opens each other topic.
        contents = [t for t in topics if t.offset == contexts[
            hlpgen.context_hash(manual.contents[0])]][0]
        self.assertEqual([j for p in contents.paragraphs for j in p.jumps], [])
        text = "".join(p.text for p in contents.paragraphs)
        for topic in topics:
            self.assertIn(topic.title, text)
        macros = [data.decode("cp932") for kind, data in help_file.system()[3] if kind == 4]
        buttons = [contexts[hlpgen.context_hash(target)] for macro in macros
                   for target in re.findall(r"JumpId\(`', `(\w+)'\)", macro)]
        self.assertEqual(sorted(buttons), sorted(t.offset for t in topics if t is not contents))


if __name__ == "__main__":
    unittest.main()
