// The keypad shortcuts that switch the input mode, the Ctrl test and the OS family refresh.
#include "engine.h"
#include "log.h"
#include "osinfo.h"
#include "settings.h"

namespace {

// InputMode values of "input" and "state".
constexpr DWORD Numeric = 0;
constexpr DWORD PhoneKana = 1;
constexpr DWORD Alphabet = 2;

}  // namespace

int IsCtrlDown() { return (GetKeyState(VK_CONTROL) & 0x80) ? 1 : 0; }

int ToggleLetterMode() {
  if (!IsCtrlDown()) return 0;
  DWORD input;
  RegReadDword(SettingsKey, "input", &input, Numeric);
  switch (input) {
    case Numeric:
    case PhoneKana:
      RegWriteDword(SettingsKey, "input", Alphabet);
      return 1;
    case Alphabet:
      RegWriteDword(SettingsKey, "input", PhoneKana);
      return 1;
    default:
      return 0;
  }
}

int ToggleNumericMode() {
  if (!IsCtrlDown()) return 0;
  DWORD input;
  DWORD lastLetterMode;
  RegReadDword(SettingsKey, "input", &input, Numeric);
  RegReadDword(SettingsKey, "state", &lastLetterMode, Numeric);
  switch (input) {
    case Numeric:
      RegWriteDword(SettingsKey, "input", lastLetterMode);
      return 1;
    case PhoneKana:
    case Alphabet:
      RegWriteDword(SettingsKey, "input", Numeric);
      return 1;
    default:
      return 0;
  }
}

void RefreshNtFamily(HookState& state, LogStream& log) {
  char name[OsNameSize];
  if (!GetOsName(name, OsNaming::HookLibrary)) {
    state.NtFamily = 0;
    log.AlwaysLine("ＯＳの取得に失敗");
    return;
  }
  state.NtFamily = IsNtFamily(name);
  log.AlwaysLine(state.NtFamily ? "このマシンのＯＳはNT系" : "このマシンのＯＳは98系");
}
