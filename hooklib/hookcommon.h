// Small pieces that the three hook procedures share.
#pragma once
#include <windows.h>

#include <cstdint>

#include "engine.h"
#include "log.h"

// Bit 31 of a hook's lParam: the key is being released.
inline bool IsKeyUp(LPARAM lParam) { return (static_cast<DWORD>(lParam) >> 31) & 1; }
// Bit 24: the extended-key flag.
inline uint8_t ExtendedFlag(LPARAM lParam) { return (static_cast<DWORD>(lParam) >> 24) & 1; }

// One synthesized press and release; the key and scan codes go out as their low 8 bits.
inline void TapKey(int32_t vk, uint8_t scan = 0, bool extended = false) {
  const DWORD flags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
  keybd_event(static_cast<BYTE>(vk), scan, flags, 0);
  keybd_event(static_cast<BYTE>(vk), scan, flags | KEYEVENTF_KEYUP, 0);
}

// The closing entries of an event that a procedure handled.
inline void LogEventEnd(LogStream& log, LRESULT result) {
  log.Line("#16");
  log.Line(" キー受付処理終了:", static_cast<LONG>(result));
  log.Dashes();
}

// The mode shortcuts, taken on a key's release: Delete or decimal switches the letter mode, plus
// the numeric mode. Each mode logs the switch in its own words.
inline void ApplyModeShortcut(WPARAM wParam, LogStream& log, const char* letterSwitchLine,
                              const char* numericSwitchLine) {
  if (wParam == VK_DELETE || wParam == VK_DECIMAL) {
    ToggleLetterMode();
    log.Line(letterSwitchLine);
  } else if (wParam == VK_ADD) {
    ToggleNumericMode();
    log.Line(numericSwitchLine);
  }
}
