// Keypad positions and the constant key tables of the engine.
#pragma once
#include <cstdint>

// Positions 0-19 in a grid of five rows of four, in the shape of the keypad; 11, 15, 17 are holes.
constexpr int KeypadPositions = 20;
constexpr int NotKeypad = 20;
constexpr int32_t NoKey = -1;
constexpr int32_t SwitchKey = -2;

struct KeyEntry {
  int32_t vk;
  uint8_t scan;
  uint8_t extended;
};

extern const KeyEntry KeypadTableNumOn[KeypadPositions];
extern const KeyEntry KeypadTableNumOff[KeypadPositions];
extern const KeyEntry PrimaryKeys[KeypadPositions];
extern const KeyEntry SecondaryKeys[KeypadPositions];
extern const uint8_t AlphabetKinds[KeypadPositions];  // 1: one key at once, 2: waits for the next

constexpr bool IsPosition(long value) { return value >= 0 && value < KeypadPositions; }

// Kana multi-tap tables: row r of KanaTable holds the consonant cell of position p at [r][p]
// and its vowel cell at [r][p + 20].
constexpr int KanaRows = 7;
constexpr int32_t ShiftMarker = 256;

struct KanaCell {
  int32_t base;
  int32_t voiced;
  int32_t semiVoiced;
  int32_t small;
};

// A reference, so that the table can be generated at compile time from the syllabary rows.
extern const KanaCell (&KanaTable)[KanaRows][2 * KeypadPositions];
extern const uint8_t KanaKinds[KeypadPositions];  // 0 none, 1 repeat without erasing, else erase
