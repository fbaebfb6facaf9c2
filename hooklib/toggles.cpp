// The keypad shortcuts that switch the input mode, the Ctrl test and the OS family refresh.
#include "engine.h"
#include "log.h"
#include "mbcs.h"
#include "osinfo.h"
#include "settings.h"

int IsCtrlDown() { return (GetKeyState(VK_CONTROL) & 0x80) ? 1 : 0; }

int ToggleLetterMode() {
  if (!IsCtrlDown()) return 0;
  DWORD input;
  RegReadDword(SettingsKey, InputValue, &input, NumericInput);
  switch (input) {
    case NumericInput:
    case PhoneKanaInput:
      RegWriteDword(SettingsKey, InputValue, AlphabetInput);
      return 1;
    case AlphabetInput:
      RegWriteDword(SettingsKey, InputValue, PhoneKanaInput);
      return 1;
    default:
      return 0;
  }
}

int ToggleNumericMode() {
  if (!IsCtrlDown()) return 0;
  DWORD input;
  DWORD lastLetterMode;
  RegReadDword(SettingsKey, InputValue, &input, NumericInput);
  RegReadDword(SettingsKey, StateValue, &lastLetterMode, NumericInput);
  switch (input) {
    case NumericInput:
      RegWriteDword(SettingsKey, InputValue, lastLetterMode);
      return 1;
    case PhoneKanaInput:
    case AlphabetInput:
      RegWriteDword(SettingsKey, InputValue, NumericInput);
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
  char line[sizeof "このマシンのＯＳは98系（）" + OsNameSize];
  CopyBounded(line, sizeof line, state.NtFamily ? "このマシンのＯＳはNT系（" : "このマシンのＯＳは98系（");
  AppendBounded(line, sizeof line, name);
  AppendBounded(line, sizeof line, "）");
  log.AlwaysLine(line);
}
