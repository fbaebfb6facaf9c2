/*
 * Drives SetHookProc and DllMain through the stubbed Windows layer: each selector's install, the
 * registry "state" value, which multi-tap fields an install resets, unknown and repeated
 * selectors, a refused hook, the log lines and the PC-9800 refusal. Each test starts from a
 * default LibraryState and ends with an unhook, so no hook or pending kana carries over between
 * tests.
 */
#include "library.h"

#include <gtest/gtest.h>
#include <winstub.h>

#include <string>

#include "engine.h"
#include "keyboard_fixture.h"
#include "log_text.h"
#include "settings.h"

namespace {

class SetHookProcTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    KeyboardFixture::SetUp();
    // Resets the shared per-process state, which otherwise keeps whatever the previous test left
    // in it.
    LibraryState() = HookState();
  }
  void TearDown() override { SetHookProc(SelectUnhook); }

  // 0xDEAD differs from the 1 and 2 that installs write, so a value that was never written can be
  // told apart.
  static DWORD Setting(const char* name, DWORD missing = 0xDEAD) {
    DWORD value;
    RegReadDword(SettingsKey, name, &value, missing);
    return value;
  }
};

TEST_F(SetHookProcTest, EachSelectorInstallsItsProcedureAndRecordsTheLetterMode) {
  struct Case {
    int selector;
    const char* typedForKeypad8;  // what keypad 8 types once installed
    DWORD state;                  // "state" afterwards (0xDEAD: not written)
  } cases[] = {
      {SelectAlphabet, "K", 2},
      {SelectPhoneKana, "K A", 1},
      {SelectNumeric, "", 0xDEAD},
  };
  // Keypad 8 is position 5: the alphabet layer types K, the kana cycle's first tap types K then A,
  // and the numeric procedure synthesizes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    winstub::Reset();
    winstub::SetWindows(winstub::Windows::Win98);  // no NumLock correction in the letter modes
    winstub::SetToggled(VK_NUMLOCK, true);
    EXPECT_EQ(1, SetHookProc(c.selector));
    EXPECT_EQ(c.state, Setting(StateValue));
    TapPad("8");
    EXPECT_EQ(c.typedForKeypad8, SynthesizedKeys());
    EXPECT_EQ(1, SetHookProc(SelectUnhook));
    winstub::ClearRecords();
    TapPad("8");
    // After the unhook, the key reaches the program unchanged.
    EXPECT_EQ("NUM8", DeliveredKeys()) << "the hook is still installed";
  }
}

TEST_F(SetHookProcTest, StateFollowsTheLetterModeInstalledLast) {
  SetHookProc(SelectPhoneKana);
  EXPECT_EQ(1u, Setting(StateValue));
  SetHookProc(SelectUnhook);
  SetHookProc(SelectAlphabet);
  EXPECT_EQ(2u, Setting(StateValue));
  SetHookProc(SelectUnhook);
  SetHookProc(SelectNumeric);
  // The numeric install writes no "state", so the alphabet's 2 remains.
  EXPECT_EQ(2u, Setting(StateValue));
}

// Multi-tap state as a busy kana procedure leaves it, and held keys.
void LeaveMultiTapState(HookState& s) {
  // Every field gets a non-default value, so the checks show which ones an install resets.
  s.PendingPosition = 7;
  s.TapIndex = 3;
  s.SmallState = 1;
  s.VoicedState = 2;
  s.KanaModified = 1;
  s.AlphaHeldPosition = 5;
  s.KanaHeldPosition = 9;
}

void ExpectMultiTapStateReset(const HookState& s) {
  EXPECT_EQ(-1, s.PendingPosition);
  EXPECT_EQ(-1, s.TapIndex);
  EXPECT_EQ(0, s.SmallState);
  EXPECT_EQ(0, s.VoicedState);
  // KanaModified is zeroed by every call, install or not; the four fields above it are reset only
  // by an install.
  EXPECT_EQ(0, s.KanaModified);
  EXPECT_EQ(5, s.AlphaHeldPosition) << "held keys are never reset";
  EXPECT_EQ(9, s.KanaHeldPosition);
}

TEST_F(SetHookProcTest, InstallResetsTheMultiTapStateOfThisProcessOnly) {
  // Another process in the middle of a kana: its own copy of the state, driven by its own
  // kana procedure.
  winstub::SetWindows(winstub::Windows::Win98);
  winstub::SetToggled(VK_NUMLOCK, true);
  HookState otherProcess;
  auto otherProcedure = [&](int code, WPARAM w, LPARAM l) {
    return KeyboardProcJp(otherProcess, code, w, l);
  };
  winstub::SetHook(otherProcedure);
  TapPad("8");
  // The first tap on 8 in the other process types か as K A and leaves its tap pending.
  ASSERT_EQ("K A", SynthesizedKeys());
  const HookState otherBefore = otherProcess;

  LeaveMultiTapState(LibraryState());
  SetHookProc(SelectPhoneKana);
  ExpectMultiTapStateReset(LibraryState());

  EXPECT_EQ(otherBefore.PendingPosition, otherProcess.PendingPosition);
  EXPECT_EQ(otherBefore.TapIndex, otherProcess.TapIndex);
  // Set again so that the next tap goes to the other process's procedure rather than the one
  // SetHookProc just installed.
  winstub::SetHook(otherProcedure);
  winstub::ClearRecords();
  TapPad("8");
  // The second tap erases か with BS and types き, so the other copy kept its position and tap.
  EXPECT_EQ("BS K I", SynthesizedKeys()) << "the other process's kana goes on";
}

TEST_F(SetHookProcTest, UnknownSelectorsChangeNoHookAndReturn1) {
  winstub::SetWindows(winstub::Windows::Win98);
  winstub::SetToggled(VK_NUMLOCK, true);
  ASSERT_EQ(1, SetHookProc(SelectAlphabet));
  const HHOOK installed = LibraryState().HookHandle;
  RegWriteDword(SettingsKey, StateValue, 7);
  for (int selector : {0, 5, 10, -1}) {
    SCOPED_TRACE(selector);
    LibraryState().KanaModified = 1;
    LibraryState().PendingPosition = 7;
    EXPECT_EQ(1, SetHookProc(selector));
    // Every call zeroes KanaModified, but only an install resets PendingPosition, so 7 survives.
    EXPECT_EQ(0, LibraryState().KanaModified);
    EXPECT_EQ(7, LibraryState().PendingPosition);
    EXPECT_EQ(installed, LibraryState().HookHandle);
    LibraryState().PendingPosition = -1;
    winstub::ClearRecords();
    TapPad("8");
    EXPECT_EQ("K", SynthesizedKeys()) << "the alphabet hook is still installed";
  }
  EXPECT_EQ(7u, Setting(StateValue));
}

TEST_F(SetHookProcTest, UnhookTwiceOrBeforeAnyInstallReturns1) {
  for (int selector : {9, 9, 0, -1}) EXPECT_EQ(1, SetHookProc(selector));
  // Unhook and unknown selectors only read the settings key, so it never comes to exist.
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, SettingsKey)) << "nothing is written";
  ASSERT_EQ(1, SetHookProc(SelectAlphabet));
  EXPECT_EQ(1, SetHookProc(SelectUnhook));
  EXPECT_EQ(1, SetHookProc(SelectUnhook));
  winstub::SetToggled(VK_NUMLOCK, true);
  TapPad("8");
  EXPECT_EQ("NUM8", DeliveredKeys());
  EXPECT_EQ("", SynthesizedKeys());
}

TEST_F(SetHookProcTest, RefusedHookReturns0KeepsStateAndStillResets) {
  RegWriteDword(SettingsKey, StateValue, 1);
  winstub::SetHookFails(true);
  LeaveMultiTapState(LibraryState());
  // The multi-tap reset comes before SetWindowsHookExA, so it happens even when the hook is
  // refused; "state" is written only after success, so 1 remains.
  EXPECT_EQ(0, SetHookProc(SelectAlphabet));
  EXPECT_EQ(nullptr, LibraryState().HookHandle);
  EXPECT_EQ(1u, Setting(StateValue));
  ExpectMultiTapStateReset(LibraryState());
}

class SetHookProcLogTest : public SetHookProcTest {
 protected:
  void SetUp() override {
    SetHookProcTest::SetUp();
    RegWriteDword(SettingsKey, LogValue, 1);
  }
  // With no valid "install" folder, BuildLogPath falls back to C:\, so the log is read from there.
  static std::string Log() { return winstub::ReadFile("C:\\Numora.log"); }
};

TEST_F(SetHookProcLogTest, EntriesPerSelector) {
  struct Case {
    int selector;
    bool hookFails;
    std::string lines;
  } cases[] = {
      {SelectPhoneKana, false, LogDashes + "\r\nSetHookProc(2)\r\nフック関数を登録(Jp)\r\n"},
      {SelectAlphabet, false, LogDashes + "\r\nSetHookProc(1)\r\nフック関数を登録(En)\r\n"},
      {SelectNumeric, false, LogDashes + "\r\nSetHookProc(3)\r\nフック関数を登録(Num)\r\n"},
      {SelectAlphabet, true, LogDashes + "\r\nSetHookProc(1)\r\nフック関数を登録(En)\r\n"},
      {SelectUnhook, false, LogDashes + "\r\nSetHookProc(9)\r\nフック関数を解除する\r\n"},
      {-1, false, LogDashes + "\r\nSetHookProc(-1)\r\n"},
  };
  // A refused hook logs the same lines as a successful one because the entry is written before the
  // handle is checked; an unknown selector logs only the dashes and the call line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    winstub::Reset();
    RegWriteDword(SettingsKey, LogValue, 1);
    winstub::SetHookFails(c.hookFails);
    SetHookProc(c.selector);
    EXPECT_EQ(c.lines, Log());
    // No path leaves the log file open.
    EXPECT_EQ(0u, winstub::OpenFileCount());
  }
}

TEST(DllMainTest, RefusesAPc98KeyboardWithOneBox) {
  struct Case {
    int subtype;
    DWORD reason;
    BOOL accepted;
    size_t boxes;
  } cases[] = {
      {4, DLL_PROCESS_ATTACH, TRUE, 0},
      {13, DLL_PROCESS_ATTACH, FALSE, 1},
      {13, DLL_THREAD_ATTACH, TRUE, 0},
      {13, DLL_PROCESS_DETACH, TRUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtype);
    SCOPED_TRACE(c.reason);
    winstub::Reset();
    winstub::SetKeyboardSubtype(c.subtype);
    // Subtype 13 is refused only on process attach; for any other reason DllMain returns TRUE
    // before the keyboard is queried.
    EXPECT_EQ(c.accepted, DllMain(nullptr, c.reason, nullptr));
    ASSERT_EQ(c.boxes, winstub::MessageBoxes().size());
    for (const winstub::MessageBoxRecord& box : winstub::MessageBoxes()) {
      EXPECT_EQ(nullptr, box.owner);
      EXPECT_EQ("このアプリケーションはPC9800シリーズでは利用できません。", box.text);
      EXPECT_EQ("実行エラー", box.caption);
      EXPECT_EQ(MB_OK | MB_ICONWARNING, box.type);
    }
  }
}

}  // namespace
