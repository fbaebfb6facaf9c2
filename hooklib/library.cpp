// Numora.DLL's frame: the per-process state, the exported hook procedures bound to it, the entry
// point and SetHookProc.
#include "library.h"

#include "engine.h"
#include "log.h"
#include "settings.h"

namespace {

HookState g_state;
HINSTANCE g_module = nullptr;

struct SelectorEntry {
  int selector;
  HOOKPROC procedure;
  DWORD stateValue;  // "state" after a successful install; 0: not written
  const char* logEntry;
};

const SelectorEntry InstallSelectors[] = {
    {SelectAlphabet, KeyboardProcEn, AlphabetInput, "フック関数を登録(En)"},
    {SelectPhoneKana, KeyboardProcJp, PhoneKanaInput, "フック関数を登録(Jp)"},
    {SelectNumeric, KeyboardProcNum, 0, "フック関数を登録(Num)"},
};

const SelectorEntry* FindInstallSelector(int selector) {
  for (const SelectorEntry& entry : InstallSelectors)
    if (entry.selector == selector) return &entry;
  return nullptr;
}

}  // namespace

HookState& LibraryState() { return g_state; }

HMODULE LibraryModule() { return g_module; }

// On 64-bit Windows the system calls a hook for the threads of processes of the other kind on
// the thread that installed it, in the installing program's copy of the state: such a call is
// handled there like any other, since no other library may ever see that key (the routed call's
// next hook may be routed again, or never called).
extern "C" {

LRESULT CALLBACK KeyboardProcEn(int code, WPARAM wParam, LPARAM lParam) {
  return KeyboardProcEn(g_state, code, wParam, lParam);
}

LRESULT CALLBACK KeyboardProcJp(int code, WPARAM wParam, LPARAM lParam) {
  return KeyboardProcJp(g_state, code, wParam, lParam);
}

LRESULT CALLBACK KeyboardProcNum(int code, WPARAM wParam, LPARAM lParam) {
  return KeyboardProcNum(g_state, code, wParam, lParam);
}

int WINAPI SetHookProc(int selector) {
  HookState& s = g_state;
  s.KanaModified = 0;
  RegReadDword(SettingsKey, LogValue, &s.LogEnabled, 0);
  LogStream log(s.LogEnabled);
  if (s.LogEnabled) {
    log.Open();
    log.Dashes();
    log.Text("SetHookProc(").Signed(selector).Text(")").EndLine();
  }

  if (const SelectorEntry* install = FindInstallSelector(selector)) {
    s.PendingPosition = -1;
    s.TapIndex = -1;
    s.SmallState = 0;
    s.VoicedState = 0;
    s.HookHandle = SetWindowsHookExA(WH_KEYBOARD, install->procedure, g_module, 0);
    log.Line(install->logEntry);
    log.Close();
    if (!s.HookHandle) return 0;
    if (install->stateValue) RegWriteDword(SettingsKey, StateValue, install->stateValue);
    return 1;
  }
  if (selector == SelectUnhook) {
    log.Line("フック関数を解除する");
    UnhookWindowsHookEx(s.HookHandle);
  }
  return 1;
}

}  // extern "C"

// PC-9800 series keyboards report subtype 13; the library refuses to run there.
constexpr int Pc98KeyboardSubtype = 13;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  g_module = module;
  if (GetKeyboardType(1) == Pc98KeyboardSubtype) {
    MessageBoxA(nullptr, "このアプリケーションはPC9800シリーズでは利用できません。", "実行エラー",
                MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  return TRUE;
}
