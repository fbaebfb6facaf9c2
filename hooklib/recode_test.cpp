#include <gtest/gtest.h>
#include <winstub.h>

#include <string>

#include "engine.h"
#include "keyboard_fixture.h"
#include "keytables.h"
#include "settings.h"

namespace {

class RecodeTest : public KeyboardFixture {
 protected:
  static LPARAM Flags(bool extended, bool up = false) {
    return winstub::MakeLParam({0, 0x48, extended, up}, up);
  }
  HookState state;
};

// One event: NumLock light, virtual-key code, extended flag and the position it is.
struct RecodeCase {
  bool numLockOn;
  WPARAM vk;
  bool extended;
  int position;
};

const RecodeCase RecodeCases[] = {
    {true, VK_NUMPAD7, false, 4},   {false, VK_HOME, false, 4},
    {false, VK_HOME, true, NotKeypad},      // the navigation block's Home
    {true, VK_HOME, false, NotKeypad},      // keypad 7 with Shift and NumLock on
    {false, VK_NUMPAD7, false, NotKeypad},  // only the table of the light is searched
    {true, VK_NUMPAD8, false, 5},   {false, VK_UP, false, 5},   {false, VK_UP, true, NotKeypad},
    {true, VK_NUMPAD5, false, 9},   {false, VK_CLEAR, false, 9},
    {true, VK_NUMPAD0, false, 16},  {false, VK_INSERT, false, 16},
    {false, VK_INSERT, true, NotKeypad},
    {true, VK_DECIMAL, false, 18},  {false, VK_DELETE, false, 18},
    {false, VK_DELETE, true, NotKeypad},
    {true, VK_NUMLOCK, true, 0},    {false, VK_NUMLOCK, true, 0},
    {true, VK_NUMLOCK, false, NotKeypad},   // as SetNumLock synthesizes it
    {true, VK_DIVIDE, true, 1},     {true, VK_DIVIDE, false, NotKeypad},
    {true, VK_SUBTRACT, false, 3},  {false, VK_SUBTRACT, false, 3},
    {true, VK_ADD, false, 7},       {true, VK_MULTIPLY, false, 2},
    {true, VK_SCROLL, false, 19},   {false, VK_SCROLL, false, 19},
    {true, VK_RETURN, true, NotKeypad},     // the keypad's Enter
    {false, VK_RIGHT, false, 10},   {true, VK_RIGHT, false, NotKeypad},
    {true, 'K', false, NotKeypad},
    {true, 0xFFFFFFFF, false, NotKeypad},   // the holes never match
    {true, 0x100 + VK_NUMPAD8, false, NotKeypad},  // all 32 bits are compared
};

TEST_F(RecodeTest, Positions) {
  for (const RecodeCase& c : RecodeCases) {
    SCOPED_TRACE("vk " + std::to_string(c.vk) + (c.extended ? " extended" : "") +
                 (c.numLockOn ? " NumLock on" : " NumLock off"));
    winstub::SetToggled(VK_NUMLOCK, c.numLockOn);
    EXPECT_EQ(c.position, RecodeCheck(state, 0, c.vk, Flags(c.extended)));
    EXPECT_EQ(c.position, RecodeCheck(state, 0, c.vk, Flags(c.extended, true)));
  }
}

TEST_F(RecodeTest, RefreshesTheLogSwitch) {
  state.LogEnabled = 1;
  RecodeCheck(state, 0, VK_NUMPAD8, Flags(false));
  EXPECT_EQ(0u, state.LogEnabled);
  EXPECT_FALSE(winstub::FileExists("C:\\Numora.log"));
  RegWriteDword(SettingsKey, LogValue, 5);
  RecodeCheck(state, 0, VK_NUMPAD8, Flags(false));
  EXPECT_EQ(5u, state.LogEnabled);
}

TEST_F(RecodeTest, LogOfAKeyReleaseOffTheKeypad) {
  RegWriteDword(SettingsKey, LogValue, 1);
  RecodeCheck(state, 0, 'K', static_cast<LPARAM>(static_cast<int32_t>(0xC0250001)));
  const std::string dashes(76, '-');
  EXPECT_EQ(dashes + "\r\nRecodeCheck(0,75,-1071316991)\r\nキーボード入力情報を受け取る\r\n"
                     " WPARAM:0000004B\r\n LPARAM:C0250001\r\n 回数:0001\r\n CODE:25\r\n"
                     " 拡張キー:0\r\n 予約:00\r\n ALT:0\r\n 前回キー:1\r\n 現在ｷｰ:1\r\n"
                     " NumLock状態を取得\r\n NumLock:未点灯\r\ni:20\r\n",
            winstub::ReadFile("C:\\Numora.log"));
}

TEST_F(RecodeTest, LogOfScrollLock) {
  RegWriteDword(SettingsKey, LogValue, 1);
  winstub::SetToggled(VK_NUMLOCK, true);
  RecodeCheck(state, 0, VK_SCROLL, Flags(false));
  const std::string log = winstub::ReadFile("C:\\Numora.log");
  EXPECT_NE(std::string::npos, log.find(" NumLock:点灯\r\n処理を行う必要のあるキーコード:19\r\n"
                                        "　キー配列:19\r\n　ヒットしたテーブル:-2\r\ni:19\r\n"));
}

}  // namespace
