// Which keypad position a key event is, by the table of the current NumLock state.
#include "engine.h"
#include "hookcommon.h"
#include "keytables.h"
#include "log.h"
#include "settings.h"

int RecodeCheck(HookState& state, int code, WPARAM wParam, LPARAM lParam) {
  RegReadDword(SettingsKey, LogValue, &state.LogEnabled, 0);
  LogStream log(state.LogEnabled);
  if (state.LogEnabled) log.Open();
  log.EventHeader(code, wParam, lParam);

  log.Line(" NumLock状態を取得");
  const bool numLockOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  log.Line(numLockOn ? " NumLock:点灯" : " NumLock:未点灯");
  const KeyEntry* table = numLockOn ? KeypadTableNumOn : KeypadTableNumOff;

  const uint8_t extended = ExtendedFlag(lParam);
  int result = NotKeypad;
  for (int pos = 0; pos < KeypadPositions; ++pos) {
    const KeyEntry& entry = table[pos];
    // A hole must not match a wParam whose bits happen to equal NoKey.
    if (entry.vk == NoKey || entry.extended != extended) continue;
    if (wParam != static_cast<WPARAM>(entry.vk)) continue;
    result = pos;
    log.Line("処理を行う必要のあるキーコード:", pos);
    log.Line("　キー配列:", pos);
    log.Line("　ヒットしたテーブル:", PrimaryKeys[pos].vk);
    break;
  }
  log.Line("i:", result);
  return result;
}
