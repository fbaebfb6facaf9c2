/*
 * Checks the compile-time KanaTable and KanaKinds against fixed expectations: cycle lengths, empty
 * cells past each cycle, the pairing of consonant and vowel cells, and a set of cells compared
 * field by field. The helpers read a position's consonant cell at [row][pos] and its vowel cell at
 * [row][pos + KeypadPositions], and CycleLength bounds most of the loops.
 */
#include <gtest/gtest.h>

#include <string>

#include "keytables.h"

namespace {

// Mirrors the table's no-key value, -1, so expectations read as the table itself is written.
constexpr int None = -1;

const KanaCell& Consonant(int row, int pos) { return KanaTable[row][pos]; }
const KanaCell& Vowel(int row, int pos) { return KanaTable[row][pos + KeypadPositions]; }

// Counts the leading rows whose consonant base is set, stopping at the first unset one or at
// KanaRows; position 1 gives 6, positions 11 and 19 give 0.
int CycleLength(int pos) {
  int n = 0;
  while (n < KanaRows && Consonant(n, pos).base != None) ++n;
  return n;
}

bool IsEmpty(const KanaCell& cell) {
  return cell.base == None && cell.voiced == None && cell.semiVoiced == None && cell.small == 0;
}

TEST(KanaTable, CycleLengthsAndKinds) {
  // Lengths and kinds are pinned separately because they differ, for example at position 1 (6
  // taps, kind 3) and at position 19 (no cycle, kind 1).
  const int lengths[KeypadPositions] = {2, 6, 1, 1, 5, 5, 5, 1, 5, 5, 5, 0, 5, 3, 5, 0, 3, 0, 1, 0};
  const uint8_t kinds[KeypadPositions] = {2, 3, 1, 1, 5, 5, 5, 1, 5, 5,
                                          5, 1, 5, 3, 5, 0, 3, 0, 1, 1};
  for (int pos = 0; pos < KeypadPositions; ++pos) {
    EXPECT_EQ(CycleLength(pos), lengths[pos]) << "position " << pos;
    EXPECT_EQ(KanaKinds[pos], kinds[pos]) << "position " << pos;
  }
}

TEST(KanaTable, CellsOutsideTheCyclesAreEmptyAndRowSixEndsEveryCycle) {
  for (int pos = 0; pos < KeypadPositions; ++pos) {
    for (int row = CycleLength(pos); row < KanaRows; ++row) {
      EXPECT_TRUE(IsEmpty(Consonant(row, pos))) << "row " << row << " position " << pos;
      EXPECT_TRUE(IsEmpty(Vowel(row, pos))) << "row " << row << " position " << pos;
    }
  }
  // Row 6 is checked across all 40 cells, vowel cells included, since the longest cycle (position
  // 1) stops at six rows.
  for (int cell = 0; cell < 2 * KeypadPositions; ++cell) EXPECT_EQ(KanaTable[6][cell].base, None);
}

TEST(KanaTable, VowelCellsNeverCarryTheSmallMark) {
  for (int row = 0; row < KanaRows; ++row)
    for (int pos = 0; pos < KeypadPositions; ++pos) EXPECT_EQ(Vowel(row, pos).small, 0);
}

// Every kana of every cycle, as a Japanese input method shows it, is checked through the engine
// (kana_test.cpp). A vowel cell has a form exactly when its consonant cell has it.
TEST(KanaTable, VowelCellsHaveTheFormsOfTheirConsonantCells) {
  for (int pos = 0; pos < KeypadPositions; ++pos) {
    for (int r = 0; r < CycleLength(pos); ++r) {
      // Symbol entries have an empty vowel cell and are skipped; position 10 row 4, for example,
      // pairs H/B/P with O/O/O.
      if (Vowel(r, pos).base == None) continue;
      EXPECT_EQ(Vowel(r, pos).voiced == None, Consonant(r, pos).voiced == None) << pos << " " << r;
      EXPECT_EQ(Vowel(r, pos).semiVoiced == None, Consonant(r, pos).semiVoiced == None)
          << pos << " " << r;
    }
  }
}

TEST(KanaTable, SymbolEntriesHaveNoOtherForms) {
  for (int pos : {0, 1, 2, 3, 7, 18}) {
    for (int r = 0; r < CycleLength(pos); ++r) {
      EXPECT_EQ(Consonant(r, pos).voiced, None);
      EXPECT_EQ(Consonant(r, pos).semiVoiced, None);
      EXPECT_EQ(Consonant(r, pos).small, 0);
      EXPECT_EQ(Vowel(r, pos).voiced, None);
    }
  }
}

struct VerbatimCell {
  int row, cell;
  KanaCell expected;
};

TEST(KanaTable, CellsVerbatim) {
  // A cell index of 20 or more is the vowel cell of position index minus 20: {2, 21} is the second
  // key of ！, and {2, 8} carries the small mark that only っ gets.
  const VerbatimCell cells[] = {
      {0, 0, {0xBC, None, None, 0}},         {1, 20, {None, None, None, 0}},
      {2, 1, {ShiftMarker, None, None, 0}},  {2, 21, {0x31, None, None, 0}},
      {3, 1, {ShiftMarker, None, None, 0}},  {3, 21, {0xBF, None, None, 0}},
      {5, 1, {0xDD, None, None, 0}},         {0, 2, {0x02, None, None, 0}},
      {0, 3, {0x27, None, None, 0}},         {0, 7, {0x07, None, None, 0}},
      {0, 10, {'H', 'B', 'P', 0}},           {4, 30, {'O', 'O', 'O', 0}},
      {2, 8, {'T', 'D', None, 1}},           {2, 28, {'U', 'U', None, 0}},
      {1, 9, {'N', None, None, 0}},          {1, 29, {'I', None, None, 0}},
      {2, 16, {'N', None, None, 0}},         {2, 36, {'N', None, None, 0}},
      {1, 16, {'W', None, None, 0}},         {0, 33, {'A', None, None, 0}},
      {0, 18, {0x20, None, None, 0}},        {0, 19, {None, None, None, 0}},
  };
  for (const VerbatimCell& c : cells) {
    const KanaCell& actual = KanaTable[c.row][c.cell];
    SCOPED_TRACE("row " + std::to_string(c.row) + " cell " + std::to_string(c.cell));
    EXPECT_EQ(actual.base, c.expected.base);
    EXPECT_EQ(actual.voiced, c.expected.voiced);
    EXPECT_EQ(actual.semiVoiced, c.expected.semiVoiced);
    EXPECT_EQ(actual.small, c.expected.small);
  }
}

// Position 1 is the only six-tap cycle; rows 2 and 3 pair ShiftMarker with a second key, and the
// other rows have no vowel key.
TEST(KanaTable, SlashKeyCyclesThroughItsSixSymbols) {
  const int expected[6][2] = {{0xBD, None}, {0xBF, None}, {ShiftMarker, '1'},
                              {ShiftMarker, 0xBF}, {0xDB, None}, {0xDD, None}};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(Consonant(r, 1).base, expected[r][0]);
    EXPECT_EQ(Vowel(r, 1).base, expected[r][1]);
  }
}

}  // namespace
