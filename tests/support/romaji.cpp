/*
 * Turns key events or typed letters into the hiragana text a romaji input method would show. Key
 * drops key-ups except Shift's and sends letters to Letter and Backspace to Backspace; table
 * symbols and unshifted digits go to Commit together with any pending letters. Letter builds up
 * pending_ until it spells a syllable, and waits while it can still become one. Text joins the
 * committed text_ with pending_.
 */
#include "romaji.h"

#include <cctype>
#include <map>

namespace {

// The map is sorted by its keys, which is what lets IsPrefixOfSyllable use lower_bound. A lone "n"
// is only a prefix here: it waits until "nn", a vowel or a consonant decides it.
const std::map<std::string, std::string> Syllables = {
    {"a", u8"あ"},   {"i", u8"い"},   {"u", u8"う"},   {"e", u8"え"},   {"o", u8"お"},
    {"ka", u8"か"},  {"ki", u8"き"},  {"ku", u8"く"},  {"ke", u8"け"},  {"ko", u8"こ"},
    {"ga", u8"が"},  {"gi", u8"ぎ"},  {"gu", u8"ぐ"},  {"ge", u8"げ"},  {"go", u8"ご"},
    {"sa", u8"さ"},  {"si", u8"し"},  {"su", u8"す"},  {"se", u8"せ"},  {"so", u8"そ"},
    {"za", u8"ざ"},  {"zi", u8"じ"},  {"zu", u8"ず"},  {"ze", u8"ぜ"},  {"zo", u8"ぞ"},
    {"ta", u8"た"},  {"ti", u8"ち"},  {"tu", u8"つ"},  {"te", u8"て"},  {"to", u8"と"},
    {"da", u8"だ"},  {"di", u8"ぢ"},  {"du", u8"づ"},  {"de", u8"で"},  {"do", u8"ど"},
    {"na", u8"な"},  {"ni", u8"に"},  {"nu", u8"ぬ"},  {"ne", u8"ね"},  {"no", u8"の"},
    {"ha", u8"は"},  {"hi", u8"ひ"},  {"hu", u8"ふ"},  {"he", u8"へ"},  {"ho", u8"ほ"},
    {"ba", u8"ば"},  {"bi", u8"び"},  {"bu", u8"ぶ"},  {"be", u8"べ"},  {"bo", u8"ぼ"},
    {"pa", u8"ぱ"},  {"pi", u8"ぴ"},  {"pu", u8"ぷ"},  {"pe", u8"ぺ"},  {"po", u8"ぽ"},
    {"ma", u8"ま"},  {"mi", u8"み"},  {"mu", u8"む"},  {"me", u8"め"},  {"mo", u8"も"},
    {"ya", u8"や"},  {"yu", u8"ゆ"},  {"yo", u8"よ"},
    {"ra", u8"ら"},  {"ri", u8"り"},  {"ru", u8"る"},  {"re", u8"れ"},  {"ro", u8"ろ"},
    {"wa", u8"わ"},  {"wo", u8"を"},  {"nn", u8"ん"},
    {"xa", u8"ぁ"},  {"xi", u8"ぃ"},  {"xu", u8"ぅ"},  {"xe", u8"ぇ"},  {"xo", u8"ぉ"},
    {"xtu", u8"っ"}, {"xya", u8"ゃ"}, {"xyu", u8"ゅ"}, {"xyo", u8"ょ"}, {"xwa", u8"ゎ"},
};

// Takes the smallest key not below the letters, which starts with them if any key does. For
// example "xt" finds "xtu" and gives true, while "ky" finds "ma" and gives false.
bool IsPrefixOfSyllable(const std::string& letters) {
  auto it = Syllables.lower_bound(letters);
  return it != Syllables.end() && it->first.compare(0, letters.size(), letters) == 0;
}

bool IsVowel(char c) { return std::string("aiueo").find(c) != std::string::npos; }

// Keys that type a symbol at once: the key, whether Shift is down, the text.
struct SymbolKey {
  BYTE vk;
  bool shift;
  const char* text;
};
// Each entry matches on both the key and the Shift state, so Shift+'1' gives ！ while an unshifted
// '1' falls through to the digit case.
const SymbolKey Symbols[] = {
    {VK_OEM_COMMA, false, u8"、"}, {VK_OEM_PERIOD, false, u8"。"}, {VK_OEM_MINUS, false, u8"ー"},
    {VK_OEM_2, false, u8"・"},     {VK_OEM_2, true, u8"？"},       {'1', true, u8"！"},
    {VK_OEM_4, false, u8"「"},     {VK_OEM_6, false, u8"」"},      {VK_SPACE, false, " "},
    {VK_SPACE, true, " "},       {VK_RETURN, false, "\n"},
};

}  // namespace

void RomajiComposer::Keys(const std::vector<winstub::KeyEvent>& events) {
  for (const winstub::KeyEvent& event : events) Key(event);
}

void RomajiComposer::Type(const std::string& letters) {
  for (char c : letters) Letter(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
}

void RomajiComposer::Key(const winstub::KeyEvent& event) {
  if (event.vk == VK_SHIFT) {
    shift_ = !event.up;
    return;
  }
  if (event.up) return;
  // Letter keys compose the same way whether Shift is down or not.
  if (event.vk >= 'A' && event.vk <= 'Z') {
    Letter(static_cast<char>(std::tolower(event.vk)));
    return;
  }
  if (event.vk == VK_BACK) {
    Backspace();
    return;
  }
  for (const SymbolKey& symbol : Symbols) {
    if (symbol.vk == event.vk && symbol.shift == shift_) {
      Commit(pending_ + symbol.text);
      return;
    }
  }
  if (event.vk >= '0' && event.vk <= '9' && !shift_) Commit(pending_ + static_cast<char>(event.vk));
  // Every other key (cursor keys, key codes without a character) leaves the text alone.
}

void RomajiComposer::Commit(const std::string& text) {
  text_ += text;
  pending_.clear();
}

void RomajiComposer::Letter(char letter) {
  pending_ += letter;
  while (!pending_.empty()) {
    auto found = Syllables.find(pending_);
    if (found != Syllables.end()) {
      Commit(found->second);
      return;
    }
    if (IsPrefixOfSyllable(pending_)) return;
    // No kana starts with these letters: the first one turns into ん (n before a consonant),
    // っ (a doubled consonant) or stays a plain letter, and the rest is composed again.
    const char first = pending_[0];
    // For a single letter, pending_[1] is the string's terminating null, so the letter stays
    // plain. For example "kk" gives っ and keeps "k", and "nk" gives ん and keeps "k".
    if (first == 'n' && pending_[1] != 'y' && !IsVowel(pending_[1]))
      text_ += u8"ん";
    else if (first == pending_[1] && !IsVowel(first))
      text_ += u8"っ";
    else
      text_ += first;
    pending_.erase(0, 1);
  }
}

// Pending letters are deleted before committed text. A committed kana such as か is three UTF-8
// bytes, and the loop below removes all of them.
void RomajiComposer::Backspace() {
  if (!pending_.empty()) {
    pending_.pop_back();
    return;
  }
  // Drop the last UTF-8 character: its continuation bytes, then its lead byte.
  auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  while (!text_.empty() && isContinuation(text_.back())) text_.pop_back();
  if (!text_.empty()) text_.pop_back();
}

// Each call uses a fresh composer, so no Shift state or pending letters carry over from an earlier
// call.
std::string ComposeRomaji(const std::vector<winstub::KeyEvent>& events) {
  RomajiComposer composer;
  composer.Keys(events);
  return composer.Text();
}

std::string ComposeRomaji(const std::string& letters) {
  RomajiComposer composer;
  composer.Type(letters);
  return composer.Text();
}
