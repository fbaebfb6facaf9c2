// The alphabet mode: every keypad key types its letter at once; plus makes the next keypad key
// type its second letter instead.
#include "engine.h"
#include "hookcommon.h"
#include "keytables.h"
#include "log.h"
#include "osinfo.h"
#include "settings.h"

namespace {

constexpr LONG NothingPending = -1;
constexpr LONG NothingHeld = -1;
constexpr int PlusPosition = 7;  // the one position of AlphabetKinds 2
constexpr int NumLockPosition = 0;

void Tap(const KeyEntry& key) { TapKey(key.vk, key.scan, key.extended == 1); }

void LogHeldAndPending(LogStream& log, const HookState& state) {
  log.Line(" キーアップ待ち状態:", state.AlphaHeldPosition);
  log.Line(" 保存キー配列番号:", state.PendingPosition);
}

// A key that is not on the keypad. A pending plus ends without output and the key passes as it
// is: a lone plus types nothing.
LRESULT HandleOtherKey(HookState& state, LogStream& log, bool up) {
  if (state.PendingPosition == NothingPending || up) {
    log.Line("#15");
    log.Line(" 処理の不要なキーコード");
    return 0;
  }
  log.Line("#13");
  log.Line(" 処理するキー以外が押された時、保存されているキーがある時\n"
           "保存されているキーを出力する。");
  log.Line(" キーウェイト状態:", 0);
  state.PendingPosition = NothingPending;
  return 0;
}

// The first press of a keypad key while no other keypad key is held.
void HandleFirstPress(HookState& state, LogStream& log, int pos) {
  if (PrimaryKeys[pos].vk == SwitchKey) {
    // Scroll Lock ends a pending plus, which types nothing.
    if (state.PendingPosition != NothingPending) {
      state.PendingPosition = NothingPending;
      log.Line("#2");
      log.Line(" データが保管されている時、保管されているデータを出力する");
      log.Text(" 保存キー配列番号: << nKeyData << endl");  // the exit entries continue this line
    }
    return;
  }
  if (state.PendingPosition != NothingPending) {
    Tap(SecondaryKeys[pos]);
    state.PendingPosition = NothingPending;  // one second key per plus, no keypad minus after it
    return;
  }
  if (AlphabetKinds[pos] == 1) {
    const KeyEntry& key = PrimaryKeys[pos];
    Tap(key);
    log.Line("#3");
    log.Line(" 割り当てられているキーを出力");
    log.Text(" 仮想キー:").Char(key.vk).EndLine();
    log.Text(" 走査キー:").Char(key.scan);  // the exit entries continue this line
  } else if (AlphabetKinds[pos] == 2) {
    state.PendingPosition = pos;
    state.PendingTick = GetTickCount();
    log.Line("#4");
    log.Line(" 割り当てられているキーが２つの時");
    log.Line(" 保存キー配列番号:", state.PendingPosition);
    log.Text(" 待ち合わせ開始時間:").Unsigned(state.PendingTick).EndLine();
  }
}

LRESULT HandleKeypadKey(HookState& state, LogStream& log, int pos, bool up) {
  log.Line("#1");
  log.Line(" 10キーのキーイベントが発生した時、押されたキーの情報は出力しないようにする。");
  LogHeldAndPending(log, state);

  // On the NT family the NumLock key types its letter and NumLock stays off.
  const bool numLockKeyOnNt = state.NtFamily == 1 && pos == NumLockPosition;
  if (numLockKeyOnNt) {
    log.Line("NumLockをOffにする");
    SetNumLock(0);
  }
  if (up) {
    if (pos == state.AlphaHeldPosition) state.AlphaHeldPosition = NothingHeld;
  } else if (state.AlphaHeldPosition == NothingHeld) {
    state.AlphaHeldPosition = pos;
    HandleFirstPress(state, log, pos);
    if (numLockKeyOnNt) SetNumLock(0);
  }
  // Any other key-down while a key is held (its auto-repeat included) is swallowed.

  log.Line("#12");
  log.Line(" 10キーイベント処理");
  LogHeldAndPending(log, state);
  return 1;
}

}  // namespace

LRESULT KeyboardProcEn(HookState& state, int code, WPARAM wParam, LPARAM lParam) {
  RegReadDword(SettingsKey, LogValue, &state.LogEnabled, 0);
  if (code < 0) return CallNextHookEx(state.HookHandle, code, wParam, lParam);
  if (code > 0) return 0;

  // The kana mode keeps its last key in the same field; here only a pending plus counts, and
  // anything else left by that mode is dropped.
  if (state.PendingPosition != PlusPosition) state.PendingPosition = NothingPending;

  const int pos = RecodeCheck(state, 0, wParam, lParam);
  LogStream log(state.LogEnabled);
  if (state.LogEnabled) log.Open();
  log.Line("#0");
  log.Text(" キーコード別の処理を開始(i:").Signed(pos).Text(")").EndLine();

  const bool up = IsKeyUp(lParam);
  if (up) ApplyModeShortcut(wParam, log, "　携帯互換入力に切り替えに切り替え", "　アルファベット入力に切り替え");
  if (IsCtrlDown()) return 0;
  if (wParam == VK_CONTROL) {
    state.PendingPosition = NothingPending;
    return 0;
  }
  RefreshNtFamily(state, log);

  const LRESULT result =
      pos == NotKeypad ? HandleOtherKey(state, log, up) : HandleKeypadKey(state, log, pos, up);
  LogEventEnd(log, result);
  return result;
}
