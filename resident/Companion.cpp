#include "Companion.h"

#include <cstdio>

#include "ResidentDlg.h"
#include "companion_link.h"

namespace {

// The companion is idle (its message queue made) within this time after its start.
constexpr DWORD CompanionStartMilliseconds = 5000;
constexpr DWORD CompanionStopMilliseconds = 3000;

// A 32-bit process on 64-bit Windows. Looked up by name: systems before XP lack the function.
bool RunsOn64BitWindows() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  // Through void*: GetProcAddress's type says nothing of the function's real signature.
  auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "IsWow64Process") : nullptr));
  BOOL wow64 = FALSE;
  return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

void Companion::Start() {
  if (process_ || !RunsOn64BitWindows()) return;
  char path[MAX_PATH];
  MakeModulePath(CompanionProgram, path);
  // The companion waits on this handle of ours: it ends with this process, however that ends.
  HANDLE self;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                       SYNCHRONIZE, TRUE, 0))
    return;
  char commandLine[MAX_PATH + 16];
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" %lu", path,
                static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(self)));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  const BOOL created = CreateProcessA(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &started);
  CloseHandle(self);
  if (!created) return;
  CloseHandle(started.hThread);
  WaitForInputIdle(started.hProcess, CompanionStartMilliseconds);
  process_ = started.hProcess;
  threadId_ = started.dwThreadId;
}

void Companion::Follow(int selector) {
  if (process_) PostThreadMessageA(threadId_, WM_COMPANION_HOOK, static_cast<WPARAM>(selector), 0);
}

void Companion::Stop() {
  if (!process_) return;
  PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  if (WaitForSingleObject(process_, CompanionStopMilliseconds) != WAIT_OBJECT_0)
    TerminateProcess(process_, 1);
  CloseHandle(process_);
  process_ = nullptr;
  threadId_ = 0;
}
