// The manual's statements of what keys type, typed through the engine. Each "@types" line of
// Numora.help.txt follows the sentence it checks:
//   @types MODE [98] KEYS = NAMES    the keys the application receives (KeyNames)
//   @types MODE [98] KEYS -> TEXT    the text a Japanese input method (Mozc) shows for them
// MODE is alphabet, kana or numeric; KEYS a key script (keyscript.h). A line runs on Windows 2000
// and on Windows 98, or on Windows 98 only when it says 98; NumLock is as the mode follower
// leaves it there (off in the letter modes on the NT family, on otherwise).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "keyboard_fixture.h"
#include "keyscript.h"
#include "mozc.h"

namespace {

using winstub::Windows;

struct Statement {
  int line;
  std::string mode;
  bool only98 = false;
  std::string keys;
  bool composed = false;  // "->": compare the composed text
  std::string expected;
};

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<Statement> ReadStatements() {
  std::ifstream in(NUMORA_MANUAL);
  EXPECT_TRUE(in) << NUMORA_MANUAL;
  std::vector<Statement> out;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.rfind("@types ", 0) != 0) continue;
    Statement s;
    s.line = number;
    std::istringstream words(text.substr(7));
    words >> s.mode;
    std::string rest;
    std::getline(words, rest);
    rest = Trim(rest) + " ";  // so that an empty answer still has its " = "
    if (rest.rfind("98 ", 0) == 0) {
      s.only98 = true;
      rest = rest.substr(3);
    }
    auto arrow = rest.find(" -> ");
    auto equals = rest.find(" = ");
    s.composed = arrow != std::string::npos;
    const auto split = s.composed ? arrow : equals;
    EXPECT_NE(std::string::npos, split) << "line " << number << ": no = or ->";
    if (split == std::string::npos) continue;
    s.keys = Trim(rest.substr(0, split));
    s.expected = Trim(rest.substr(split + (s.composed ? 4 : 3)));
    out.push_back(s);
  }
  return out;
}

class ManualTest : public KeyboardFixture {
 protected:
  // What the keys give in the mode on the system, as the statement compares it.
  std::string Type(const Statement& s, Windows windows) {
    winstub::Reset();
    state = HookState();
    const bool nt = windows == Windows::Win2000;
    winstub::SetWindows(windows);
    winstub::SetToggled(VK_NUMLOCK, s.mode == "numeric" || !nt);
    winstub::SetHook([this, mode = s.mode](int c, WPARAM w, LPARAM l) {
      if (mode == "alphabet") return KeyboardProcEn(state, c, w, l);
      if (mode == "kana") return KeyboardProcJp(state, c, w, l);
      return KeyboardProcNum(state, c, w, l);
    });
    RunKeys(s.keys);
    return s.composed ? ComposeWithMozc(winstub::Delivered()) : KeyNames(winstub::Delivered());
  }
  HookState state;
};

TEST_F(ManualTest, WhatTheManualSaysKeysType) {
  const std::vector<Statement> statements = ReadStatements();
  int modes[3] = {};
  for (const Statement& s : statements) {
    SCOPED_TRACE("Numora.help.txt line " + std::to_string(s.line) + ": " + s.keys);
    ASSERT_TRUE(s.mode == "alphabet" || s.mode == "kana" || s.mode == "numeric") << s.mode;
    ++modes[s.mode == "alphabet" ? 0 : s.mode == "kana" ? 1 : 2];
    for (Windows windows : {Windows::Win2000, Windows::Win98}) {
      if (s.only98 && windows != Windows::Win98) continue;
      EXPECT_EQ(s.expected, Type(s, windows))
          << (windows == Windows::Win98 ? "Windows 98" : "Windows 2000");
    }
  }
  // The file was read: every mode has statements.
  for (int count : modes) EXPECT_GT(count, 0);
}

}  // namespace
