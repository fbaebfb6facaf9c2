"""A reader of WinHelp 3.1 files (uncompressed topic blocks, no phrase compression), written from
the public description of the format (helpfile.txt of the help decompiler) and kept apart from
the manual's writer, so that the tests of Numora.hlp check the file against the format rather
than against the writer's own understanding of it.

HelpFile(data) reads the internal file system; its members read the internal files on demand.
Every departure from the described layout raises FormatError.
"""

import struct


class FormatError(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise FormatError(message)


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def s16(data, at):
    return struct.unpack_from("<h", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def s32(data, at):
    return struct.unpack_from("<i", data, at)[0]


def stringz(data, at):
    end = data.index(b"\0", at)
    return data[at:end], end + 1


# ---------------------------------------------------------------------------------------------
# Compressed numbers of LinkData1: the low bit of the first byte tells the short or long form.

def compressed_unsigned_short(data, at):
    if data[at] & 1:
        return u16(data, at) >> 1, at + 2
    return data[at] >> 1, at + 1


def compressed_signed_short(data, at):
    if data[at] & 1:
        return (u16(data, at) >> 1) - 0x4000, at + 2
    return (data[at] >> 1) - 0x40, at + 1


def compressed_signed_long(data, at):
    if data[at] & 1:
        return (u32(data, at) >> 1) - 67108864, at + 4
    return (u16(data, at) >> 1) - 0x4000, at + 2


# ---------------------------------------------------------------------------------------------
# B+ trees

class BTree:
    """A B+ tree: header, index pages and the doubly linked chain of leaf pages."""

    HEADER = 38

    def __init__(self, data, name):
        self.name = name
        expect(len(data) >= self.HEADER, "%s: shorter than a B+ tree header" % name)
        (magic, self.flags, self.page_size, structure, zero, self.splits, self.root, minus_one,
         self.pages, self.levels, self.count) = struct.unpack_from("<HHH16shhhhhhi", data, 0)
        expect(magic == 0x293B, "%s: B+ tree magic %#x" % (name, magic))
        expect(self.flags & 0x0002, "%s: flag 0x0002 clear" % name)
        expect(zero == 0 and minus_one == -1, "%s: fixed header fields" % name)
        expect(len(data) == self.HEADER + self.pages * self.page_size,
               "%s: %d bytes for %d pages of %d" % (name, len(data), self.pages, self.page_size))
        expect(0 <= self.root < self.pages and self.levels >= 1, "%s: root or levels" % name)
        self.structure = structure.rstrip(b"\0").decode("ascii")
        self.data = data

    def page(self, number):
        expect(0 <= number < self.pages, "%s: page %d out of range" % (self.name, number))
        start = self.HEADER + number * self.page_size
        return self.data[start:start + self.page_size]

    def index_entries(self, number, read_key):
        """(previous page, [(key, page)]) of an index page."""
        page = self.page(number)
        unused, count, previous = struct.unpack_from("<Hhh", page, 0)
        at, entries = 6, []
        for _ in range(count):
            key, at = read_key(page, at)
            entries.append((key, s16(page, at)))
            at += 2
        expect(at + unused <= self.page_size, "%s: index page %d overfull" % (self.name, number))
        return previous, entries

    def leaf_entries(self, number, read_entry):
        """(previous leaf, next leaf, [entry]) of a leaf page."""
        page = self.page(number)
        unused, count, previous, following = struct.unpack_from("<Hhhh", page, 0)
        at, entries = 8, []
        for _ in range(count):
            entry, at = read_entry(page, at)
            entries.append(entry)
        expect(at + unused == self.page_size,
               "%s: leaf page %d: %d bytes used, %d said unused" % (self.name, number, at, unused))
        return previous, following, entries

    def first_leaf(self, read_key):
        number = self.root
        for _ in range(self.levels - 1):
            number, _ = self.index_entries(number, read_key)
        return number

    def entries(self, read_key, read_entry):
        """Every entry in order, following the leaf chain from the first leaf."""
        out, previous, number, seen = [], -1, self.first_leaf(read_key), set()
        while number != -1:
            expect(number not in seen, "%s: leaf chain loops" % self.name)
            seen.add(number)
            back, number_next, entries = self.leaf_entries(number, read_entry)
            expect(back == previous, "%s: leaf %d links back to %d" % (self.name, number, back))
            out += entries
            previous, number = number, number_next
        expect(len(out) == self.count, "%s: %d entries, header says %d"
               % (self.name, len(out), self.count))
        return out

    def lookup(self, key, read_key, read_entry, compare):
        """The viewer's ordered search: down the index pages, then along one leaf until an entry
        is not less than the key. Returns the entry whose key compares equal, or None."""
        number = self.root
        for _ in range(self.levels - 1):
            previous, entries = self.index_entries(number, read_key)
            number = previous
            for entry_key, page in entries:
                if compare(entry_key, key) > 0:
                    break
                number = page
        _, _, entries = self.leaf_entries(number, read_entry)
        for entry in entries:
            order = compare(entry[0], key)
            if order == 0:
                return entry
            if order > 0:
                return None
        return None


def string_key(page, at):
    return stringz(page, at)


def long_key(page, at):
    return s32(page, at), at + 4


def compare_plain(a, b):
    """The order of a tree whose keys compare as they are: names bytewise, numbers signed."""
    return (a > b) - (a < b)


# ---------------------------------------------------------------------------------------------
# Keyword comparison of an "i" tree: case-insensitive for single-byte letters; double-byte
# characters of code page 932 compare as their two bytes.

def is_lead_byte(byte):
    return 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC


def characters(text):
    out, at = [], 0
    while at < len(text):
        width = 2 if is_lead_byte(text[at]) and at + 1 < len(text) else 1
        out.append(text[at:at + width])
        at += width
    return out


def fold(character):
    if len(character) == 1 and 0x41 <= character[0] <= 0x5A:
        return bytes([character[0] + 0x20])
    return character


def compare_keywords(a, b):
    fa = [fold(c) for c in characters(a)]
    fb = [fold(c) for c in characters(b)]
    return (fa > fb) - (fa < fb)


# ---------------------------------------------------------------------------------------------
# Topics

TOPIC_BLOCK = 0x1000
BLOCK_HEADER = 12
BLOCK_DATA = TOPIC_BLOCK - BLOCK_HEADER


class Paragraph:
    """A displayable text record: its text (strings joined, tabs as "\\t"), its jump hashes and
    the TopicSize and TopicLength fields with what they should say."""

    def __init__(self):
        self.text = ""
        self.jumps = []
        self.topic_size = None
        self.rest_of_data1 = None


class Topic:
    def __init__(self, offset, position, title, header):
        self.offset = offset        # TOPICOFFSET of its header
        self.position = position    # TOPICPOS of its header
        self.title = title
        self.header = header        # BlockSize, BrowseBck, BrowseFor, TopicNum, NonScroll,
        self.paragraphs = []        # Scroll, NextTopic
        self.macros = []


# Formatting commands of LinkData1 and the size of their arguments.
FIXED_ARGUMENTS = {0x80: 2, 0x81: 0, 0x82: 0, 0x83: 0, 0x89: 0, 0x8B: 0, 0x8C: 0, 0x20: 4,
                   0x21: 2, 0xE0: 4, 0xE1: 4, 0xE2: 4, 0xE3: 4, 0xE6: 4, 0xE7: 4}


def read_paragraph(data1, data2, encoding):
    """Parses LinkData1 of a type 0x20 record against its LinkData2."""
    paragraph = Paragraph()
    paragraph.topic_size, at = compressed_signed_long(data1, 0)
    length, at = compressed_unsigned_short(data1, at)
    paragraph.rest_of_data1 = len(data1) - at
    expect(length == len(data2), "TopicLength %d, LinkData2 has %d" % (length, len(data2)))
    at += 4  # unknown byte, biased byte, id
    bits = u16(data1, at)
    at += 2
    if bits & 0x0001:
        _, at = compressed_signed_long(data1, at)
    for bit in (0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040):
        if bits & bit:
            _, at = compressed_signed_short(data1, at)
    if bits & 0x0100:
        at += 3
    if bits & 0x0200:
        stops, at = compressed_signed_short(data1, at)
        for _ in range(stops):
            stop, at = compressed_unsigned_short(data1, at)
            if stop & 0x4000:
                _, at = compressed_unsigned_short(data1, at)
    strings = data2.split(b"\0")
    expect(strings[-1] == b"", "LinkData2 does not end in NUL")
    texts, string_index = [], 0
    while True:
        expect(string_index < len(strings) - 1, "more formatting commands than strings")
        texts.append(strings[string_index].decode(encoding))
        string_index += 1
        expect(at < len(data1), "formatting runs past LinkData1")
        command = data1[at]
        at += 1
        if command == 0xFF:
            break
        if command == 0x83:
            texts.append("\t")
        elif command == 0x81:
            texts.append("\n")
        elif command in (0xE3, 0xE1, 0xE7):
            paragraph.jumps.append(s32(data1, at))
        elif command in (0xC8, 0xCC):
            at += u16(data1, at) - 1
            continue
        expect(command in FIXED_ARGUMENTS, "formatting command %#x" % command)
        at += FIXED_ARGUMENTS[command]
    expect(at == len(data1), "LinkData1 has %d bytes after the end command" % (len(data1) - at))
    expect(string_index == len(strings) - 1, "strings left after the end command")
    paragraph.text = "".join(texts)
    return paragraph


class TopicFile:
    """|TOPIC walked as the description says: from TOPICPOS 12 along NextBlock; the last
    TOPICLINK (NextBlock -1) holds no usable data and is only checked for being a link."""

    def __init__(self, data, encoding):
        self.data = data
        self.blocks = (len(data) + TOPIC_BLOCK - 1) // TOPIC_BLOCK
        self.topics = []
        self.links = []          # (TOPICPOS, record type) of every link, the last included
        self.topic_sizes = []    # (TopicSize, bytes after TopicSize and TopicLength)
        self.walk(encoding)

    def block_header(self, block):
        return struct.unpack_from("<iii", self.data, block * TOPIC_BLOCK)

    def walk(self, encoding):
        position, previous = 12, -1
        characters_in_block, current_block, last_header = 0, -1, -1
        while True:
            offset = (position - BLOCK_HEADER) % 0x4000
            block = (position - BLOCK_HEADER) // 0x4000
            expect(position >= BLOCK_HEADER and block < self.blocks and offset < BLOCK_DATA,
                   "TOPICPOS %#x outside the topic blocks" % position)
            if block != current_block:
                expect(block > current_block, "links go backwards at %#x" % position)
                last_link, first_link, header_link = self.block_header(block)
                expect(first_link == position, "FirstTopicLink of block %d is %#x, not %#x"
                       % (block, first_link, position))
                expect(last_link == previous, "LastTopicLink of block %d" % block)
                expect(header_link == last_header or (last_header == -1 and header_link == 0),
                       "LastTopicHeader of block %d" % block)
                current_block, characters_in_block = block, 0
            start = block * TOPIC_BLOCK + BLOCK_HEADER + offset
            expect(start + 21 <= len(self.data), "TOPICLINK past the end")
            size, length2, back, following, length1, kind = struct.unpack_from(
                "<iiiiiB", self.data, start)
            expect(offset + size <= BLOCK_DATA,
                   "TOPICLINK at %#x crosses its block (not read here)" % position)
            expect(back == previous, "PrevBlock of %#x is %#x, not %#x" % (position, back, previous))
            expect(21 <= length1 <= size and length2 == size - length1,
                   "TOPICLINK sizes at %#x" % position)
            self.links.append((position, kind))
            data1 = self.data[start + 21:start + length1]
            data2 = self.data[start + length1:start + size]
            if following == -1 or following == 0:
                expect(kind == 2 and length2 == 0, "the closing TOPICLINK is not an empty topic "
                       "header")
                self.closing = position
                return
            topic_offset = block * 0x8000 + characters_in_block
            if kind == 2:
                expect(len(data1) == 28, "topic header of %d bytes" % len(data1))
                names = data2.split(b"\0")
                topic = Topic(topic_offset, position, names[0].decode(encoding),
                              struct.unpack("<iiiiiii", data1))
                topic.macros = [m.decode(encoding) for m in names[1:]]
                self.topics.append(topic)
                last_header = position
            elif kind == 0x20:
                expect(self.topics, "text before the first topic header")
                paragraph = read_paragraph(data1, data2, encoding)
                self.topics[-1].paragraphs.append(paragraph)
                self.topic_sizes.append((paragraph.topic_size, paragraph.rest_of_data1))
                characters_in_block += len(data2)
            else:
                raise FormatError("record type %#x at %#x" % (kind, position))
            previous, position = position, following


# ---------------------------------------------------------------------------------------------
# The file

class HelpFile:
    def __init__(self, data, encoding="cp932"):
        expect(len(data) >= 16, "shorter than the file header")
        magic, directory_start, free, size = struct.unpack_from("<IIiI", data, 0)
        expect(magic == 0x00035F3F, "file magic %#x" % magic)
        expect(size == len(data), "EntireFileSize %d, file has %d" % (size, len(data)))
        self.data = data
        self.encoding = encoding
        self.directory_tree = BTree(self.internal_at(directory_start), "directory")
        expect(self.directory_tree.flags & 0x0400, "directory flag 0x0400 clear")
        self.directory = {name.decode("ascii"): u32(value, 0) for name, value in
                          self.directory_tree.entries(string_key, self.directory_entry)}

    @staticmethod
    def directory_entry(page, at):
        name, at = stringz(page, at)
        return (name, page[at:at + 4]), at + 4

    def internal_at(self, offset):
        expect(offset + 9 <= len(self.data), "FILEHEADER at %d past the end" % offset)
        reserved, used, _ = struct.unpack_from("<IIB", self.data, offset)
        expect(used + 9 <= reserved and offset + reserved <= len(self.data),
               "FILEHEADER at %d: reserved %d, used %d" % (offset, reserved, used))
        return self.data[offset + 9:offset + 9 + used]

    def internal(self, name):
        expect(name in self.directory, "no internal file %s" % name)
        return self.internal_at(self.directory[name])

    def find_internal(self, name):
        """The directory searched as the viewer does, by an ordered lookup."""
        entry = self.directory_tree.lookup(name.encode("ascii"), string_key, self.directory_entry,
                                           compare_plain)
        return None if entry is None else u32(entry[1], 0)

    # -- |SYSTEM ---------------------------------------------------------------------------
    def system(self):
        """(minor version, flags, generation date, [(record type, data)])."""
        data = self.internal("|SYSTEM")
        magic, minor, major, date, flags = struct.unpack_from("<HHHiH", data, 0)
        expect(magic == 0x036C and major == 1, "SYSTEMHEADER")
        records, at = [], 12
        while at < len(data):
            expect(at + 4 <= len(data), "SYSTEMREC header past the end")
            kind, size = struct.unpack_from("<HH", data, at)
            expect(at + 4 + size <= len(data), "SYSTEMREC %d past the end" % kind)
            records.append((kind, data[at + 4:at + 4 + size]))
            at += 4 + size
        return minor, flags, date, records

    # -- |TOPIC ----------------------------------------------------------------------------
    def topic_file(self):
        minor, flags, _, _ = self.system()
        expect(minor > 16 and flags == 0, "only uncompressed 4 KB topic blocks are read here")
        return TopicFile(self.internal("|TOPIC"), self.encoding)

    # -- B+ tree files ---------------------------------------------------------------------
    def tree(self, name):
        return BTree(self.internal(name), name)

    @staticmethod
    def context_entry(page, at):
        return (s32(page, at), s32(page, at + 4)), at + 8

    def context(self):
        return dict(self.tree("|CONTEXT").entries(long_key, self.context_entry))

    def find_context(self, hash_value):
        """The viewer's ordered lookup of a context id's hash; its topic offset or None."""
        entry = self.tree("|CONTEXT").lookup(hash_value, long_key, self.context_entry,
                                             compare_plain)
        return None if entry is None else entry[1]

    def titles(self):
        """[(TOPICOFFSET, title)] of |TTLBTREE in stored order."""
        def entry(page, at):
            title, end = stringz(page, at + 4)
            return (s32(page, at), title.decode(self.encoding)), end
        return self.tree("|TTLBTREE").entries(long_key, entry)

    @staticmethod
    def keyword_entry(page, at):
        keyword, at = stringz(page, at)
        count, data_offset = struct.unpack_from("<hi", page, at)
        return (keyword, count, data_offset), at + 6

    def keywords(self):
        """[(keyword bytes, [TOPICOFFSET])] of |KWBTREE and |KWDATA in stored order."""
        data = self.internal("|KWDATA")
        out = []
        for keyword, count, at in self.tree("|KWBTREE").entries(string_key, self.keyword_entry):
            expect(at + 4 * count <= len(data), "keyword data past |KWDATA")
            out.append((keyword, [s32(data, at + 4 * i) for i in range(count)]))
        return out

    def find_keyword(self, keyword):
        """The viewer's ordered lookup of a keyword (bytes); its topic offsets or None."""
        entry = self.tree("|KWBTREE").lookup(keyword, string_key, self.keyword_entry,
                                             compare_keywords)
        if entry is None:
            return None
        data = self.internal("|KWDATA")
        return [s32(data, entry[2] + 4 * i) for i in range(entry[1])]

    def keyword_map(self):
        """[(number of the first keyword on a leaf page, page)] of |KWMAP."""
        data = self.internal("|KWMAP")
        expect(len(data) % 6 == 0, "|KWMAP of %d bytes" % len(data))
        return [struct.unpack_from("<iH", data, at) for at in range(0, len(data), 6)]

    def context_map(self):
        data = self.internal("|CTXOMAP")
        count = u16(data, 0)
        expect(len(data) == 2 + 8 * count, "|CTXOMAP of %d bytes for %d entries"
               % (len(data), count))
        return [struct.unpack_from("<ii", data, 2 + 8 * i) for i in range(count)]
