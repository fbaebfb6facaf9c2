#include "keyboard_fixture.h"

#include <gtest/gtest-spi.h>

#include <vector>

namespace {

using winstub::KeyEvent;

TEST(KeyNamesTest, TapsAreOneNameAndLoneEventsAreMarked) {
  struct Case {
    std::vector<KeyEvent> events;
    const char* names;
    const char* codes;
  } cases[] = {
      {{}, "", ""},
      {{{'K', 0x24, false, false}, {'K', 0x24, false, true}, {'A', 0x1D, false, false},
        {'A', 0x1D, false, true}},
       "K A", "K:24 A:1D"},
      {{{VK_BACK, 0, false, false}, {VK_BACK, 0, false, true}, {VK_SUBTRACT, 0x4A, false, false},
        {VK_SUBTRACT, 0x4A, false, true}, {VK_OEM_MINUS, 0x30, false, false},
        {VK_OEM_MINUS, 0x30, false, true}},
       "BS NUM- -", "BS:00 NUM-:4A -:30"},
      {{{VK_NUMPAD8, 0x48, false, false}, {'K', 0x24, false, false}, {VK_NUMPAD8, 0x48, false, true}},
       "NUM8(dn) K(dn) NUM8(up)", "NUM8:48(dn) K:24(dn) NUM8:48(up)"},
      {{{VK_NUMLOCK, 0x45, true, false}, {VK_NUMLOCK, 0, false, true}},
       "NUMLOCK(dn) NUMLOCK(up)", "NUMLOCK:45e(dn) NUMLOCK:00(up)"},
      {{{0x14, 0, false, true}}, "VK14(up)", "VK14:00(up)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.names, KeyNames(c.events));
    EXPECT_EQ(c.codes, KeyCodes(c.events));
  }
}

class KeyboardFixtureTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    KeyboardFixture::SetUp();
    winstub::SetHook([this](int, WPARAM wParam, LPARAM lParam) -> LRESULT {
      seen.push_back({static_cast<BYTE>(wParam), static_cast<uint32_t>(lParam)});
      return 0;
    });
  }
  struct Seen {
    BYTE vk;
    uint32_t lParam;
  };
  std::vector<Seen> seen;
};

TEST_F(KeyboardFixtureTest, KeypadKeysFollowTheNumLockLight) {
  TapPad("8");
  TapPads("NumLock 8 / .");
  EXPECT_EQ("UP NUMLOCK NUM8 NUM/ NUM.", DeliveredKeys());
  EXPECT_EQ("", SynthesizedKeys());
  ASSERT_EQ(10u, seen.size());
  EXPECT_EQ(0x00480001u, seen[0].lParam);
  EXPECT_EQ(0xC0480001u, seen[1].lParam);
  EXPECT_EQ(0x01450001u, seen[2].lParam);
  EXPECT_EQ(0x00480001u, seen[4].lParam);
  EXPECT_EQ(0x01350001u, seen[6].lParam);
}

TEST_F(KeyboardFixtureTest, PressAndReleaseSeparately) {
  PressPad("+");
  PressPad("+");
  ReleasePad("+");
  EXPECT_EQ("NUM+(dn) NUM+", DeliveredKeys());
  EXPECT_EQ(0x404E0001u, seen[1].lParam);  // auto-repeat
}

TEST_F(KeyboardFixtureTest, AnUnknownKeyNameFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(PressPad("Enter"), "no keypad key named \"Enter\"");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
