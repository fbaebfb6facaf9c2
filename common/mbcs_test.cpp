/*
 * Tests the code page 932 helpers with table-driven cases that write double-byte characters as
 * escaped bytes. HYOU and SO have a trail byte equal to a backslash, so they check that
 * FindLastBackslash skips trail bytes and that CopyBounded and AppendBounded cut only between
 * whole characters. Buffers are prefilled with '#' so that any byte written at or past the given
 * size shows.
 */
#include "mbcs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Code page 932 bytes, written out so that the test does not depend on the execution charset.
#define HYOU "\x95\x5C"  // 表: its trail byte is a backslash
#define SO "\x83\x5C"    // ソ
#define A_KANA "\x82\xA0"  // あ

TEST(Cp932Test, LeadBytesAtTheEdgesOfBothRanges) {
  struct Case {
    unsigned char byte;
    bool lead;
  } cases[] = {
      {0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},
      {0x9F, true},  {0xA0, false}, {0xDF, false}, {0xE0, true},  {0xFC, true},
      {0xFD, false}, {0xFF, false},
  };
  // The cases cover both ends of each lead range, 0x81-0x9F and 0xE0-0xFC, and the bytes just
  // outside them.
  for (const Case& c : cases) EXPECT_EQ(c.lead, IsCp932LeadByte(c.byte)) << int{c.byte};
}

TEST(Cp932Test, FindLastBackslashStepsOverDoubleByteCharacters) {
  struct Case {
    const char* text;
    long index;  // -1: none
  } cases[] = {
      {"C:\\Program Files\\Numora\\Numora.exe", 23},
      {"Numora.exe", -1},
      {"", -1},
      {"C:\\" HYOU, 2},
      {"C:\\" HYOU "\\a", 5},
      {"C:\\" SO HYOU, 2},
      {"C:\\" A_KANA "\\x", 5},
      {"\\\\", 1},
      {"C:\\a\x95", 2},  // a lead byte cut off by the terminator
      {"\xB6\\x", 1},    // half-width katakana is one byte
  };
  for (const Case& c : cases) {
    const char* found = FindLastBackslash(c.text);
    // In "C:\\" HYOU "\\a", the 0x5C at offset 4 is HYOU's trail byte and is skipped, so offset 5
    // is found.
    EXPECT_EQ(c.index, found ? found - c.text : -1) << c.text;
  }
}

TEST(Cp932Test, CopyBoundedNeverOverrunsNorSplitsACharacter) {
  struct Case {
    const char* src;
    size_t size;
    const char* copied;
  } cases[] = {
      {"C:\\", 4, "C:\\"},
      {"C:\\", 3, "C:"},
      {"C:\\", 1, ""},
      {"", 5, ""},
      {"a" HYOU "b", 5, "a" HYOU "b"},
      {"a" HYOU "b", 4, "a" HYOU},
      {"a" HYOU "b", 3, "a"},
      {"a" HYOU "b", 2, "a"},
  };
  for (const Case& c : cases) {
    char dest[8];
    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(std::strlen(c.copied), CopyBounded(dest, c.size, c.src)) << c.src << " " << c.size;
    EXPECT_STREQ(c.copied, dest) << c.src << " " << c.size;
    // Everything from dest + size on must still be '#'. With size 4 and "a" HYOU "b", copying
    // stops after HYOU at length 3 and writes its terminator at offset 3.
    EXPECT_EQ(std::string(sizeof dest - c.size, '#'), std::string(dest + c.size, sizeof dest - c.size));
  }
  char untouched = '#';
  // With size 0, not even a terminator may be written.
  EXPECT_EQ(0u, CopyBounded(&untouched, 0, "x"));
  EXPECT_EQ('#', untouched);
}

TEST(Cp932Test, AppendBoundedSaysWhenItCut) {
  struct Case {
    const char* dest;
    const char* src;
    size_t size;
    const char* result;
    int whole;
  } cases[] = {
      {"C:", "\\", 4, "C:\\", 1},
      {"C:", "\\x", 4, "C:\\", 0},
      {"a", HYOU, 4, "a" HYOU, 1},
      {"a", HYOU, 3, "a", 0},  // never half of a character
      {"", "", 1, "", 1},
  };
  for (const Case& c : cases) {
    char dest[8];
    std::memset(dest, '#', sizeof dest);
    std::memcpy(dest, c.dest, std::strlen(c.dest) + 1);
    EXPECT_EQ(c.whole, AppendBounded(dest, c.size, c.src)) << c.dest << "+" << c.src;
    EXPECT_STREQ(c.result, dest) << c.dest << "+" << c.src;
    EXPECT_EQ(std::string(sizeof dest - c.size, '#'), std::string(dest + c.size, sizeof dest - c.size));
  }
  // With no terminator within size, there is no end of text to append at, so the call returns 0
  // and writes nothing.
  char full[2] = {'a', 'b'};  // no terminator within its size
  EXPECT_EQ(0, AppendBounded(full, sizeof full, "x"));
  EXPECT_EQ('b', full[1]);
}

}  // namespace
