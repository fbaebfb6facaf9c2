#!/usr/bin/env python3
"""Writes the manual as a WinHelp 3.1 file (Numora.hlp) from its readable source.

    hlpgen.py SOURCE KEYMAP OUTPUT

SOURCE is the manual in UTF-8 (markup below); KEYMAP is the output of keymap_dump, the engine's
own key tables, from which the keypad maps of the manual are made. The file is written in the
3.1 layout without compression: one internal file system (header, files, directory B+ tree),
|SYSTEM (with the start-up macros), |FONT, |TOPIC in 4 KB blocks of plain TOPICLINK records
ended by an empty topic link, |CONTEXT (context id hashes to topic offsets), |CTXOMAP (no map
numbers), |TTLBTREE (titles by topic offset) and the keyword index |KWBTREE ("i" kind: letters
of one byte compare without case), |KWDATA, |KWMAP. Texts are code page 932. The generation
date is the source's last change: SOURCE_DATE_EPOCH if set, else the date of the last commit of
the source when it is unchanged since, else the file's own time.

Markup, one construct per line; a blank line ends a paragraph, lines of one paragraph are joined:
    @title TEXT            the help file's title (before the first topic)
    @copyright TEXT        the notice of the viewer's About box
    @contents ID           the contents topic (default: the first topic)
    @topic ID TITLE        starts a topic; ID is its context id (letters, digits, _ and .)
    @keywords A; B         keyword index entries for the current topic
    @button ID CAPTION     a button of the viewer's button bar that opens topic ID
    @types MODE [98] KEYS = NAMES | -> TEXT
                           not shown: what the sentence before says keys type, checked by
                           help/manual_test.cpp through the engine (see there)
    @keymap NAME           a keypad map from the engine's tables: grid-alphabet, alphabet,
                           grid-kana, kana, numeric
    ## TEXT               a heading
    - TEXT                 a list item
    | A | B |              a table row (the first row of a table is its header)
    [[ID]], [[ID|TEXT]]    a jump to a topic, shown as the topic's title or as TEXT
"""

import os
import re
import struct
import subprocess
import sys
import unicodedata

# ---------------------------------------------------------------------------------------------
# The internal file system and the B+ trees

FILE_MAGIC = 0x00035F3F
BTREE_MAGIC = 0x293B
SYSTEM_MAGIC = 0x036C
HELP_VERSION_MINOR = 21  # Windows 3.1 layout; with flags 0 the topic file is not compressed
TOPIC_BLOCK_SIZE = 0x1000
TOPIC_BLOCK_HEADER = 12
TOPIC_BLOCK_DATA = TOPIC_BLOCK_SIZE - TOPIC_BLOCK_HEADER
FILE_HEADER_SIZE = 9
LEAF_HEADER_SIZE = 8
INDEX_HEADER_SIZE = 6


class HelpSourceError(Exception):
    pass


def internal_file(content):
    """FILEHEADER (reserved space, used space, flags 4) and the content."""
    return struct.pack("<IIB", len(content) + FILE_HEADER_SIZE, len(content), 4) + content


class BTree:
    """A B+ tree written from (key, leaf entry) pairs in key order: full leaf pages chained both
    ways, then levels of index pages up to one root. `first_entries` gives, for each leaf, the
    number of its first entry (for |KWMAP)."""

    def __init__(self, entries, page_size, structure, flags=0x0002):
        self.page_size = page_size
        self.pages = []
        leaves = self.fill(entries, LEAF_HEADER_SIZE, structure)
        self.first_entries = []
        count = 0
        for number, leaf in enumerate(leaves):
            self.first_entries.append(count)
            count += len(leaf)
            self.pages.append(self.page(struct.pack(
                "<hhh", len(leaf), number - 1 if number else -1,
                number + 1 if number + 1 < len(leaves) else -1),
                [entry for _, entry in leaf]))
        level = [(leaf[0][0] if leaf else b"", number) for number, leaf in enumerate(leaves)]
        levels = 1
        while len(level) > 1:
            groups = self.fill([(key, key + struct.pack("<h", page)) for key, page in level],
                               INDEX_HEADER_SIZE, structure, first_free=True)
            next_level = []
            for group in groups:
                first_page = struct.unpack("<h", group[0][1][-2:])[0]
                next_level.append((group[0][0], len(self.pages)))
                self.pages.append(self.page(struct.pack("<hh", len(group) - 1, first_page),
                                            [entry for _, entry in group[1:]]))
            level = next_level
            levels += 1
        self.data = struct.pack("<HHH16shhhhhhI", BTREE_MAGIC, flags, page_size,
                                structure.encode("ascii"), 0, 0, level[0][1], -1,
                                len(self.pages), levels, count) + b"".join(self.pages)

    def fill(self, entries, header_size, structure, first_free=False):
        """Entries in groups that fit a page; an index page's first entry only names its
        leftmost child (PreviousPage), so its key costs no room."""
        groups, used = [[]], header_size
        for key, entry in entries:
            size = 0 if first_free and not groups[-1] else len(entry)
            if header_size + size > self.page_size:
                raise HelpSourceError("B+ tree %r: an entry of %d bytes does not fit a page"
                                      % (structure, len(entry)))
            if used + size > self.page_size:
                groups.append([])
                used = header_size
                size = 0 if first_free else len(entry)
            groups[-1].append((key, entry))
            used += size
        return groups

    def page(self, header, entries):
        body = b"".join(entries)
        free = self.page_size - 2 - len(header) - len(body)
        return struct.pack("<H", free) + header + body + bytes(free)


def file_system(files):
    """The whole help file from {internal name: content}; the directory goes last."""
    out = bytearray(16)
    offsets = {}
    for name, content in files.items():
        offsets[name] = len(out)
        out += internal_file(content)
    entries = [(name.encode("ascii") + b"\0",
                name.encode("ascii") + b"\0" + struct.pack("<I", offsets[name]))
               for name in sorted(files, key=lambda n: n.encode("ascii"))]
    directory_start = len(out)
    out += internal_file(BTree(entries, 0x400, "z4", flags=0x0402).data)
    struct.pack_into("<IIiI", out, 0, FILE_MAGIC, directory_start, -1, len(out))
    return bytes(out)


# Hash of a context id (characters 0-9, A-Z, a-z, _ and . only).
HASH_TABLE = bytes([
    0x00, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0x0B, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0x0C, 0xFF,
    0x0A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0D,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x0B, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
])
CONTEXT_ID = re.compile(r"[A-Za-z0-9_.]+\Z")


def context_hash(context_id):
    value = 0
    for byte in context_id.encode("ascii"):
        signed = HASH_TABLE[byte] - 256 if HASH_TABLE[byte] >= 128 else HASH_TABLE[byte]
        value = (value * 43 + signed) & 0xFFFFFFFF
    return value - (1 << 32) if value >= (1 << 31) else value


# ---------------------------------------------------------------------------------------------
# Compressed numbers of the topic records

def compressed_ushort(value):
    return bytes([value * 2]) if value < 0x80 else struct.pack("<H", value * 2 + 1)


def compressed_short(value):
    return bytes([(value + 0x40) * 2]) if -0x40 <= value < 0x40 \
        else struct.pack("<H", (value + 0x4000) * 2 + 1)


def compressed_long(value):
    """The two-byte form only: every value written here is a size within one topic block."""
    assert -0x4000 <= value < 0x4000
    return struct.pack("<H", (value + 0x4000) * 2)


# ---------------------------------------------------------------------------------------------
# The manual: topics of paragraphs of runs

class Paragraph:
    """One paragraph: a style and runs ("text", str), ("jump", id, str), ("tab",)."""

    def __init__(self, style, runs, tabs=()):
        self.style = style
        self.runs = runs
        self.tabs = list(tabs)


class Topic:
    def __init__(self, context_id, title, line):
        self.context_id = context_id
        self.title = title
        self.line = line
        self.keywords = []
        self.paragraphs = []
        self.jumps = []  # (target id, source line)


class Manual:
    def __init__(self):
        self.title = ""
        self.copyright = ""
        self.contents = None
        self.topics = []
        self.buttons = []  # (target id, caption, source line)


# Fonts: face, half points, family (1 modern, 3 swiss), bold, colour.
FONTS = {
    "body": ("ＭＳ Ｐゴシック", 20, 3, False, (0, 0, 0)),
    "title": ("ＭＳ Ｐゴシック", 28, 3, True, (0, 0, 128)),
    "heading": ("ＭＳ Ｐゴシック", 22, 3, True, (0, 0, 0)),
    "header": ("ＭＳ Ｐゴシック", 20, 3, True, (0, 0, 0)),
}
FONT_NUMBERS = {style: number for number, style in enumerate(FONTS)}
# Spacing above headings and below each kind of paragraph, in half points.
SPACING_ABOVE = {"heading": 8}
SPACING_BELOW = {"title": 12, "heading": 4, "body": 6, "item": 2, "row": 2, "header": 2}
STYLE_FONT = {"title": "title", "heading": "heading", "body": "body", "item": "body",
              "row": "body", "header": "header"}
HALF_POINTS_PER_COLUMN = 10  # one half-width character of the body font
COLUMN_GAP = 3               # half-width characters between table columns

JUMP = re.compile(r"\[\[([^\]|]*)(?:\|([^\]]*))?\]\]")


def display_width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def parse_runs(text, topic, line):
    runs = []
    position = 0
    for match in JUMP.finditer(text):
        if match.start() > position:
            runs.append(("text", text[position:match.start()]))
        target = match.group(1).strip()
        topic.jumps.append((target, line))
        runs.append(("jump", target, match.group(2)))
        position = match.end()
    if position < len(text):
        runs.append(("text", text[position:]))
    return runs


def join_lines(lines):
    text = ""
    for line in lines:
        if text and text[-1].isascii() and line[0].isascii():
            text += " "
        text += line
    return text


def table_paragraphs(rows, topic, line):
    """Rows of cells as tab-aligned paragraphs: the first row is the header."""
    columns = max(len(row) for row in rows)
    widths = [0] * columns
    for row in rows:
        for i, cell in enumerate(row):
            widths[i] = max(widths[i], display_width(JUMP.sub(lambda m: m.group(2) or "", cell)))
    stops = []
    position = 0
    for width in widths[:-1]:
        position += width + COLUMN_GAP
        stops.append(position * HALF_POINTS_PER_COLUMN)
    paragraphs = []
    for index, row in enumerate(rows):
        runs = []
        for i, cell in enumerate(row):
            if i:
                runs.append(("tab",))
            runs += parse_runs(cell, topic, line)
        paragraphs.append(Paragraph("header" if index == 0 else "row", runs, stops))
    return paragraphs


def parse_manual(text, keymap):
    manual = Manual()
    topic = None
    pending = []       # lines of the paragraph being read
    pending_rows = []  # rows of the table being read
    pending_style = "body"
    start_line = 0

    def flush():
        nonlocal pending, pending_rows
        if pending:
            topic.paragraphs.append(
                Paragraph(pending_style, parse_runs(join_lines(pending), topic, start_line)))
            pending = []
        if pending_rows:
            topic.paragraphs += table_paragraphs(pending_rows, topic, start_line)
            pending_rows = []

    def need_topic(number, what):
        if topic is None:
            raise HelpSourceError("line %d: %s before the first @topic" % (number, what))

    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line:
            if topic:
                flush()
            continue
        if line.startswith("@"):
            command, _, argument = line.partition(" ")
            argument = argument.strip()
            if command == "@title":
                manual.title = argument
            elif command == "@copyright":
                manual.copyright = argument
            elif command == "@contents":
                manual.contents = (argument, number)
            elif command == "@types":
                pass
            elif command == "@button":
                target, _, caption = argument.partition(" ")
                if not target or not caption.strip():
                    raise HelpSourceError("line %d: @button needs a topic id and a caption"
                                          % number)
                manual.buttons.append((target, caption.strip(), number))
            elif command == "@topic":
                if topic:
                    flush()
                context_id, _, title = argument.partition(" ")
                if not CONTEXT_ID.match(context_id) or not title.strip():
                    raise HelpSourceError("line %d: @topic needs an id of letters, digits, _ "
                                          "and . and a title" % number)
                if any(t.context_id.lower() == context_id.lower() for t in manual.topics):
                    raise HelpSourceError("line %d: topic %r defined twice" % (number, context_id))
                topic = Topic(context_id, title.strip(), number)
                manual.topics.append(topic)
            elif command == "@keywords":
                need_topic(number, "@keywords")
                topic.keywords += [k.strip() for k in argument.split(";") if k.strip()]
            elif command == "@keymap":
                need_topic(number, "@keymap")
                flush()
                if argument not in KEYMAPS:
                    raise HelpSourceError("line %d: unknown keymap %r" % (number, argument))
                topic.paragraphs += table_paragraphs(KEYMAPS[argument](keymap), topic, number)
            else:
                raise HelpSourceError("line %d: unknown command %s" % (number, command))
            continue
        need_topic(number, "text")
        if line.startswith("|"):
            if pending:
                flush()
            if not pending_rows:
                start_line = number
            pending_rows.append([cell.strip() for cell in line.strip("|").split("|")])
            continue
        if pending_rows:
            flush()
        if line.startswith("## "):
            flush()
            topic.paragraphs.append(Paragraph("heading", parse_runs(line[3:], topic, number)))
        elif line.startswith("- "):
            flush()
            pending_style, start_line = "item", number
            pending = ["・" + line[2:]]
        else:
            if not pending:
                pending_style, start_line = "body", number
            pending.append(line)
    if topic:
        flush()
    check_manual(manual)
    return manual


def check_manual(manual):
    if not manual.topics:
        raise HelpSourceError("the manual has no topics")
    if not manual.title:
        raise HelpSourceError("the manual has no @title")
    ids = {t.context_id for t in manual.topics}
    for topic in manual.topics:
        for target, line in topic.jumps:
            if target not in ids:
                raise HelpSourceError("line %d: jump to unknown topic %r" % (line, target))
    if len(manual.buttons) > MAX_BUTTONS:
        raise HelpSourceError("line %d: more than %d buttons" % (manual.buttons[MAX_BUTTONS][2],
                                                                MAX_BUTTONS))
    for target, caption, line in manual.buttons:
        if target not in ids:
            raise HelpSourceError("line %d: button for unknown topic %r" % (line, target))
        if any(b in MACRO_QUOTES for b in encode(caption, "line %d" % line)):
            raise HelpSourceError("line %d: a byte of %r would end the macro's quotes"
                                  % (line, caption))
    if manual.contents is None:
        manual.contents = (manual.topics[0].context_id, 0)
    elif manual.contents[0] not in ids:
        raise HelpSourceError("line %d: @contents names unknown topic %r" % (
            manual.contents[1], manual.contents[0]))


# ---------------------------------------------------------------------------------------------
# Keypad maps from the engine's tables

# Keypad positions in the engine's grid of five rows of four; None marks the holes.
POSITION_LABELS = ["NumLock", "/", "*", "-", "7", "8", "9", "+", "4", "5", "6", None,
                   "1", "2", "3", None, "0", None, ".", "ScrollLock"]
ENTER_POSITION, SCROLL_LOCK_POSITION = 15, 19
# The keypad as it looks: the engine's grid with Enter, which passes in every mode, in the hole
# where its top half sits; Scroll Lock, a key beside the keypad, gets a row of its own.
KEYPAD_LABELS = {**dict(enumerate(POSITION_LABELS)), ENTER_POSITION: "Enter",
                 SCROLL_LOCK_POSITION: None}
ENTER_TEXT = "（通常どおり）"
# A cell that has nothing; not a dash, which beside the long-vowel mark ー reads as the mark.
NONE_TEXT = "なし"
# The order in which the manual lists the keys.
LIST_ORDER = [4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 18, 0, 1, 2, 3, 7, 19]
NO_KEY = -1
SWITCH_KEY = -2
SHIFT_MARKER = 256
VK_BACK, VK_SPACE, VK_RIGHT = 0x08, 0x20, 0x27
# The keys with a role of their own in the kana mode (the kana procedure's SmallKey, VoicedKey).
SMALL_KEY, VOICED_KEY = 2, 7

# What a synthesized key types, as the user sees it (letters stand for themselves).
KEY_TEXT = {VK_BACK: "BackSpace", VK_SPACE: "空白", 0x6D: "-", 0xBC: ",", 0xBD: "-", 0xBE: "."}
# What the input method makes of a key in romaji input, where that is not a syllable.
KANA_KEY_TEXT = {0xBC: "、", 0xBE: "。", 0xBD: "ー", 0xBF: "・", 0xDB: "「", 0xDD: "」",
                 VK_SPACE: "空白（変換）", VK_RIGHT: "（文字の区切り）"}
SHIFTED_KANA_KEY_TEXT = {ord("1"): "！", 0xBF: "？"}
# The numeric mode: what each keypad key types with NumLock on.
NUMERIC_KEY_TEXT = {0x6F: "/", 0x6A: "*", 0x6D: "-", 0x6B: "+", 0x6E: ".",
                    0x90: "（NumLock のオン／オフ）", 0x91: "（ScrollLock のオン／オフ）",
                    **{0x60 + d: str(d) for d in range(10)}}

# Romaji input of the input method: syllables the kana table can type.
ROMAJI_ROWS = {"": "あいうえお", "K": "かきくけこ", "G": "がぎぐげご", "S": "さしすせそ",
               "Z": "ざじずぜぞ", "T": "たちつてと", "D": "だぢづでど", "N": "なにぬねの",
               "H": "はひふへほ", "B": "ばびぶべぼ", "P": "ぱぴぷぺぽ", "M": "まみむめも",
               "R": "らりるれろ", "X": "ぁぃぅぇぉ"}
ROMAJI = {consonant + vowel: kana for consonant, row in ROMAJI_ROWS.items()
          for vowel, kana in zip("AIUEO", row)}
ROMAJI.update({"YA": "や", "YU": "ゆ", "YO": "よ", "WA": "わ", "WO": "を", "NN": "ん",
               "XTU": "っ", "XYA": "ゃ", "XYU": "ゅ", "XYO": "ょ", "XWA": "ゎ"})


class Keymap:
    """The engine's tables as read from keymap_dump's output."""

    def __init__(self, text):
        self.tables = {}
        self.kana = {}
        for number, line in enumerate(text.splitlines(), 1):
            fields = line.split()
            try:
                values = [int(f) for f in fields[1:]]
                if fields[0] == "kana" and len(values) == 9:
                    self.kana[values[0], values[1]] = values[2:]
                elif fields[0] in ("primary", "secondary", "alphakind", "numon", "kanakind") \
                        and len(values) == 2:
                    self.tables.setdefault(fields[0], {})[values[0]] = values[1]
                else:
                    raise ValueError
            except (ValueError, IndexError):
                raise HelpSourceError("keymap line %d: not understood: %r" % (number, line))
        if not self.kana or len(self.tables) != 5:
            raise HelpSourceError("keymap: incomplete tables")

    def rows(self):
        return 1 + max(row for row, _ in self.kana)

    def cell(self, row, position):
        return self.kana.get((row, position), [NO_KEY] * 7)


def key_text(vk):
    if vk == SWITCH_KEY:
        return "何もしない"
    if vk == NO_KEY:
        return NONE_TEXT
    if ord("A") <= vk <= ord("Z"):
        return chr(vk)
    return KEY_TEXT.get(vk, "?")


def alphabet_cell(keymap, position):
    vk = keymap.tables["primary"][position]
    if keymap.tables["alphakind"][position] == 2:
        return "（次のキーの2文字目）"
    return key_text(vk)


def after_plus_text(keymap, position):
    """What a key types after plus: its second key; Scroll Lock only ends the wait."""
    if keymap.tables["primary"][position] == SWITCH_KEY:
        return "（＋の取り消し）"
    return key_text(keymap.tables["secondary"][position])


def grid(labels_and_texts):
    """Rows of the keypad as it looks: "key text" cells in five rows of four, then Scroll Lock
    on a row of its own."""
    def cell(position):
        label = KEYPAD_LABELS[position]
        if label is None:
            return ""
        text = ENTER_TEXT if position == ENTER_POSITION else labels_and_texts(position)
        return "%s：%s" % (label, text)

    rows = [["", "1列目", "2列目", "3列目", "4列目"]]
    for r in range(5):
        rows.append(["%d段目" % (r + 1)] + [cell(r * 4 + c) for c in range(4)])
    rows.append(["テンキーの外", "%s：%s" % (POSITION_LABELS[SCROLL_LOCK_POSITION],
                                       labels_and_texts(SCROLL_LOCK_POSITION)), "", "", ""])
    return rows


def grid_alphabet(keymap):
    return grid(lambda p: alphabet_cell(keymap, p))


def alphabet_table(keymap):
    rows = [["キー", "押したとき", "＋の後に押したとき"]]
    for position in LIST_ORDER:
        rows.append([POSITION_LABELS[position], alphabet_cell(keymap, position),
                     after_plus_text(keymap, position)])
    return rows


def romaji_text(keys):
    return "".join(chr(k) if ord("A") <= k <= ord("Z") else "?" for k in keys if k != NO_KEY)


def kana_text(consonant, vowel, small=False):
    """What the input method shows for a consonant key and a vowel key."""
    if consonant == SHIFT_MARKER:
        return SHIFTED_KANA_KEY_TEXT.get(vowel, "?")
    if consonant in KANA_KEY_TEXT and vowel == NO_KEY:
        return KANA_KEY_TEXT[consonant]
    romaji = romaji_text([consonant, vowel])
    if small:
        romaji = "X" + ("TU" if romaji == "TU" else romaji)
    return ROMAJI.get(romaji, "?")


def kana_forms(keymap, position):
    """The taps of one key: (base, small, voiced, semi-voiced) texts, "" where none."""
    forms = []
    for row in range(keymap.rows()):
        base, voiced, semi, small, vbase, vvoiced, vsemi = keymap.cell(row, position)
        if base == NO_KEY:
            break
        forms.append((kana_text(base, vbase), kana_text(base, vbase, True) if small else "",
                      kana_text(voiced, vvoiced) if voiced != NO_KEY else "",
                      kana_text(semi, vsemi) if semi != NO_KEY else ""))
    return forms


def kana_role(keymap, position):
    """The text of a key in the kana mode; keys that type no character get their role."""
    forms = kana_forms(keymap, position)
    if not forms or forms[0][0] == "?":
        if keymap.tables["primary"][position] == SWITCH_KEY:
            return "何もしない"
        if position == SMALL_KEY:
            return "直前の文字を小さく／戻す"
        if position == VOICED_KEY:
            return "直前の文字に濁点・半濁点"
        return NONE_TEXT
    return "→".join(form[0] for form in forms)


def grid_kana(keymap):
    return grid(lambda p: kana_role(keymap, p).split("→")[0]
                if keymap.tables["kanakind"][p] > 1 else kana_role(keymap, p))


def kana_table(keymap):
    rows = [["キー", "押すたびに", "小さい文字", "濁点・半濁点"]]
    for position in LIST_ORDER:
        forms = kana_forms(keymap, position)
        small = "".join(f[1] for f in forms)
        marks = "".join(f[2] + f[3] for f in forms)
        rows.append([POSITION_LABELS[position], kana_role(keymap, position),
                     small or NONE_TEXT, marks or NONE_TEXT])
    return rows


def numeric_table(keymap):
    rows = [["キー", "入力されるもの"]]
    for position in LIST_ORDER:
        vk = keymap.tables["numon"][position]
        rows.append([POSITION_LABELS[position], NUMERIC_KEY_TEXT.get(vk, NONE_TEXT)])
    return rows


KEYMAPS = {"grid-alphabet": grid_alphabet, "alphabet": alphabet_table,
           "grid-kana": grid_kana, "kana": kana_table, "numeric": numeric_table}


# ---------------------------------------------------------------------------------------------
# Writing the help file

def encode(text, where):
    try:
        return text.encode("cp932")
    except UnicodeEncodeError as error:
        raise HelpSourceError("%s: %r has no code page 932 form" % (where, error.object[
            error.start:error.end]))


def paragraph_record(paragraph, manual, where):
    """LinkData1 and LinkData2 of one displayable-text record (type 0x20)."""
    strings = [b""]
    commands = []

    def command(code):
        commands.append(code)
        strings.append(b"")

    titles = {t.context_id: t.title for t in manual.topics}
    command(b"\x80" + struct.pack("<H", FONT_NUMBERS[STYLE_FONT[paragraph.style]]))
    for run in paragraph.runs:
        if run[0] == "text":
            strings[-1] += encode(run[1], where)
        elif run[0] == "tab":
            command(b"\x83")
        else:
            command(b"\xE3" + struct.pack("<i", context_hash(run[1])))
            strings[-1] += encode(run[2] or titles[run[1]], where)
            command(b"\x89")
    command(b"\x82")
    command(b"\xFF")
    text = b"".join(s + b"\0" for s in strings[:-1])

    bits = 0x0004
    info = b""
    if paragraph.style in SPACING_ABOVE:
        bits |= 0x0002
        info += compressed_short(SPACING_ABOVE[paragraph.style])
    info += compressed_short(SPACING_BELOW[paragraph.style])
    if paragraph.tabs:
        bits |= 0x0200
        info += compressed_short(len(paragraph.tabs))
        info += b"".join(compressed_ushort(stop) for stop in paragraph.tabs)
    # TopicSize counts the bytes of LinkData1 that follow it and TopicLength.
    rest = b"\x00\x80\x00\x00" + struct.pack("<H", bits) + info + b"".join(commands)
    return compressed_long(len(rest)) + compressed_ushort(len(text)) + rest, text


class Record:
    def __init__(self, kind, data1, data2, topic=None):
        self.kind = kind
        self.data1 = data1
        self.data2 = data2
        self.topic = topic
        self.pos = None      # TOPICPOS
        self.block = None
        self.chars_before = 0  # text characters of earlier records in the same block

    def size(self):
        return 21 + len(self.data1) + len(self.data2)


TOPIC_HEADER_SIZE = 28


def topic_records(manual):
    """Records of every topic, header first, and the empty topic link that ends the chain; the
    headers are completed after layout."""
    records = []
    for topic in manual.topics:
        title = encode(topic.title, "topic %s" % topic.context_id)
        records.append(Record(2, bytes(TOPIC_HEADER_SIZE), title, topic))
        heading = Paragraph("title", [("text", topic.title)])
        for paragraph in [heading] + topic.paragraphs:
            records.append(Record(0x20, *paragraph_record(
                paragraph, manual, "topic %s" % topic.context_id)))
    records.append(Record(2, bytes(TOPIC_HEADER_SIZE), b""))
    return records


def lay_out(records):
    """Places the records in topic blocks, none across a block boundary."""
    block, offset, chars = 0, 0, 0
    for record in records:
        if record.size() > TOPIC_BLOCK_DATA:
            raise HelpSourceError("a paragraph of %d bytes does not fit a topic block"
                                  % record.size())
        if offset + record.size() > TOPIC_BLOCK_DATA:
            block, offset, chars = block + 1, 0, 0
        record.block, record.pos = block, TOPIC_BLOCK_HEADER + (block << 14) + offset
        record.chars_before = chars
        offset += record.size()
        if record.kind == 0x20:
            chars += len(record.data2)
    return block + 1


def topic_offset(record):
    return record.block * 0x8000 + record.chars_before


def topic_file(records):
    blocks = lay_out(records)
    headers = [r for r in records if r.kind == 2]
    closing = headers[-1]
    for number, header in enumerate(headers[:-1]):
        index = records.index(header)
        following = headers[number + 1]
        end = records.index(following)
        header.data1 = struct.pack(
            "<IiiIiii", sum(r.size() for r in records[index:end]),
            topic_offset(headers[number - 1]) if number else -1,
            topic_offset(following) if following is not closing else -1,
            number, -1, records[index + 1].pos if index + 1 < end else -1, following.pos)
    closing.data1 = struct.pack("<IiiIiii", 0, -1, -1, len(headers) - 1, -1, -1, -1)
    data = bytearray(blocks * TOPIC_BLOCK_SIZE)
    for i, record in enumerate(records):
        previous = records[i - 1].pos if i else -1
        following = records[i + 1].pos if i + 1 < len(records) else -1
        start = record.block * TOPIC_BLOCK_SIZE + record.pos - (record.block << 14)
        link = struct.pack("<IIiiIB", record.size(), len(record.data2), previous, following,
                           21 + len(record.data1), record.kind)
        data[start:start + record.size()] = link + record.data1 + record.data2
    for block in range(blocks):
        inside = [r for r in records if r.block == block]
        before = [r for r in records if r.block < block]
        last_header = [r for r in before if r.kind == 2]
        struct.pack_into("<iii", data, block * TOPIC_BLOCK_SIZE,
                         before[-1].pos if before else -1, inside[0].pos,
                         last_header[-1].pos if last_header else -1)
    return bytes(data)


def system_file(manual, contents_offset, date):
    """The header and the records of a 3.1 file: title, copyright, contents, start-up macros."""
    def record(kind, data):
        return struct.pack("<HH", kind, len(data)) + data

    body = struct.pack("<HHHIH", SYSTEM_MAGIC, HELP_VERSION_MINOR, 1, date, 0)
    body += record(1, encode(manual.title, "@title") + b"\0")
    if manual.copyright:
        body += record(2, encode(manual.copyright, "@copyright") + b"\0")
    body += record(3, struct.pack("<I", contents_offset))
    for macro in startup_macros(manual):
        body += record(4, macro + b"\0")
    return body


# Wine's viewer numbers the buttons of its bar from 500, its own three first, and takes 512 and
# on for its context menu's commands: a tenth button of the file would annotate or copy.
MAX_BUTTONS = 9
# Quote and escape bytes of the macro language; a second byte of a double-byte character must
# not be one of them either, as the viewers read macros byte by byte.
MACRO_QUOTES = b"\"'`\\"


def startup_macros(manual):
    """One CreateButton macro for each button: the viewer adds it to its button bar."""
    return [encode('CreateButton("btn_%s", "%s", "JumpId(`\', `%s\')")' % (target, caption, target),
                   "@button") for target, caption, _ in manual.buttons]


FACE_NAME_SIZE = 32


def font_file():
    faces = list(dict.fromkeys(face for face, *_ in FONTS.values()))
    face_offset = 8
    descriptor_offset = face_offset + FACE_NAME_SIZE * len(faces)
    out = struct.pack("<HHHH", len(faces), len(FONTS), face_offset, descriptor_offset)
    for face in faces:
        out += encode(face, "font").ljust(FACE_NAME_SIZE, b"\0")
    for face, half_points, family, bold, colour in FONTS.values():
        out += struct.pack("<BBBH3s3s", 1 if bold else 0, half_points, family,
                           faces.index(face), bytes(colour), b"\xff\xff\xff")
    return out


def keyword_order(encoded):
    """The order of the "i" keyword tree: single-byte letters without case, double-byte
    characters whole (their second byte may be a letter's code)."""
    out = bytearray()
    at = 0
    while at < len(encoded):
        byte = encoded[at]
        if (0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC) and at + 1 < len(encoded):
            out += encoded[at:at + 2]
            at += 2
        else:
            out.append(byte + 0x20 if 0x41 <= byte <= 0x5A else byte)
            at += 1
    return bytes(out)


def keyword_files(manual, offsets):
    """|KWBTREE (keyword, count, offset into |KWDATA), |KWDATA, |KWMAP (first keyword number
    and page of each leaf)."""
    keywords = {}
    spelling = {}
    for topic in manual.topics:
        for keyword in topic.keywords:
            encoded = encode(keyword, "keyword")
            order = keyword_order(encoded)
            if spelling.setdefault(order, keyword) != keyword:
                raise HelpSourceError("keywords %r and %r differ only in case"
                                      % (spelling[order], keyword))
            keywords.setdefault(order, (encoded, []))[1].append(offsets[topic.context_id])
    entries = []
    data = b""
    for order in sorted(keywords):
        encoded, targets = keywords[order]
        entries.append((encoded + b"\0", encoded + b"\0" + struct.pack("<HI", len(targets), len(data))))
        data += b"".join(struct.pack("<I", o) for o in targets)
    tree = BTree(entries, 0x800, "i24")
    kwmap = b"".join(struct.pack("<IH", first, page)
                     for page, first in enumerate(tree.first_entries))
    return tree.data, data, kwmap


def context_file(offsets):
    entries = sorted((context_hash(i), o) for i, o in offsets.items())
    hashes = [h for h, _ in entries]
    if len(set(hashes)) != len(hashes):
        raise HelpSourceError("two context ids have the same hash")
    return BTree([(struct.pack("<i", h), struct.pack("<iI", h, o)) for h, o in entries],
                 0x800, "L4").data


def title_file(manual, offsets):
    entries = sorted((offsets[t.context_id], encode(t.title, "topic %s" % t.context_id))
                     for t in manual.topics)
    return BTree([(struct.pack("<i", o), struct.pack("<i", o) + title + b"\0")
                  for o, title in entries], 0x800, "Lz").data


def build_help(manual, date):
    """The help file's bytes; `date` is the generation date in seconds since 1970."""
    records = topic_records(manual)
    topic = topic_file(records)
    offsets = {r.topic.context_id: topic_offset(r) for r in records if r.topic}
    kwbtree, kwdata, kwmap = keyword_files(manual, offsets)
    return file_system({
        "|SYSTEM": system_file(manual, offsets[manual.contents[0]], date),
        "|FONT": font_file(),
        "|TOPIC": topic,
        "|CONTEXT": context_file(offsets),
        "|CTXOMAP": struct.pack("<H", 0),
        "|TTLBTREE": title_file(manual, offsets),
        "|KWBTREE": kwbtree,
        "|KWDATA": kwdata,
        "|KWMAP": kwmap,
    })


def source_date(path):
    """Seconds since 1970 of the source's last change (see the module's description)."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    folder, name = os.path.split(os.path.abspath(path))
    try:
        changed = subprocess.run(["git", "status", "--porcelain", "--", name], cwd=folder,
                                 capture_output=True, text=True, check=True).stdout.strip()
        committed = subprocess.run(["git", "log", "-1", "--format=%ct", "--", name], cwd=folder,
                                   capture_output=True, text=True, check=True).stdout.strip()
        if committed and not changed:
            return int(committed)
    except (OSError, subprocess.CalledProcessError):
        pass
    return int(os.stat(path).st_mtime)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: hlpgen.py SOURCE KEYMAP OUTPUT\n")
        return 2
    try:
        with open(argv[2], encoding="ascii") as f:
            keymap = Keymap(f.read())
        with open(argv[1], encoding="utf-8") as f:
            manual = parse_manual(f.read(), keymap)
        data = build_help(manual, source_date(argv[1]))
    except HelpSourceError as error:
        sys.stderr.write("%s: error: %s\n" % (argv[1], error))
        return 1
    with open(argv[3], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
