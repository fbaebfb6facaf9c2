/*
 * Checks the four keypad key tables and AlphabetKinds for their fixed shape: the three holes,
 * unique recognition keys, what NumLock changes, the 26 letters across both alphabet layers, and
 * the listed scan codes.
 */
#include "keytables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// Positions with no key of their own, which hold NoKey with a zero scan code and flag in every
// table.
constexpr int kHoles[] = {11, 15, 17};

bool IsHole(int position) {
  for (int hole : kHoles) {
    if (hole == position) return true;
  }
  return false;
}

const KeyEntry* const kAllTables[] = {KeypadTableNumOn, KeypadTableNumOff, PrimaryKeys,
                                      SecondaryKeys};

TEST(KeyTablesTest, HolesHoldNoKeyInEveryTable) {
  for (const KeyEntry* table : kAllTables) {
    for (int hole : kHoles) {
      EXPECT_EQ(NoKey, table[hole].vk) << hole;
      EXPECT_EQ(0, table[hole].scan) << hole;
      EXPECT_EQ(0, table[hole].extended) << hole;
    }
  }
}

TEST(KeyTablesTest, EachRecognitionTableNamesEveryKeyOnce) {
  for (const KeyEntry* table : {KeypadTableNumOn, KeypadTableNumOff}) {
    std::set<std::pair<int32_t, int>> keys;
    for (int p = 0; p < KeypadPositions; ++p) {
      if (IsHole(p)) continue;
      EXPECT_GT(table[p].vk, 0) << p;
      // Uniqueness is checked on the pair (vk, extended), the two fields recognition uses.
      EXPECT_TRUE(keys.insert({table[p].vk, table[p].extended}).second) << p;
    }
  }
}

TEST(KeyTablesTest, NumLockChangesOnlyTheDigitsAndTheDecimalPoint) {
  for (int p = 0; p < KeypadPositions; ++p) {
    // True for positions 4-6, 8-10, 12-14 and 16-18; 17 is a hole, so its vk matches in both
    // tables. At 9, for example, NUMPAD5 becomes CLEAR.
    bool digitOrPoint = p >= 4 && p <= 18 && p % 4 != 3;
    EXPECT_EQ(!digitOrPoint || IsHole(p), KeypadTableNumOn[p].vk == KeypadTableNumOff[p].vk) << p;
    EXPECT_EQ(KeypadTableNumOn[p].extended, KeypadTableNumOff[p].extended) << p;
  }
  // Only NumLock and the divide key are extended keys of the keypad.
  for (int p = 0; p < KeypadPositions; ++p) {
    EXPECT_EQ(p <= 1 ? 1 : 0, KeypadTableNumOn[p].extended) << p;
  }
}

TEST(KeyTablesTest, TheTwoAlphabetLayersReachEveryLetterOnce) {
  std::string letters;
  for (const KeyEntry* table : {PrimaryKeys, SecondaryKeys}) {
    for (int p = 0; p < KeypadPositions; ++p) {
      EXPECT_EQ(0, table[p].extended) << p;
      // Non-letter keys such as 109 and SwitchKey are skipped; the primary layer gives 14 letters
      // and the secondary 12.
      if (table[p].vk >= 'A' && table[p].vk <= 'Z') letters += static_cast<char>(table[p].vk);
    }
  }
  EXPECT_EQ(26u, letters.size());
  EXPECT_EQ(26u, std::set<char>(letters.begin(), letters.end()).size());
  EXPECT_EQ(std::string("IUEOA"), letters.substr(0, 5));  // the vowels head the primary layer
}

TEST(KeyTablesTest, ScrollLockSwitchesAndOnlyPlusWaits) {
  EXPECT_EQ(SwitchKey, PrimaryKeys[19].vk);
  EXPECT_EQ(NoKey, SecondaryKeys[19].vk);
  for (int p = 0; p < KeypadPositions; ++p) EXPECT_EQ(p == 7 ? 2 : 1, AlphabetKinds[p]) << p;
}

TEST(KeyTablesTest, ScanCodesAreSentAsListedNotAsTheKeysOwn) {
  // The values are pinned, so replacing a listed scan code with the key's own code fails here.
  EXPECT_EQ(0x1D, PrimaryKeys[4].scan);  // A, whose own code is 1E
  EXPECT_EQ(0x1E, PrimaryKeys[6].scan);  // S carries A's code
}

}  // namespace
