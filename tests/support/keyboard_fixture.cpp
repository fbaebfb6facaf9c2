#include "keyboard_fixture.h"

#include <sstream>

namespace {

const PadKey kPadKeys[] = {
    {"NumLock", VK_NUMLOCK, VK_NUMLOCK, 0x45, true},
    {"/", VK_DIVIDE, VK_DIVIDE, 0x35, true},
    {"*", VK_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {"-", VK_SUBTRACT, VK_SUBTRACT, 0x4A, false},
    {"7", VK_NUMPAD7, VK_HOME, 0x47, false},
    {"8", VK_NUMPAD8, VK_UP, 0x48, false},
    {"9", VK_NUMPAD9, VK_PRIOR, 0x49, false},
    {"+", VK_ADD, VK_ADD, 0x4E, false},
    {"4", VK_NUMPAD4, VK_LEFT, 0x4B, false},
    {"5", VK_NUMPAD5, VK_CLEAR, 0x4C, false},
    {"6", VK_NUMPAD6, VK_RIGHT, 0x4D, false},
    {"1", VK_NUMPAD1, VK_END, 0x4F, false},
    {"2", VK_NUMPAD2, VK_DOWN, 0x50, false},
    {"3", VK_NUMPAD3, VK_NEXT, 0x51, false},
    {"0", VK_NUMPAD0, VK_INSERT, 0x52, false},
    {".", VK_DECIMAL, VK_DELETE, 0x53, false},
    {"ScrollLock", VK_SCROLL, VK_SCROLL, 0x46, false},
};

struct VkNameEntry {
  BYTE vk;
  const char* name;
};

const VkNameEntry kVkNames[] = {
    {VK_BACK, "BS"},          {VK_CLEAR, "CLEAR"},      {VK_RETURN, "ENTER"},
    {VK_SHIFT, "SHIFT"},      {VK_CONTROL, "CTRL"},     {VK_MENU, "ALT"},
    {VK_SPACE, "SPACE"},      {VK_PRIOR, "PGUP"},       {VK_NEXT, "PGDN"},
    {VK_END, "END"},          {VK_HOME, "HOME"},        {VK_LEFT, "LEFT"},
    {VK_UP, "UP"},            {VK_RIGHT, "RIGHT"},      {VK_DOWN, "DOWN"},
    {VK_INSERT, "INS"},       {VK_DELETE, "DEL"},       {VK_MULTIPLY, "NUM*"},
    {VK_ADD, "NUM+"},         {VK_SUBTRACT, "NUM-"},    {VK_DECIMAL, "NUM."},
    {VK_DIVIDE, "NUM/"},      {VK_NUMLOCK, "NUMLOCK"},  {VK_SCROLL, "SCROLL"},
    {VK_OEM_COMMA, ","},      {VK_OEM_MINUS, "-"},      {VK_OEM_PERIOD, "."},
    {VK_OEM_2, "/"},          {VK_OEM_4, "["},          {VK_OEM_6, "]"},
};

std::string Hex2(BYTE value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0xF]};
}

bool IsTap(const winstub::KeyEvent& down, const winstub::KeyEvent& up) {
  return !down.up && up.up && down.vk == up.vk && down.scan == up.scan &&
         down.extended == up.extended;
}

std::string Describe(const std::vector<winstub::KeyEvent>& events, bool withCodes) {
  std::string text;
  for (size_t i = 0; i < events.size(); ++i) {
    const winstub::KeyEvent& e = events[i];
    if (!text.empty()) text += ' ';
    text += VkName(e.vk);
    if (withCodes) text += ":" + Hex2(e.scan) + (e.extended ? "e" : "");
    if (i + 1 < events.size() && IsTap(e, events[i + 1])) {
      ++i;
    } else {
      text += e.up ? "(up)" : "(dn)";
    }
  }
  return text;
}

// The event the keyboard reports for a keypad key, or false for an unknown name.
bool PadEvent(const std::string& name, bool up, winstub::KeyEvent* event) {
  const PadKey* key = FindPadKey(name);
  if (!key) {
    ADD_FAILURE() << "no keypad key named \"" << name << "\"";
    return false;
  }
  bool numLockOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  *event = {numLockOn ? key->vkNumLockOn : key->vkNumLockOff, key->scan, key->extended, up};
  return true;
}

void SendPad(const std::string& name, bool up) {
  winstub::KeyEvent e;
  if (!PadEvent(name, up, &e)) return;
  winstub::Queue(e.vk, e.scan, e.extended, e.up);
  winstub::Pump();
}

}  // namespace

const PadKey* FindPadKey(const std::string& name) {
  for (const PadKey& key : kPadKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

std::string VkName(BYTE vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return "NUM" + std::string(1, static_cast<char>('0' + vk - VK_NUMPAD0));
  for (const VkNameEntry& entry : kVkNames) {
    if (entry.vk == vk) return entry.name;
  }
  return "VK" + Hex2(vk);
}

std::string KeyNames(const std::vector<winstub::KeyEvent>& events) {
  return Describe(events, false);
}

std::string KeyCodes(const std::vector<winstub::KeyEvent>& events) {
  return Describe(events, true);
}

void KeyboardFixture::PressPad(const std::string& name) { SendPad(name, false); }
void KeyboardFixture::ReleasePad(const std::string& name) { SendPad(name, true); }

void KeyboardFixture::TapPad(const std::string& name) {
  PressPad(name);
  ReleasePad(name);
}

void KeyboardFixture::TapPads(const std::string& names) {
  std::istringstream words(names);
  std::string name;
  while (words >> name) TapPad(name);
}
