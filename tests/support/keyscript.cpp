#include "keyscript.h"

#include <sstream>

#include "keyboard_fixture.h"

namespace {

struct OtherKey {
  const char* name;
  BYTE vk;
  BYTE scan;
  bool extended;
};
const OtherKey OtherKeys[] = {
    {"Enter", VK_RETURN, 0x1C, true}, {"Return", VK_RETURN, 0x1C, false},
    {"Ctrl", VK_CONTROL, 0x1D, false}, {"Shift", VK_SHIFT, 0x2A, false},
    {"Home", VK_HOME, 0x47, true},     {"Del", VK_DELETE, 0x53, true},
};

// The event the keyboard reports for a key name at this moment.
winstub::KeyEvent EventOf(const std::string& name, bool up) {
  if (const PadKey* pad = FindPadKey(name)) {
    const bool numLockOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    return {numLockOn ? pad->vkNumLockOn : pad->vkNumLockOff, pad->scan, pad->extended, up};
  }
  for (const OtherKey& key : OtherKeys) {
    if (name == key.name) return {key.vk, key.scan, key.extended, up};
  }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
    return {static_cast<BYTE>(name[0]), 0, false, up};
  ADD_FAILURE() << "no key named \"" << name << "\"";
  return {0, 0, false, up};
}

void Send(const std::string& name, bool up) {
  const winstub::KeyEvent e = EventOf(name, up);
  winstub::Queue(e.vk, e.scan, e.extended, e.up);
  winstub::Pump();
}

void RunToken(const std::string& token) {
  const char suffix = token.back();
  const std::string name = token.size() > 1 ? token.substr(0, token.size() - 1) : token;
  switch (token.size() > 1 ? suffix : ' ') {
    case '_':
      Send(name, false);
      break;
    case '^':
      Send(name, true);
      break;
    case '~': {
      const winstub::KeyEvent down = EventOf(name, false);
      winstub::Queue(down.vk, down.scan, down.extended, false);
      winstub::Queue(down.vk, down.scan, down.extended, true);
      winstub::Pump();
      break;
    }
    default:
      Send(token, false);
      Send(token, true);
  }
}

}  // namespace

std::string RunKeys(const std::string& script) {
  std::istringstream tokens(script);
  std::string token;
  std::string taps;
  while (tokens >> token) {
    const size_t before = winstub::Synthesized().size();
    RunToken(token);
    const std::vector<winstub::KeyEvent> sent(winstub::Synthesized().begin() + before,
                                              winstub::Synthesized().end());
    if (!taps.empty()) taps += " | ";
    taps += sent.empty() ? "none" : KeyNames(sent);
  }
  return taps;
}
