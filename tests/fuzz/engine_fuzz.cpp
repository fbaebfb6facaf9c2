// Random event streams through the three hook procedures of one process, with mode changes in
// between that keep whatever state the previous procedure left, and random Ctrl, NumLock, log
// switch and Windows version. Checks the invariants of the engine's state after every step.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <functional>

#include "engine.h"
#include "hookstate.h"
#include "keytables.h"
#include "settings.h"
#include "winstub.h"

namespace {

using Procedure = LRESULT (*)(HookState&, int, WPARAM, LPARAM);
const Procedure Procedures[] = {KeyboardProcEn, KeyboardProcJp, KeyboardProcNum};

const winstub::Windows Versions[] = {
    winstub::Windows::Win32s, winstub::Windows::Win95,  winstub::Windows::Win98,
    winstub::Windows::WinMe,  winstub::Windows::Nt4,    winstub::Windows::Win2000,
    winstub::Windows::WinXp,  winstub::Windows::Win10,  winstub::Windows::Unknown};

// Keys worth hitting often: the keypad in both NumLock states, Ctrl, Shift, Enter, letters.
const BYTE InterestingKeys[] = {
    VK_NUMLOCK, VK_DIVIDE, VK_MULTIPLY, VK_SUBTRACT, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9, VK_ADD,
    VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD1,  VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD0, VK_DECIMAL,
    VK_SCROLL,  VK_HOME,   VK_UP,       VK_PRIOR,    VK_LEFT,    VK_CLEAR,   VK_RIGHT,   VK_END,
    VK_DOWN,    VK_NEXT,   VK_INSERT,   VK_DELETE,   VK_CONTROL, VK_SHIFT,   VK_RETURN,  'K'};

bool IsMappedPosition(LONG value) {
  return value == -1 || (IsPosition(value) && KeypadTableNumOn[value].vk != NoKey);
}

bool InRange(LONG value, LONG low, LONG high) { return value >= low && value <= high; }

void CheckInvariants(const HookState& s) {
  const bool ok = InRange(s.PendingPosition, -1, NotKeypad) &&
                  IsMappedPosition(s.AlphaHeldPosition) && IsMappedPosition(s.KanaHeldPosition) &&
                  InRange(s.TapIndex, -1, KanaRows - 1) &&
                  InRange(s.SmallState, 0, 1) && InRange(s.VoicedState, 0, 2) &&
                  InRange(s.KanaModified, 0, 1) && s.NtFamily <= 1;
  if (!ok) std::abort();
}

}  // namespace

// Every input starts a fresh simulated machine, whose drive folder is made and removed each
// time: in memory, unless TMPDIR says otherwise, that is ten times faster.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TMPDIR", "/dev/shm", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  winstub::Reset();
  RegWriteString(SettingsKey, InstallValue, "C:");  // the log goes to C:\Numora.log
  HookState state;
  Procedure procedure = Procedures[0];
  winstub::SetHook([&](int code, WPARAM w, LPARAM l) { return procedure(state, code, w, l); });

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:  // mode change without any reset
        procedure = Procedures[input.ConsumeIntegralInRange<size_t>(0, 2)];
        break;
      case 1:
      case 2:
      case 3: {  // a key event from the keyboard, with the keys the hook synthesizes after it
        const BYTE vk = input.ConsumeBool() ? input.PickValueInArray(InterestingKeys)
                                            : input.ConsumeIntegral<BYTE>();
        winstub::Queue(vk, input.ConsumeIntegral<BYTE>(), input.ConsumeBool(), input.ConsumeBool());
        winstub::Pump();
        break;
      }
      case 4: {  // any call the platform could make, then what it synthesized
        const int code = input.ConsumeIntegral<int>();
        const WPARAM wParam = input.ConsumeIntegral<WPARAM>();
        const LPARAM lParam = input.ConsumeIntegral<LPARAM>();
        procedure(state, code, wParam, lParam);
        winstub::Pump();
        break;
      }
      case 5:
        winstub::SetKeyDown(VK_CONTROL, input.ConsumeBool());
        break;
      case 6:
        winstub::SetToggled(VK_NUMLOCK, input.ConsumeBool());
        winstub::SetKeyDown(VK_NUMLOCK, input.ConsumeBool());
        break;
      case 7:
        RegWriteDword(SettingsKey, LogValue, input.ConsumeBool() ? input.ConsumeIntegral<DWORD>() : 0);
        break;
      case 8:
        winstub::SetWindows(input.PickValueInArray(Versions));
        winstub::SetVersionFails(input.ConsumeIntegralInRange<int>(0, 7) == 0);
        break;
      case 9:
        RegWriteDword(SettingsKey, input.ConsumeBool() ? InputValue : StateValue,
                      input.ConsumeIntegralInRange<DWORD>(0, 3));
        break;
    }
    CheckInvariants(state);
    winstub::ClearRecords();
  }
  return 0;
}
