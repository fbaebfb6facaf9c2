// A GoogleTest fixture over the simulated keyboard: a fresh machine per test, keypad keys pressed
// by name, and key records written as readable text for table-driven tests.
#pragma once
#include <gtest/gtest.h>
#include <winstub.h>

#include <string>
#include <vector>

// A key of the physical numeric keypad (and Scroll Lock) as the keyboard reports it: the
// virtual-key code depends on the NumLock light, scan code and extended flag do not.
struct PadKey {
  const char* name;  // "NumLock" "/" "*" "-" "7" "8" "9" "+" "4" "5" "6" "1" "2" "3" "0" "." "ScrollLock"
  BYTE vkNumLockOn;
  BYTE vkNumLockOff;
  BYTE scan;
  bool extended;
};
const PadKey* FindPadKey(const std::string& name);  // nullptr for an unknown name

// Name of a virtual key: "K", "7", "BS", "SPACE", "-" (VK_OEM_MINUS), "NUM-" (VK_SUBTRACT),
// "NUMLOCK", "VK14" for a key without a name here.
std::string VkName(BYTE vk);
// "K A BS K I": a press directly followed by the release of the same key is one tap, shown by
// the key's name; a press or release on its own shows as "K(dn)" or "K(up)".
std::string KeyNames(const std::vector<winstub::KeyEvent>& events);
// As KeyNames, with the scan code in hexadecimal and "e" for an extended key: "K:24 NUMLOCK:45e".
std::string KeyCodes(const std::vector<winstub::KeyEvent>& events);

// A hook handle and an answer of the next hook that the engine cannot make up by itself, so a
// test sees that both went through CallNextHookEx.
inline const HHOOK FakeHookHandle = reinterpret_cast<HHOOK>(0x2468);
constexpr LRESULT NextHookResult = 77;

class KeyboardFixture : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }
  // Every operation closes the files and registry keys it opened.
  void TearDown() override {
    EXPECT_EQ(0u, winstub::OpenFileCount());
    EXPECT_EQ(0u, winstub::OpenKeyCount());
  }

  // Keypad keys by name; each event is queued and pumped through the hook at once.
  static void PressPad(const std::string& name);
  static void ReleasePad(const std::string& name);
  static void TapPad(const std::string& name);
  static void TapPads(const std::string& names);  // space-separated: "8 8 + 5"

  static std::string SynthesizedKeys() { return KeyNames(winstub::Synthesized()); }
  static std::string DeliveredKeys() { return KeyNames(winstub::Delivered()); }
};
