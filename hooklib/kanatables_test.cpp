#include <gtest/gtest.h>

#include <string>

#include "keytables.h"
#include "romaji.h"

namespace {

constexpr int None = -1;

const KanaCell& Consonant(int row, int pos) { return KanaTable[row][pos]; }
const KanaCell& Vowel(int row, int pos) { return KanaTable[row][pos + KeypadPositions]; }

int CycleLength(int pos) {
  int n = 0;
  while (n < KanaRows && Consonant(n, pos).base != None) ++n;
  return n;
}

bool IsEmpty(const KanaCell& cell) {
  return cell.base == None && cell.voiced == None && cell.semiVoiced == None && cell.small == 0;
}

// The romaji of a form, as the kana mode taps it.
std::string Letters(int first, int second) {
  std::string letters(1, static_cast<char>(first));
  if (second != None) letters += static_cast<char>(second);
  return letters;
}

TEST(KanaTable, CycleLengthsAndKinds) {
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
  for (int cell = 0; cell < 2 * KeypadPositions; ++cell) EXPECT_EQ(KanaTable[6][cell].base, None);
}

TEST(KanaTable, VowelCellsNeverCarryTheSmallMark) {
  for (int row = 0; row < KanaRows; ++row)
    for (int pos = 0; pos < KeypadPositions; ++pos) EXPECT_EQ(Vowel(row, pos).small, 0);
}

// Each key's row of kana, read through a romaji input method: base, voiced, semi-voiced and
// small forms as the kana mode taps them. An empty string: the form does not exist.
struct RowForms {
  int pos;
  const char* base[5];
  const char* voiced[5];
  const char* semiVoiced[5];
  const char* small[5];
};

const RowForms KanaRowsByKey[] = {
    {4, {u8"あ", u8"い", u8"う", u8"え", u8"お"}, {}, {}, {u8"ぁ", u8"ぃ", u8"ぅ", u8"ぇ", u8"ぉ"}},
    {5, {u8"か", u8"き", u8"く", u8"け", u8"こ"}, {u8"が", u8"ぎ", u8"ぐ", u8"げ", u8"ご"}, {}, {}},
    {6, {u8"さ", u8"し", u8"す", u8"せ", u8"そ"}, {u8"ざ", u8"じ", u8"ず", u8"ぜ", u8"ぞ"}, {}, {}},
    {8, {u8"た", u8"ち", u8"つ", u8"て", u8"と"}, {u8"だ", u8"ぢ", u8"づ", u8"で", u8"ど"}, {},
     {"", "", u8"っ", "", ""}},
    {9, {u8"な", u8"に", u8"ぬ", u8"ね", u8"の"}, {}, {}, {}},
    {10, {u8"は", u8"ひ", u8"ふ", u8"へ", u8"ほ"}, {u8"ば", u8"び", u8"ぶ", u8"べ", u8"ぼ"},
     {u8"ぱ", u8"ぴ", u8"ぷ", u8"ぺ", u8"ぽ"}, {}},
    {12, {u8"ま", u8"み", u8"む", u8"め", u8"も"}, {}, {}, {}},
    {13, {u8"や", u8"ゆ", u8"よ"}, {}, {}, {u8"ゃ", u8"ゅ", u8"ょ"}},
    {14, {u8"ら", u8"り", u8"る", u8"れ", u8"ろ"}, {}, {}, {}},
    {16, {u8"わ", u8"を", u8"ん"}, {}, {}, {u8"ゎ", "", ""}},
};

std::string Expected(const char* text) { return text ? text : ""; }

TEST(KanaTable, KanaRowsComposeThroughRomaji) {
  for (const RowForms& row : KanaRowsByKey) {
    for (int r = 0; r < CycleLength(row.pos); ++r) {
      SCOPED_TRACE("position " + std::to_string(row.pos) + " row " + std::to_string(r));
      const KanaCell& c = Consonant(r, row.pos);
      const KanaCell& v = Vowel(r, row.pos);
      EXPECT_EQ(ComposeRomaji(Letters(c.base, v.base)), Expected(row.base[r]));
      EXPECT_EQ(c.voiced == None ? "" : ComposeRomaji(Letters(c.voiced, v.voiced)),
                Expected(row.voiced[r]));
      EXPECT_EQ(c.semiVoiced == None ? "" : ComposeRomaji(Letters(c.semiVoiced, v.semiVoiced)),
                Expected(row.semiVoiced[r]));
      EXPECT_EQ(c.small == 1 ? ComposeRomaji("X" + Letters(c.base, v.base)) : "",
                Expected(row.small[r]));
      // A vowel cell has a form exactly when its consonant cell has it.
      EXPECT_EQ(v.voiced == None, c.voiced == None);
      EXPECT_EQ(v.semiVoiced == None, c.semiVoiced == None);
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

TEST(KanaTable, SlashKeyCyclesThroughItsSixSymbols) {
  const int expected[6][2] = {{0xBD, None}, {0xBF, None}, {ShiftMarker, '1'},
                              {ShiftMarker, 0xBF}, {0xDB, None}, {0xDD, None}};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(Consonant(r, 1).base, expected[r][0]);
    EXPECT_EQ(Vowel(r, 1).base, expected[r][1]);
  }
}

}  // namespace
