#include <gtest/gtest.h>

#include <string>

#include "engine.h"
#include "keyboard_fixture.h"
#include "keyscript.h"
#include "log_text.h"
#include "settings.h"

namespace {

class NumericTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    KeyboardFixture::SetUp();
    Bind();
    winstub::SetToggled(VK_NUMLOCK, true);
  }
  void Bind() {
    winstub::SetHook([this](int c, WPARAM w, LPARAM l) { return KeyboardProcNum(state, c, w, l); });
  }
  static DWORD Input() {
    DWORD input = 99;
    RegReadDword(SettingsKey, InputValue, &input, 99);
    return input;
  }
  HookState state;
};

// A key sequence with the "input" and "state" values before it (-1: absent), what the
// application receives and "input" after it.
struct NumericCase {
  const char* keys;
  LONG input;
  LONG lastLetterMode;
  const char* delivered;
  LONG inputAfter;
};

const NumericCase NumericCases[] = {
    {"8 . NumLock Enter K", 0, 2, "NUM8 NUM. NUMLOCK ENTER K", 0},
    {"+", 0, 2, "NUM+(dn)", 0},
    {"Ctrl_ + Ctrl^", 0, 2, "CTRL(dn) NUM+(dn) CTRL(up)", 2},
    {"Ctrl_ + Ctrl^", 0, 1, "CTRL(dn) NUM+(dn) CTRL(up)", 1},
    {"Ctrl_ + Ctrl^", 0, -1, "CTRL(dn) NUM+(dn) CTRL(up)", 0},
    {"Ctrl_ + Ctrl^", -1, 2, "CTRL(dn) NUM+(dn) CTRL(up)", 2},  // a missing "input" reads 0
    {"Ctrl_ + Ctrl^", 1, 1, "CTRL(dn) NUM+(dn) CTRL(up)", 0},   // a letter mode still set
    {"Ctrl_ . Ctrl^", 0, 2, "CTRL(dn) NUM. CTRL(up)", 0},
    {"Ctrl_ . Ctrl^", 2, 2, "CTRL(dn) NUM. CTRL(up)", 2},
};

TEST_F(NumericTest, KeySequences) {
  for (const NumericCase& c : NumericCases) {
    SCOPED_TRACE(c.keys);
    winstub::Reset();
    Bind();
    winstub::SetToggled(VK_NUMLOCK, true);
    if (c.input >= 0) RegWriteDword(SettingsKey, InputValue, c.input);
    if (c.lastLetterMode >= 0) RegWriteDword(SettingsKey, StateValue, c.lastLetterMode);
    RunKeys(c.keys);
    EXPECT_EQ("", SynthesizedKeys());
    EXPECT_EQ(c.delivered, DeliveredKeys());
    EXPECT_EQ(static_cast<DWORD>(c.inputAfter), Input());
  }
}

TEST_F(NumericTest, PlusReleaseWithPositiveCodePassesAndSwitchesNothing) {
  RegWriteDword(SettingsKey, InputValue, 0);
  RegWriteDword(SettingsKey, StateValue, 2);
  winstub::SetKeyDown(VK_CONTROL, true);
  const LPARAM release = winstub::MakeLParam({VK_ADD, 0x4E, false, true}, true);
  state.HookHandle = FakeHookHandle;
  winstub::SetNextHookResult(NextHookResult);
  EXPECT_EQ(0, KeyboardProcNum(state, 1, VK_ADD, release));
  EXPECT_EQ(0u, Input());
  EXPECT_EQ(NextHookResult, KeyboardProcNum(state, -1, VK_ADD, release));
  EXPECT_EQ(0u, Input());
  const std::vector<winstub::NextHookCall> chained = {{FakeHookHandle, -1, VK_ADD, release}};
  EXPECT_EQ(chained, winstub::NextHookCalls()) << "only a negative code goes to the next hook";
  EXPECT_EQ(1, KeyboardProcNum(state, 0, VK_ADD, release));
  EXPECT_EQ(2u, Input());
}

TEST_F(NumericTest, Log) {
  PlaceLibraryIn("C:\\Numora");
  RegWriteString(SettingsKey, InstallValue, "C:\\Numora");
  RegWriteDword(SettingsKey, LogValue, 1);
  auto log = [] { return winstub::ReadFile("C:\\Numora\\Numora.log"); };
  RunKeys("8_");
  EXPECT_EQ("KeyboardProcNum\r\n#16\r\n キー受付処理終了:0\r\n" + std::string(76, '-') + "\r\n",
            log());
  const size_t before = log().size();
  RunKeys("+^");  // the discarded release writes only the procedure's name
  EXPECT_EQ("KeyboardProcNum\r\n", log().substr(before));
}

}  // namespace
