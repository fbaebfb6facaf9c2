// A small romaji-to-hiragana composer: the text an input method in romaji input shows for the
// key events an application receives. The kana mode's tests use it as their oracle. Its text is
// UTF-8 whatever the execution character set (compare with u8"" literals).
#pragma once
#include <string>
#include <vector>

#include "winstub.h"

class RomajiComposer {
 public:
  // Key-downs compose; key-ups only release Shift.
  void Key(const winstub::KeyEvent& event);
  void Keys(const std::vector<winstub::KeyEvent>& events);
  // Letters typed one by one, as if their keys were pressed.
  void Type(const std::string& letters);
  // The composed text (UTF-8), followed by letters that do not form a kana yet.
  std::string Text() const { return text_ + pending_; }

 private:
  void Letter(char letter);
  void Commit(const std::string& text);
  void Backspace();

  std::string text_;
  std::string pending_;  // lower-case romaji letters waiting for the rest of their kana
  bool shift_ = false;
};

// The text shown after the events, or after typing the letters.
std::string ComposeRomaji(const std::vector<winstub::KeyEvent>& events);
std::string ComposeRomaji(const std::string& letters);
