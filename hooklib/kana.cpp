// The phone-kana mode: each keypad key carries a row of the syllabary; repeated presses step
// through it. The mode taps the romaji keys and the application's input method composes them.
#include "engine.h"
#include "hookcommon.h"
#include "keytables.h"
#include "log.h"
#include "osinfo.h"

namespace {

constexpr LONG Idle = -1;  // PendingPosition: nothing typed since the last reset
constexpr LONG NothingHeld = -1;
constexpr int32_t None = -1;
constexpr int NumLockPosition = 0;
constexpr int SmallKey = 2;
constexpr int VoicedKey = 7;

// Whether a tap row and a position name an entry of KanaTable. They do not after a key that is
// not on the keypad (NotKeypad), nor with what the alphabet mode leaves (its pending plus with
// TapIndex still -1); such a kana is never addressed and its modifier keys type nothing.
bool HasEntry(LONG row, LONG position) {
  return row >= 0 && row < KanaRows && IsPosition(position);
}

const KanaCell& Consonant(LONG row, LONG position) { return KanaTable[row][position]; }
const KanaCell& Vowel(LONG row, LONG position) {
  return KanaTable[row][position + KeypadPositions];
}

bool IsSynthesizedNumLock(WPARAM wParam, LPARAM lParam) {
  return wParam == VK_NUMLOCK && ExtendedFlag(lParam) == 0;
}

void EraseLast() { TapKey(VK_BACK); }

// The keys of one form: the consonant cell's key, then the vowel cell's unless it has none.
void TapForm(int32_t consonantKey, int32_t vowelKey) {
  TapKey(consonantKey);
  if (vowelKey != None) TapKey(vowelKey);
}

void SendKana(HookState& state, LONG row, LONG position) {
  const KanaCell& c = Consonant(row, position);
  const KanaCell& v = Vowel(row, position);
  if (c.base == ShiftMarker)
    keybd_event(VK_SHIFT, 0, 0, 0);
  else if (c.base != None)
    TapKey(c.base);
  if (v.base != None) TapKey(v.base);
  if (c.base == ShiftMarker) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  state.SmallState = 0;
  state.VoicedState = 0;
}

void ToggleSmall(HookState& state, LONG row, LONG position) {
  if (!HasEntry(row, position)) return;
  const KanaCell& c = Consonant(row, position);
  if (c.small != 1) return;
  EraseLast();
  if (state.SmallState == 1) {
    state.SmallState = 0;
  } else {
    TapKey('X');
    state.SmallState = 1;
  }
  TapForm(c.base, Vowel(row, position).base);
}

void CycleVoiced(HookState& state, LONG row, LONG position) {
  if (!HasEntry(row, position)) return;
  const KanaCell& c = Consonant(row, position);
  const KanaCell& v = Vowel(row, position);
  // A kana without voiced forms is left alone, whatever VoicedState an earlier kana left.
  if (c.voiced == None) return;
  if (state.VoicedState == 0) {
    state.VoicedState = 1;
    EraseLast();
    TapForm(c.voiced, v.voiced);
  } else if (state.VoicedState == 1 && c.semiVoiced != None) {
    state.VoicedState = 2;
    EraseLast();
    TapForm(c.semiVoiced, v.semiVoiced);
  } else {
    EraseLast();
    TapForm(c.base, v.base);
    state.VoicedState = 0;
  }
}

// The tap after row in the cycle of position: back to row 0 after its last entry.
LONG NextRow(LONG row, int position) {
  const LONG next = row + 1;
  return next < KanaRows && Consonant(next, position).base != None ? next : 0;
}

// Types the first kana of pos's row and makes it the kana that further keys act on.
void NewKana(HookState& state, int pos) {
  SendKana(state, 0, pos);
  state.PendingPosition = pos;
  state.TapIndex = 0;
  state.KanaModified = 0;
}

void StartKana(HookState& state, LogStream& log, int pos) {
  log.Line("キー情報が一つも保管されていない時");
  if (KanaKinds[pos] == 0) {
    log.Line("割り当てられているキーが無い");
    return;
  }
  log.Line("割り当てられているキーが１つ以上");
  if (state.NtFamily == 1) SetNumLock(0);
  // KanaModified may be left from a kana before a mode change in this process: a new kana
  // is never modified, so that its own key steps through its row.
  NewKana(state, pos);
}

void ContinueKana(HookState& state, LogStream& log, int pos) {
  log.Line("キー情報が保管されている");
  if (pos == state.PendingPosition && state.KanaModified == 0) {
    state.TapIndex = NextRow(state.TapIndex, pos);
    log.Line("同一キーが押された時");
    if (KanaKinds[pos] != 1) EraseLast();
    if (state.NtFamily == 1) SetNumLock(0);
    SendKana(state, state.TapIndex, pos);
  } else if (pos == SmallKey) {
    ToggleSmall(state, state.TapIndex, state.PendingPosition);
    log.Line("小文字キーを押された");
    state.KanaModified = 1;
  } else if (pos == VoicedKey) {
    CycleVoiced(state, state.TapIndex, state.PendingPosition);
    log.Line("濁音キーを押された");
    state.KanaModified = 1;
  } else if (pos == NumLockPosition) {
    if (state.NtFamily == 1) SetNumLock(0);
    log.Line("キー情報がなくNumLockを押されたとき");
    NewKana(state, pos);
  } else {
    log.Line("キーに情報がなくその他のキーを押された");
    NewKana(state, pos);
  }
}

}  // namespace

LRESULT KeyboardProcJp(HookState& state, int code, WPARAM wParam, LPARAM lParam) {
  // This stream follows "log" one event late: only RecodeCheck reads it again.
  LogStream log(state.LogEnabled);
  if (state.LogEnabled) {
    log.Open();
    log.Line("KeyboardProcJp");
  }
  if (code < 0) return CallNextHookEx(state.HookHandle, code, wParam, lParam);
  if (code > 0) return 0;

  const int pos = RecodeCheck(state, 0, wParam, lParam);
  if (pos == NotKeypad) {
    // Any other key ends the kana, except the keys this mode taps, which come back while the
    // keypad key is held, and the NumLock taps of SetNumLock (no extended flag), which come
    // back after the release when it was the NumLock key's release that made them.
    if (state.KanaHeldPosition == NothingHeld && !IsSynthesizedNumLock(wParam, lParam)) {
      log.Line("テンキー以外が押された");
      log.Line("Code：", pos);
      state.PendingPosition = NotKeypad;
      state.TapIndex = 0;
    }
    return 0;
  }

  const bool up = IsKeyUp(lParam);
  if (up) ApplyModeShortcut(wParam, log, "　アルファベット力に切り替えに切り替え", "　数字入力に切り替えに切り替え");
  if (IsCtrlDown()) return 1;

  RefreshNtFamily(state, log);
  if (state.NtFamily == 1 && pos == NumLockPosition) SetNumLock(0);

  if (up) {
    if (pos == state.KanaHeldPosition) state.KanaHeldPosition = NothingHeld;
    return 1;
  }
  // The auto-repeat of the held key and every keypad key pressed meanwhile are discarded.
  if (state.KanaHeldPosition != NothingHeld) return 1;
  state.KanaHeldPosition = pos;
  if (PrimaryKeys[pos].vk == SwitchKey) return 1;

  if (state.PendingPosition == Idle)
    StartKana(state, log, pos);
  else
    ContinueKana(state, log, pos);
  return 1;
}
