#include <gtest/gtest.h>
#include <winstub.h>

#include <filesystem>
#include <string>

#include "engine.h"
#include "log.h"
#include "settings.h"

namespace {

constexpr LONG Absent = -1;

class TogglesTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }
  void TearDown() override { EXPECT_EQ(0u, winstub::OpenKeyCount()); }
  static LONG Read(const char* name) {
    DWORD value = 0;
    return RegReadDword(SettingsKey, name, &value, 0) ? static_cast<LONG>(value) : Absent;
  }
};

// The mode shortcuts: Ctrl, "input" and "state" before, the result and "input" after.
struct ToggleCase {
  int (*toggle)();
  const char* name;
  bool ctrlDown;
  LONG input;
  LONG lastLetterMode;
  int result;
  LONG inputAfter;
};

const ToggleCase ToggleCases[] = {
    {ToggleLetterMode, "letter", false, 1, Absent, 0, 1},
    {ToggleLetterMode, "letter", true, 0, Absent, 1, 2},
    {ToggleLetterMode, "letter", true, 1, Absent, 1, 2},
    {ToggleLetterMode, "letter", true, 2, Absent, 1, 1},
    {ToggleLetterMode, "letter", true, 7, Absent, 0, 7},
    {ToggleLetterMode, "letter", true, Absent, Absent, 1, 2},
    {ToggleNumericMode, "numeric", false, 2, 2, 0, 2},
    {ToggleNumericMode, "numeric", true, 0, Absent, 1, 0},
    {ToggleNumericMode, "numeric", true, 0, 1, 1, 1},
    {ToggleNumericMode, "numeric", true, 0, 2, 1, 2},
    {ToggleNumericMode, "numeric", true, 1, 2, 1, 0},
    {ToggleNumericMode, "numeric", true, 2, 1, 1, 0},
    {ToggleNumericMode, "numeric", true, 3, 1, 0, 3},
    {ToggleNumericMode, "numeric", true, Absent, 2, 1, 2},
};

TEST_F(TogglesTest, ModeShortcuts) {
  for (const ToggleCase& c : ToggleCases) {
    SCOPED_TRACE(std::string(c.name) + " ctrl " + std::to_string(c.ctrlDown) + " input " +
                 std::to_string(c.input) + " state " + std::to_string(c.lastLetterMode));
    winstub::Reset();
    winstub::SetKeyDown(VK_CONTROL, c.ctrlDown);
    if (c.input != Absent) RegWriteDword(SettingsKey, InputValue, c.input);
    if (c.lastLetterMode != Absent) RegWriteDword(SettingsKey, StateValue, c.lastLetterMode);
    EXPECT_EQ(c.result, c.toggle());
    EXPECT_EQ(c.inputAfter, Read(InputValue));
    EXPECT_EQ(c.lastLetterMode, Read(StateValue));
  }
}

TEST_F(TogglesTest, FailedWriteStillCounts) {
  RegWriteDword(SettingsKey, InputValue, 2);
  winstub::SetRegistryReadOnly(true);
  winstub::SetKeyDown(VK_CONTROL, true);
  EXPECT_EQ(1, ToggleLetterMode());
  EXPECT_EQ(1, ToggleNumericMode());
  EXPECT_EQ(2, Read(InputValue));
}

TEST_F(TogglesTest, CtrlDownFollowsTheKeyState) {
  EXPECT_EQ(0, IsCtrlDown());
  winstub::SetKeyDown(VK_CONTROL, true);
  EXPECT_EQ(1, IsCtrlDown());
  winstub::SetToggled(VK_CONTROL, true);
  winstub::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(0, IsCtrlDown());  // the toggle bit is not the down bit
}

// The OS family of every Windows the stand-in reports, and the log line it writes.
struct FamilyCase {
  winstub::Windows windows;
  bool versionFails;
  DWORD ntFamily;
  const char* logLine;
};

const FamilyCase FamilyCases[] = {
    {winstub::Windows::Win32s, false, 0, "このマシンのＯＳは98系（Microsoft Windows(R)3.1）"},
    {winstub::Windows::Win95, false, 0, "このマシンのＯＳは98系（Microsoft Windows(R)95）"},
    {winstub::Windows::Win98, false, 0, "このマシンのＯＳは98系（Microsoft Windows(R)98）"},
    {winstub::Windows::WinMe, false, 0, "このマシンのＯＳは98系（Microsoft Windows(R)Me）"},
    {winstub::Windows::Nt4, false, 1,
     "このマシンのＯＳはNT系（Microsoft WindowsNT(R) 4.0 Workstation）"},
    {winstub::Windows::Win2000, false, 1,
     "このマシンのＯＳはNT系（Microsoft Windows(R) 2000 Professional）"},
    {winstub::Windows::WinXp, false, 1, "このマシンのＯＳはNT系（Microsoft Windows(R) XP）"},
    {winstub::Windows::Win10, false, 1, "このマシンのＯＳはNT系（Microsoft Windows(R) 10）"},
    {winstub::Windows::Unknown, false, 0, "ＯＳの取得に失敗"},
    {winstub::Windows::Win2000, true, 0, "ＯＳの取得に失敗"},
};

TEST_F(TogglesTest, RefreshNtFamily) {
  for (const FamilyCase& c : FamilyCases) {
    SCOPED_TRACE(c.logLine + std::to_string(static_cast<int>(c.windows)));
    winstub::Reset();
    winstub::SetWindows(c.windows);
    winstub::SetVersionFails(c.versionFails);
    HookState state;
    state.NtFamily = 1 - c.ntFamily;
    DWORD enabled = 1;
    {
      LogStream log(enabled);
      log.Open();
      enabled = 0;  // the family line is written whenever the stream is open
      RefreshNtFamily(state, log);
    }
    EXPECT_EQ(c.ntFamily, state.NtFamily);
    EXPECT_EQ(std::string(c.logLine) + "\r\n", winstub::ReadFile("C:\\Numora.log"));
  }
}

}  // namespace
