// Numora64.exe: on 64-bit Windows, installs the hook procedures of Numora64.DLL in 64-bit
// processes as the resident program tells it (companion_link.h). It has no window and no icon,
// and its thread pumps messages for as long as it runs: the system may call its hook on that
// thread on behalf of 32-bit processes.
#include <windows.h>

#include "companion_link.h"
#include "library.h"
#include "settings.h"

namespace {

using SetHookProcFunction = int(WINAPI*)(int);

// A companion whose parent has just ended may still be removing its hook: a new one waits this
// long for it before giving up.
constexpr DWORD TakeOverMilliseconds = 5000;

// The parent's process handle: the command line's decimal number; null when there is none.
HANDLE ParentProcess(const char* commandLine) {
  UINT_PTR value = 0;
  const char* digit = commandLine;
  while (*digit == ' ') ++digit;
  if (*digit < '0' || *digit > '9') return nullptr;
  for (; *digit >= '0' && *digit <= '9'; ++digit) value = value * 10 + (*digit - '0');
  return reinterpret_cast<HANDLE>(value);
}

SetHookProcFunction LoadHookLibrary() {
  HMODULE library = LoadLibraryA(CompanionLibrary);
  if (!library) return nullptr;
  // Through void*: GetProcAddress's type says nothing of the export's real signature.
  return reinterpret_cast<SetHookProcFunction>(reinterpret_cast<void*>(
      GetProcAddress(library, MAKEINTRESOURCEA(SetHookProcOrdinal))));
}

// The hook of the mode that "input" holds now, as the resident program installs it (a missing
// value is the alphabet mode); 0, no hook, for a value of no mode.
int CurrentModeSelector() {
  DWORD input;
  RegReadDword(SettingsKey, InputValue, &input, AlphabetInput);
  switch (input) {
    case NumericInput: return SelectNumeric;
    case PhoneKanaInput: return SelectPhoneKana;
    case AlphabetInput: return SelectAlphabet;
  }
  return 0;
}

// Installs the current mode's hook, then runs until the parent ends or posts WM_QUIT,
// installing what the parent posts meanwhile.
void FollowParent(HANDLE parent, SetHookProcFunction setHookProc) {
  if (const int selector = CurrentModeSelector()) setHookProc(selector);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      if (msg.hwnd == nullptr && msg.message == WM_COMPANION_HOOK) {
        setHookProc(SelectUnhook);
        setHookProc(static_cast<int>(msg.wParam));
      } else {
        DispatchMessageA(&msg);
      }
    }
    if (MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0 + 1)
      return;  // the parent has ended (or its handle is no process)
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // The message queue first: what the parent posts from now on waits there.
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);

  HANDLE parent = ParentProcess(commandLine);
  if (!parent || WaitForSingleObject(parent, 0) != WAIT_TIMEOUT) return 1;
  HANDLE single = CreateMutexA(nullptr, FALSE, CompanionMutex);
  if (!single) return 1;
  const DWORD taken = WaitForSingleObject(single, TakeOverMilliseconds);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return 1;

  int result = 1;
  if (SetHookProcFunction setHookProc = LoadHookLibrary()) {
    FollowParent(parent, setHookProc);
    setHookProc(SelectUnhook);
    result = 0;
  }
  ReleaseMutex(single);
  return result;
}
