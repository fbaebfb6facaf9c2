// Sends key events with keybd_event from its own process. Each argument is one step:
//   d:VK[:SCAN][:e]   key-down (hexadecimal vk and scan; "e" adds the extended flag)
//   u:VK[:SCAN][:e]   key-up
//   t:VK[:SCAN][:e]   press, hold briefly (as a person does) and release
//   w:MS              wait MS milliseconds
//   numlock:on|off    tap NumLock (extended) until GetKeyState shows the wanted toggle state
// A short pause follows every step so the target drains its queue in order.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Key {
  BYTE vk = 0;
  BYTE scan = 0;
  DWORD flags = 0;
};

Key ParseKey(const char* text) {
  Key key;
  char* end = nullptr;
  key.vk = static_cast<BYTE>(std::strtoul(text, &end, 16));
  if (*end == ':' && end[1] != 'e') key.scan = static_cast<BYTE>(std::strtoul(end + 1, &end, 16));
  if (std::strstr(text, ":e")) key.flags |= KEYEVENTF_EXTENDEDKEY;
  return key;
}

void Send(const Key& key, bool up) {
  keybd_event(key.vk, key.scan, key.flags | (up ? KEYEVENTF_KEYUP : 0), 0);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* step = argv[i];
    if (std::strncmp(step, "w:", 2) == 0) {
      Sleep(std::atoi(step + 2));
      continue;
    }
    if (std::strncmp(step, "numlock:", 8) == 0) {
      bool want = std::strcmp(step + 8, "on") == 0;
      if (((GetKeyState(VK_NUMLOCK) & 1) != 0) != want) {
        keybd_event(VK_NUMLOCK, 0x45, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(VK_NUMLOCK, 0x45, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
      }
      Sleep(50);
      continue;
    }
    if (std::strlen(step) < 3 || step[1] != ':') return 2;
    Key key = ParseKey(step + 2);
    if (step[0] == 'd' || step[0] == 't') Send(key, false);
    // A release queued before the press is handled would end a kana early.
    if (step[0] == 't') Sleep(40);
    if (step[0] == 'u' || step[0] == 't') Send(key, true);
    Sleep(30);
  }
  return 0;
}
