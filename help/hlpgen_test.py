"""Tests of the help file generator: the written file is read back with a reader of its own (the
file system, the B+ trees, the walk of the topic records) and checked where a fault would hide.

NUMORA_KEYMAP (the engine's tables from keymap_dump) and NUMORA_HELP_FILE (the built Numora.hlp)
add the checks of the real manual; CTest sets both.
"""

import contextlib
import io
import os
import struct
import tempfile
import unittest

import hlpgen

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------------------------------------
# A reader of the written format

def directory(data):
    """[(name, offset)] of the internal directory, in stored order."""
    magic, start, free, size = struct.unpack_from("<IIiI", data, 0)
    assert magic == hlpgen.FILE_MAGIC and free == -1 and size == len(data), "file header"
    return [(key.decode("ascii"), struct.unpack("<I", value)[0])
            for key, value in btree_leaf_entries(internal_at(data, start), string_key, 4)]


def internal_at(data, offset):
    reserved, used, flags = struct.unpack_from("<IIB", data, offset)
    assert reserved == used + 9 and offset + reserved <= len(data), "file header at %d" % offset
    return data[offset + 9:offset + 9 + used]


def internal(data, name):
    return internal_at(data, dict(directory(data))[name])


def string_key(page, at):
    end = page.index(b"\0", at)
    return page[at:end], end + 1


def long_key(page, at):
    return page[at:at + 4], at + 4


def btree_leaf_entries(tree, key_reader, value_size):
    """(key, value bytes) of a B+ tree of one level, following the leaf chain."""
    magic, flags, page_size = struct.unpack_from("<HHH", tree, 0)
    root, minus_one, pages, levels, count = struct.unpack_from("<hhhhI", tree, 26)
    assert magic == hlpgen.BTREE_MAGIC and minus_one == -1 and levels == 1, "B+ tree header"
    entries = []
    page_number = root
    while page_number != -1:
        page = tree[38 + page_number * page_size:38 + (page_number + 1) * page_size]
        _, n, _, page_number = struct.unpack_from("<Hhhh", page, 0)
        at = 8
        for _ in range(n):
            key, at = key_reader(page, at)
            entries.append((key, page[at:at + value_size]))
            at += value_size
    assert len(entries) == count, "B+ tree entry count"
    return entries


def read_compressed(data, at, one, two):
    """A compressed unsigned number: `one` bytes when even, `two` when odd."""
    size = two if data[at] & 1 else one
    return int.from_bytes(data[at:at + size], "little") // 2, at + size


def paragraph_jumps(data1):
    """Checks the formatting of a text record and returns (text length, [jump hashes]) ."""
    _, at = read_compressed(data1, 0, 2, 4)
    length, at = read_compressed(data1, at, 1, 2)
    at += 4
    bits = struct.unpack_from("<H", data1, at)[0]
    at += 2
    for bit in (0x0002, 0x0004):
        if bits & bit:
            at += 2 if data1[at] & 1 else 1
    if bits & 0x0200:
        count = (data1[at] - 0x80) // 2
        at += 1
        for _ in range(count):
            _, at = read_compressed(data1, at, 1, 2)
    jumps, commands = [], 0
    sizes = {0x80: 3, 0x81: 1, 0x82: 1, 0x83: 1, 0x89: 1, 0xE3: 5}
    while data1[at] != 0xFF:
        if data1[at] == 0xE3:
            jumps.append(struct.unpack_from("<i", data1, at + 1)[0])
        at += sizes[data1[at]]
        commands += 1
    assert at == len(data1) - 1, "formatting ends at the record's end"
    return length, jumps, commands + 1


def walk_topics(topic):
    """Follows the TOPICLINK chain; returns [(topic offset, title, [jump hashes])]."""
    assert len(topic) % hlpgen.TOPIC_BLOCK_SIZE == 0, "whole topic blocks"
    topics = []
    ref, previous, block_seen, chars = 12, -1, -1, 0
    while ref != -1:
        block, offset = (ref - 12) >> 14, (ref - 12) & 0x3FFF
        assert block < len(topic) // hlpgen.TOPIC_BLOCK_SIZE, "TOPICPOS %#x past the end" % ref
        start = block * hlpgen.TOPIC_BLOCK_SIZE + 12 + offset
        size, len2, prev, following, len1, kind = struct.unpack_from("<IIiiIB", topic, start)
        assert offset + size <= hlpgen.TOPIC_BLOCK_DATA, "record across a block boundary"
        assert prev == previous, "PrevBlock of %#x" % ref
        if block != block_seen:
            first_link = struct.unpack_from("<i", topic, block * hlpgen.TOPIC_BLOCK_SIZE + 4)[0]
            assert first_link == ref, "FirstTopicLink of block %d" % block
            block_seen, chars = block, 0
        data1 = topic[start + 21:start + len1]
        data2 = topic[start + len1:start + size]
        assert len(data2) == len2
        if kind == 2:
            topics.append((block * 0x8000 + chars, data2.decode("cp932"), []))
        else:
            assert kind == 0x20, "record type %#x" % kind
            length, jumps, commands = paragraph_jumps(data1)
            assert length == len(data2) and data2.count(b"\0") == commands, "one string per command"
            topics[-1][2].extend(jumps)
            chars += length
        previous, ref = ref, following
    return topics


def contents_offset(system):
    magic, minor, major = struct.unpack_from("<HHH", system, 0)
    assert (magic, minor, major) == (hlpgen.SYSTEM_MAGIC, 21, 1)
    at = 12
    while at < len(system):
        kind, size = struct.unpack_from("<HH", system, at)
        if kind == 3:
            return struct.unpack_from("<I", system, at + 4)[0]
        at += 4 + size
    raise AssertionError("no contents record")


def context_table(data):
    return {struct.unpack("<i", key)[0]: struct.unpack("<I", value)[0]
            for key, value in btree_leaf_entries(internal(data, "|CONTEXT"), long_key, 4)}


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


def build(source, keymap=None):
    return hlpgen.build_help(hlpgen.parse_manual(source, keymap or fixture_keymap()))


class StructureChecks:
    """Checks of a written file that hold for every manual."""

    def check_file(self, data, manual):
        names = [name for name, _ in directory(data)]
        self.assertEqual(names, sorted(names, key=lambda n: n.encode("ascii")))
        self.assertEqual(set(names), {"|CONTEXT", "|FONT", "|KWBTREE", "|KWDATA", "|KWMAP",
                                      "|SYSTEM", "|TOPIC"})
        topics = walk_topics(internal(data, "|TOPIC"))
        self.assertEqual([title for _, title, _ in topics], [t.title for t in manual.topics])
        offsets = {offset for offset, _, _ in topics}
        contexts = context_table(data)
        # Every context id leads to the header of its own topic.
        by_offset = {offset: title for offset, title, _ in topics}
        for topic in manual.topics:
            self.assertEqual(by_offset[contexts[hlpgen.context_hash(topic.context_id)]],
                             topic.title)
        self.assertIn(contents_offset(internal(data, "|SYSTEM")), offsets)
        for _, title, jumps in topics:
            for jump in jumps:
                self.assertIn(jump, contexts, "a jump of %s has no target" % title)
        keywords = btree_leaf_entries(internal(data, "|KWBTREE"), string_key, 6)
        self.assertEqual([k.lower() for k, _ in keywords], sorted(k.lower() for k, _ in keywords))
        kwdata = internal(data, "|KWDATA")
        for _, value in keywords:
            count, at = struct.unpack("<HI", value)
            for i in range(count):
                self.assertIn(struct.unpack_from("<I", kwdata, at + 4 * i)[0], offsets)
        return topics, contexts


class WrittenFileTest(StructureChecks, unittest.TestCase):
    def test_fixture_file(self):
        manual = hlpgen.parse_manual(FIXTURE, fixture_keymap())
        topics, contexts = self.check_file(hlpgen.build_help(manual), manual)
        jumps = topics[0][2]
        self.assertEqual(jumps, [hlpgen.context_hash("second"), hlpgen.context_hash("third")])
        self.assertEqual(contexts[jumps[1]], topics[2][0])

    def test_many_blocks(self):
        paragraphs = "\n\n".join("段落%d：[[p%d]]へ。%s" % (i, (i + 1) % 40, "あ" * 60)
                                 for i in range(40))
        source = "@title 長い手引き\n" + "".join(
            "@topic p%d 話題%d\n%s\n" % (i, i, paragraphs) for i in range(40))
        manual = hlpgen.parse_manual(source, fixture_keymap())
        data = hlpgen.build_help(manual)
        self.assertGreater(len(internal(data, "|TOPIC")) // hlpgen.TOPIC_BLOCK_SIZE, 10)
        topics, _ = self.check_file(data, manual)
        self.assertGreater(len({offset >> 15 for offset, _, _ in topics}), 5,
                           "topics in many blocks")

    def test_directory_in_byte_order(self):
        # Upper case sorts before lower case, as the viewer compares with strcmp.
        files = {"|b": b"1", "|SYSTEM": b"22", "|Phrases": b"333", "|A": b""}
        data = hlpgen.file_system(files)
        self.assertEqual([name for name, _ in directory(data)],
                         ["|A", "|Phrases", "|SYSTEM", "|b"])
        for name, content in files.items():
            self.assertEqual(internal(data, name), content)

    def test_context_hash(self):
        # Values of the documented hash: a letter counts 17 + its place, case ignored.
        self.assertEqual(hlpgen.context_hash("a"), 17)
        self.assertEqual(hlpgen.context_hash("A"), 17)
        self.assertEqual(hlpgen.context_hash("ab"), 17 * 43 + 18)
        self.assertEqual(hlpgen.context_hash("0._"), (10 * 43 + 12) * 43 + 13)
        self.assertEqual(hlpgen.context_hash("zzzzzzzz"),
                         struct.unpack("<i", struct.pack("<I", sum(
                             42 * 43 ** i for i in range(8)) & 0xFFFFFFFF))[0])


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
                              ("+", ["（次のキーの2文字目）", "－"])]:
            self.assertEqual(rows[key], expected, key)

    def test_kana(self):
        rows = self.rows("kana")
        for key, expected in [
                ("7", ["あ→い→う→え→お", "ぁぃぅぇぉ", "－"]),
                ("8", ["か→き→く→け→こ", "－", "がぎぐげご"]),
                ("4", ["た→ち→つ→て→と", "っ", "だぢづでど"]),
                ("6", ["は→ひ→ふ→へ→ほ", "－", "ばぱびぴぶぷべぺぼぽ"]),
                ("2", ["や→ゆ→よ", "ゃゅょ", "－"]),
                ("0", ["わ→を→ん", "ゎ", "－"]),
                ("/", ["ー→・→！→？→「→」", "－", "－"]),
                ("NumLock", ["、→。", "－", "－"]),
                ("-", ["→（確定して右へ）", "－", "－"])]:
            self.assertEqual(rows[key], expected, key)

    def test_numeric(self):
        rows = self.rows("numeric")
        self.assertEqual([rows[k][0] for k in ["7", "0", ".", "+", "/"]], ["7", "0", ".", "+", "/"])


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
        topics, contexts = self.check_file(data, manual)
        # The contents topic jumps to every other topic.
        contents = contexts[hlpgen.context_hash(manual.contents[0])]
        jumps = [jumps for offset, _, jumps in topics if offset == contents][0]
        self.assertEqual({contexts[j] for j in jumps},
                         {offset for offset, _, _ in topics if offset != contents})


if __name__ == "__main__":
    unittest.main()
