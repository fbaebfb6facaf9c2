// The hook libraries in the hook chain of 64-bit Windows (winstub_hookchain.h): Numora.exe's
// 32-bit hook, installed from its follower thread, and where it runs the companion's 64-bit
// hook, each re-installed at every mode change. A 32-bit and a 64-bit application take every
// keypad key of every mode and the mode shortcuts; what they get is compared with what the mode's
// procedure gives when it alone runs in the application's own process.
#include <gtest/gtest.h>
#include <winstub.h>
#include <winstub_hookchain.h>

#include <map>
#include <string>
#include <vector>

#include "engine.h"
#include "keyboard_fixture.h"
#include "keyscript.h"
#include "library.h"
#include "settings.h"

namespace {

using winstub::NextHookReading;
using winstub::ProcessKind;

struct ModeEntry {
  InputMode input;
  int selector;
  LRESULT (*procedure)(HookState&, int, WPARAM, LPARAM);
  bool numLockOn;  // as Numora.exe sets it on the NT family
};

const ModeEntry Modes[] = {
    {NumericInput, SelectNumeric, KeyboardProcNum, true},
    {PhoneKanaInput, SelectPhoneKana, KeyboardProcJp, false},
    {AlphabetInput, SelectAlphabet, KeyboardProcEn, false},
};

// Every keypad key, plus with its second letters, and the two shortcuts.
const char* const Scripts[] = {
    "NumLock / * - 7 8 9 4 5 6 1 2 3 0 . 8 8 ScrollLock",
    "+ 8 + + + 5 +",
    "Ctrl_ . Ctrl^",
    "Ctrl_ + Ctrl^",
};

// What an application got for one script.
struct Outcome {
  std::string typed;      // synthesized keys
  std::string received;   // what reached the application
  DWORD input;            // "input" afterwards: a shortcut applied once
  bool operator==(const Outcome& o) const {
    return typed == o.typed && received == o.received && input == o.input;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "typed \"" << o.typed << "\", received \"" << o.received << "\", input "
             << o.input;
}

// The machine as Numora.exe leaves it in a mode: "input", the letter mode of "state" that the
// install writes anyway, and NumLock.
void EnterMode(const ModeEntry& mode) {
  RegWriteDword(SettingsKey, InputValue, mode.input);
  RegWriteDword(SettingsKey, StateValue, mode.input == NumericInput ? PhoneKanaInput : mode.input);
  winstub::SetToggled(VK_NUMLOCK, mode.numLockOn);
  winstub::ClearRecords();
}

Outcome TypeScript(const char* script) {
  RunKeys(script);
  DWORD input;
  RegReadDword(SettingsKey, InputValue, &input, 99);
  return {KeyNames(winstub::Synthesized()), KeyNames(winstub::Delivered()), input};
}

class HookChainTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    KeyboardFixture::SetUp();
    ComputeExpected();
    winstub::Reset();
    winstub::SetWindows(winstub::Windows::WinXp);
    resident_ = winstub::AddProcess(ProcessKind::Bits32);
    follower_ = winstub::AddThread(resident_);
    app32_ = winstub::AddProcess(ProcessKind::Bits32);
    app64_ = winstub::AddProcess(ProcessKind::Bits64);
    companion_ = winstub::AddProcess(ProcessKind::Bits64);
    // Each process has its own copy of the library's variables.
    copies_.clear();
    running_ = 0;
    winstub::SetProcessSwitch([this](DWORD process) {
      copies_[running_] = LibraryState();
      LibraryState() = copies_[process];
      running_ = process;
    });
  }
  void TearDown() override {
    winstub::SetProcessSwitch(nullptr);
    LibraryState() = HookState();
    KeyboardFixture::TearDown();
  }

  // The mode's procedure alone in the application's process, for every mode and script.
  void ComputeExpected() {
    for (const ModeEntry& mode : Modes) {
      for (const char* script : Scripts) {
        winstub::Reset();
        winstub::SetWindows(winstub::Windows::WinXp);
        EnterMode(mode);
        HookState state;
        winstub::SetHook([&](int code, WPARAM w, LPARAM l) {
          return mode.procedure(state, code, w, l);
        });
        expected_[std::make_pair(mode.input, std::string(script))] = TypeScript(script);
      }
    }
  }

  // A mode change as the platform sees it: each installing thread, in the order given, removes
  // its hook and installs the mode's; the last one is on top.
  void Install(const ModeEntry& mode, const std::vector<DWORD>& installers) {
    for (DWORD installer : installers)
      winstub::RunOnThread(installer, [&] {
        SetHookProc(SelectUnhook);
        SetHookProc(mode.selector);
      });
  }

  // Every mode in turn, re-installed each time, typed into each application; every event is
  // handled by exactly one hook call.
  void ExpectEveryModeServed(const std::vector<DWORD>& installers) {
    for (const ModeEntry& mode : Modes) {
      for (DWORD app : {app32_, app64_}) {
        for (const char* script : Scripts) {
          SCOPED_TRACE(testing::Message() << "mode " << mode.input << ", "
                                          << (app == app32_ ? "32" : "64")
                                          << "-bit application, keys " << script);
          Install(mode, installers);
          EnterMode(mode);
          // The applications' copies start afresh, as the expected outcome's does.
          copies_[app32_] = copies_[app64_] = HookState();
          winstub::SetInputThread(app);
          const size_t callsBefore = winstub::HookCalls().size();
          const Outcome outcome = TypeScript(script);
          EXPECT_EQ(expected_[std::make_pair(mode.input, std::string(script))], outcome);
          const size_t events = HardwareEvents(script) + winstub::Synthesized().size();
          EXPECT_EQ(events, winstub::HookCalls().size() - callsBefore)
              << "each event takes one hook call";
        }
      }
    }
  }

  // Presses and releases that a script makes.
  static size_t HardwareEvents(const std::string& script) {
    size_t events = 0;
    for (size_t at = 0; at < script.size();) {
      size_t end = script.find(' ', at);
      if (end == std::string::npos) end = script.size();
      const char last = script[end - 1];
      events += last == '_' || last == '^' ? 1 : 2;
      at = end + 1;
    }
    return events;
  }

  DWORD resident_ = 0, follower_ = 0, app32_ = 0, app64_ = 0, companion_ = 0;
  std::map<DWORD, HookState> copies_;
  DWORD running_ = 0;
  std::map<std::pair<DWORD, std::string>, Outcome> expected_;
};

const NextHookReading Readings[] = {NextHookReading::RunningThread, NextHookReading::InputThread};

// Where the platform routes, Numora.exe's hook alone serves both kinds: calls for 64-bit
// processes run on its follower thread.
TEST_F(HookChainTest, TheResidentHookAloneServesBothKindsUnderEitherReading) {
  for (NextHookReading reading : Readings) {
    SCOPED_TRACE(reading == NextHookReading::RunningThread ? "reading A" : "reading B");
    winstub::SetNextHookReading(reading);
    ExpectEveryModeServed({follower_});
  }
}

// Should the companion run too, whichever hook is on top serves each key alone.
TEST_F(HookChainTest, WithTheCompanionEitherHookOnTopServesBothKindsOnce) {
  for (NextHookReading reading : Readings) {
    for (bool companionOnTop : {true, false}) {
      SCOPED_TRACE(reading == NextHookReading::RunningThread ? "reading A" : "reading B");
      SCOPED_TRACE(companionOnTop ? "companion's hook on top" : "resident's hook on top");
      winstub::SetNextHookReading(reading);
      ExpectEveryModeServed(companionOnTop ? std::vector<DWORD>{follower_, companion_}
                                           : std::vector<DWORD>{companion_, follower_});
    }
  }
}

// A routed call runs only while the installing thread pumps messages: without it, 64-bit
// applications get the keypad raw.
TEST_F(HookChainTest, AnInstallingThreadThatDoesNotPumpLeavesTheOtherKindRaw) {
  const ModeEntry& alphabet = Modes[AlphabetInput];
  Install(alphabet, {follower_});
  winstub::SetPumping(follower_, false);
  EnterMode(alphabet);
  winstub::SetInputThread(app64_);
  EXPECT_EQ((Outcome{"", "UP", AlphabetInput}), TypeScript("8"));
  EnterMode(alphabet);
  winstub::SetInputThread(app32_);
  EXPECT_EQ((Outcome{"K", "K", AlphabetInput}), TypeScript("8"));
}

// Wine runs no call elsewhere: each kind is served only while its own library's hook is on top
// (measured in a 64-bit prefix: with the companion's hook on top, a 64-bit window gets K and a
// 32-bit window the raw key).
TEST_F(HookChainTest, WithoutRoutingOnlyTheKindOfTheTopHookIsServed) {
  const ModeEntry& alphabet = Modes[AlphabetInput];
  winstub::SetRouting(false);
  struct Case {
    std::vector<DWORD> installers;
    const char* app32;  // keypad 8, received
    const char* app64;
  } cases[] = {
      {{follower_}, "K", "UP"},
      {{follower_, companion_}, "UP", "K"},
      {{companion_, follower_}, "K", "UP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installers.size());
    Install(alphabet, c.installers);
    for (auto [app, received] : {std::pair{app32_, c.app32}, std::pair{app64_, c.app64}}) {
      EnterMode(alphabet);
      winstub::SetInputThread(app);
      EXPECT_EQ(received, TypeScript("8").received);
    }
    for (DWORD installer : c.installers)
      winstub::RunOnThread(installer, [] { SetHookProc(SelectUnhook); });
  }
}

}  // namespace
