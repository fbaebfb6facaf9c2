// The phone-kana tables: for every keypad position and tap, the romaji keys of each form.
#include <windows.h>

#include "keytables.h"

namespace {

constexpr int32_t None = -1;
constexpr KanaCell Empty = {None, None, None, 0};

// A row of the syllabary on one key: its consonant, voiced and semi-voiced keys (None: no such
// form). Tap r types the consonant with the r-th vowel.
struct SyllabaryRow {
  int position;
  int32_t consonant, voiced, semiVoiced;
};
constexpr SyllabaryRow SyllabaryRows[] = {
    {5, 'K', 'G', None},    // か が
    {6, 'S', 'Z', None},    // さ ざ
    {8, 'T', 'D', None},    // た だ
    {9, 'N', None, None},   // な
    {10, 'H', 'B', 'P'},    // は ば ぱ
    {12, 'M', None, None},  // ま
    {14, 'R', None, None},  // ら
};
constexpr int32_t Vowels[] = {'A', 'I', 'U', 'E', 'O'};

// つ is the one syllabary kana with a small form (っ).
constexpr int SmallTsuPosition = 8;
constexpr int SmallTsuRow = 2;

// Every other entry, cell by cell: consonant cell base/voiced/semiVoiced/small, vowel cell.
struct ListedEntry {
  int position;
  int row;
  KanaCell consonant;
  KanaCell vowel;
};
constexpr ListedEntry ListedEntries[] = {
    {0, 0, {VK_OEM_COMMA, None, None, 0}, Empty},        // 、
    {0, 1, {VK_OEM_PERIOD, None, None, 0}, Empty},       // 。
    {1, 0, {VK_OEM_MINUS, None, None, 0}, Empty},        // ー
    {1, 1, {VK_OEM_2, None, None, 0}, Empty},            // ・
    {1, 2, {ShiftMarker, None, None, 0}, {'1', None, None, 0}},       // ！
    {1, 3, {ShiftMarker, None, None, 0}, {VK_OEM_2, None, None, 0}},  // ？
    {1, 4, {VK_OEM_4, None, None, 0}, Empty},            // 「
    {1, 5, {VK_OEM_6, None, None, 0}, Empty},            // 」
    {2, 0, {0x02, None, None, 0}, Empty},                // no character key
    {3, 0, {VK_RIGHT, None, None, 0}, Empty},            // Right arrow
    {4, 0, {'A', None, None, 1}, Empty},                 // あ ぁ
    {4, 1, {'I', None, None, 1}, Empty},                 // い ぃ
    {4, 2, {'U', None, None, 1}, Empty},                 // う ぅ
    {4, 3, {'E', None, None, 1}, Empty},                 // え ぇ
    {4, 4, {'O', None, None, 1}, Empty},                 // お ぉ
    {7, 0, {0x07, None, None, 0}, Empty},                // no character key
    {13, 0, {'Y', None, None, 1}, {'A', None, None, 0}},  // や ゃ
    {13, 1, {'Y', None, None, 1}, {'U', None, None, 0}},  // ゆ ゅ
    {13, 2, {'Y', None, None, 1}, {'O', None, None, 0}},  // よ ょ
    {16, 0, {'W', None, None, 1}, {'A', None, None, 0}},  // わ ゎ
    {16, 1, {'W', None, None, 0}, {'O', None, None, 0}},  // を
    {16, 2, {'N', None, None, 0}, {'N', None, None, 0}},  // ん
    {18, 0, {VK_SPACE, None, None, 0}, Empty},           // Space
};

struct KanaTableImage {
  KanaCell cells[KanaRows][2 * KeypadPositions];
};

constexpr KanaTableImage BuildKanaTable() {
  KanaTableImage image{};
  for (auto& row : image.cells)
    for (KanaCell& cell : row) cell = Empty;
  for (const SyllabaryRow& s : SyllabaryRows) {
    for (int r = 0; r < 5; ++r) {
      const int32_t v = Vowels[r];
      image.cells[r][s.position] = {s.consonant, s.voiced, s.semiVoiced, 0};
      image.cells[r][s.position + KeypadPositions] = {v, s.voiced == None ? None : v,
                                                      s.semiVoiced == None ? None : v, 0};
    }
  }
  image.cells[SmallTsuRow][SmallTsuPosition].small = 1;
  for (const ListedEntry& e : ListedEntries) {
    image.cells[e.row][e.position] = e.consonant;
    image.cells[e.row][e.position + KeypadPositions] = e.vowel;
  }
  return image;
}

constexpr KanaTableImage Image = BuildKanaTable();

}  // namespace

const KanaCell (&KanaTable)[KanaRows][2 * KeypadPositions] = Image.cells;

const uint8_t KanaKinds[KeypadPositions] = {2, 3, 1, 1, 5, 5, 5, 1, 5, 5,
                                            5, 1, 5, 3, 5, 0, 3, 0, 1, 1};
