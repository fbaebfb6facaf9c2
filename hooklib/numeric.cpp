// The numeric mode: the keypad types digits as usual; only Ctrl with plus is looked at.
#include "engine.h"
#include "hookcommon.h"
#include "log.h"
#include "settings.h"

LRESULT KeyboardProcNum(HookState& state, int code, WPARAM wParam, LPARAM lParam) {
  RegReadDword(SettingsKey, LogValue, &state.LogEnabled, 0);
  LogStream log(state.LogEnabled);
  if (state.LogEnabled) {
    log.Open();
    log.Line("KeyboardProcNum");
  }
  if (code < 0) return CallNextHookEx(state.HookHandle, code, wParam, lParam);
  if (code > 0) return 0;

  // The release of plus never reaches the application, whether or not the mode changed.
  if (IsKeyUp(lParam) && wParam == VK_ADD) {
    ToggleNumericMode();
    return 1;
  }
  LogEventEnd(log, 0);
  return 0;
}
