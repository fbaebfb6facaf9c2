// The legends of the label picture (tools/label/legends.txt) promise only what the keys type:
// each kana legend starts with what its key types first in the phone-kana mode (or names the
// key's function there), each letter legend lists what the key types in the alphabet mode alone
// and after the plus key. The engine itself runs each key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "keyboard_fixture.h"
#include "keytables.h"
#include "romaji.h"

namespace {

struct Cell {
  int line = 0;
  int row = 0, column = 0;
  std::string key, kana;
  std::vector<std::string> letters;
};

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<Cell> ReadLegends() {
  std::ifstream in(NUMORA_SOURCE_DIR "/tools/label/legends.txt");
  EXPECT_TRUE(in) << "tools/label/legends.txt not found";
  std::vector<Cell> cells;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (Trim(line).empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    for (size_t start = 0, bar;; start = bar + 1) {
      bar = line.find('|', start);
      fields.push_back(Trim(line.substr(start, bar - start)));
      if (bar == std::string::npos) break;
    }
    Cell cell;
    cell.line = number;
    std::istringstream(fields[0]) >> cell.row >> cell.column;
    std::istringstream key(fields.at(1));
    key >> cell.key;  // its first word; a further word ("Space") is a caption
    cell.kana = fields.at(2);
    std::istringstream letters(fields.at(3));
    for (std::string letter; letters >> letter;) cell.letters.push_back(letter);
    cells.push_back(cell);
  }
  return cells;
}

std::string FirstCharacter(const std::string& utf8) {
  size_t length = 1;
  while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
    ++length;
  return utf8.substr(0, length);
}

// A kana legend that names what the key does to the kana before it, and how to see it done
// ("@" stands for the key).
struct FunctionLegend {
  const char* legend;
  const char* keys;
  const char* text;  // composed by a romaji input method
  const char* taps;  // or the keys synthesized for the last key
};

const FunctionLegend FunctionLegends[] = {
    {u8"小", "7 @", u8"ぁ", nullptr},
    {u8"゛゜", "6 @ @", u8"ぱ", nullptr},
    {u8"→", "@", nullptr, "RIGHT"},
};

class LabelLegendsTest : public KeyboardFixture {
 protected:
  // What the keys type in a mode, on a fresh machine with NumLock on.
  void Run(bool kana, const std::string& keys) {
    winstub::Reset();
    winstub::SetWindows(winstub::Windows::Win98);
    winstub::SetToggled(VK_NUMLOCK, true);
    state = HookState();
    winstub::SetHook([this, kana](int c, WPARAM w, LPARAM l) {
      return kana ? KeyboardProcJp(state, c, w, l) : KeyboardProcEn(state, c, w, l);
    });
    TapPads(keys);
  }
  static std::string With(const char* keys, const std::string& key) {
    std::string script = keys;
    for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, key);
    return script;
  }
  HookState state;
};

// The pad key of a key legend ("Num" is NumLock), checked to sit where the legend does.
const PadKey* KeyOf(const Cell& cell) {
  const PadKey* key = FindPadKey(cell.key == "Num" ? "NumLock" : cell.key);
  if (!key) return nullptr;
  int position = (cell.row - 1) * 4 + (cell.column - 1);
  EXPECT_EQ(KeypadTableNumOn[position].vk, key->vkNumLockOn)
      << "line " << cell.line << ": key " << cell.key << " is not at row " << cell.row
      << ", column " << cell.column;
  return key;
}

TEST_F(LabelLegendsTest, KanaLegendsAreWhatTheKeysType) {
  int checked = 0;
  for (const Cell& cell : ReadLegends()) {
    if (cell.kana.empty()) continue;
    SCOPED_TRACE("legends.txt line " + std::to_string(cell.line));
    const PadKey* key = KeyOf(cell);
    ASSERT_NE(nullptr, key) << cell.key;
    const FunctionLegend* function = nullptr;
    for (const FunctionLegend& f : FunctionLegends)
      if (cell.kana == f.legend) function = &f;
    if (function) {
      Run(true, With(function->keys, key->name));
      if (function->text) {
        EXPECT_EQ(function->text, ComposeRomaji(winstub::Delivered()));
      }
      if (function->taps) {
        EXPECT_EQ(function->taps, SynthesizedKeys());
      }
    } else {
      Run(true, key->name);
      EXPECT_EQ(FirstCharacter(cell.kana), ComposeRomaji(winstub::Delivered()));
    }
    ++checked;
  }
  EXPECT_EQ(15, checked);  // every key but the empty cells, . and Enter
}

TEST_F(LabelLegendsTest, LetterLegendsAreWhatTheKeysTypeAloneAndAfterPlus) {
  int checked = 0;
  for (const Cell& cell : ReadLegends()) {
    if (cell.letters.empty()) continue;
    SCOPED_TRACE("legends.txt line " + std::to_string(cell.line));
    const PadKey* key = KeyOf(cell);
    ASSERT_NE(nullptr, key) << cell.key;
    std::vector<std::string> typed;
    for (const std::string& keys : {std::string(key->name), "+ " + std::string(key->name)}) {
      Run(false, keys);
      if (!SynthesizedKeys().empty()) typed.push_back(SynthesizedKeys());
    }
    EXPECT_EQ(cell.letters, typed);
    ++checked;
  }
  EXPECT_EQ(15, checked);  // every key but the empty cells, . and Enter
}

}  // namespace
