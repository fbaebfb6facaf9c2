// Ending a running copy of an installed program before its file is replaced: the close
// request that the shell's task list sends, to the program's dialogs (its main window is
// one), and a bounded wait for the process to end.
#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "mbcs.h"
#include "session.h"

namespace {

constexpr DWORD EndWaitMs = 10000;

struct CloseRequest {
  char program[MAX_PATH];  // resolved
  HANDLE processes[MAXIMUM_WAIT_OBJECTS];
  DWORD processIds[MAXIMUM_WAIT_OBJECTS];
  DWORD count;
};

using ModuleFileNameExFunction = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
using SnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ModuleFirstFunction = BOOL(WINAPI*)(HANDLE, LPMODULEENTRY32);

// Through void*: GetProcAddress's type says nothing of the function's real signature.
template <typename Function>
Function Find(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

// The path of a process's program file: the process status library where the platform has it
// (the NT family), else the tool help snapshot (the 95 family); both are looked up at run time,
// so that setup still starts where one is missing.
bool ProcessImagePath(HANDLE process, DWORD processId, char* image, size_t size) {
  static const auto moduleFileNameEx =
      Find<ModuleFileNameExFunction>(LoadLibraryA("psapi.dll"), "GetModuleFileNameExA");
  if (moduleFileNameEx) {
    DWORD length = moduleFileNameEx(process, nullptr, image, static_cast<DWORD>(size));
    return length > 0 && length < size;
  }
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto snapshotOf = Find<SnapshotFunction>(kernel, "CreateToolhelp32Snapshot");
  auto firstModule = Find<ModuleFirstFunction>(kernel, "Module32First");
  if (!snapshotOf || !firstModule) return false;
  HANDLE snapshot = snapshotOf(TH32CS_SNAPMODULE, processId);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 module;
  module.dwSize = sizeof module;
  bool found = firstModule(snapshot, &module) != FALSE;  // the program's own module comes first
  CloseHandle(snapshot);
  return found && CopyBounded(image, size, module.szExePath) == std::strlen(module.szExePath);
}

bool IsProgramProcess(const CloseRequest& request, HANDLE process, DWORD processId) {
  char image[MAX_PATH], resolved[MAX_PATH];
  return ProcessImagePath(process, processId, image, sizeof image) &&
         ResolvePath(image, resolved, sizeof resolved) && PathCovers(request.program, resolved) &&
         PathCovers(resolved, request.program);
}

// The process's handle, kept once for the wait; false when the window is none of the program's.
bool HoldProcessOf(CloseRequest& request, DWORD processId) {
  for (DWORD i = 0; i < request.count; ++i) {
    if (request.processIds[i] == processId) return true;
  }
  if (request.count == MAXIMUM_WAIT_OBJECTS) return false;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId);
  if (!process) return false;
  if (!IsProgramProcess(request, process, processId)) {
    CloseHandle(process);
    return false;
  }
  request.processes[request.count] = process;
  request.processIds[request.count++] = processId;
  return true;
}

// Only dialogs: a plain window that the program keeps hidden (an owner, say) would be destroyed
// by a close request without the program's own exit.
BOOL CALLBACK CloseProgramDialog(HWND window, LPARAM parameter) {
  auto& request = *reinterpret_cast<CloseRequest*>(parameter);
  char className[8];
  DWORD processId = 0;
  if (GetClassNameA(window, className, sizeof className) && !std::strcmp(className, "#32770") &&
      GetWindowThreadProcessId(window, &processId) && HoldProcessOf(request, processId)) {
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

}  // namespace

int EndRunningProgram(const char* path) {
  CloseRequest request;
  request.count = 0;
  if (!ResolvePath(path, request.program, sizeof request.program)) return 0;
  EnumWindows(CloseProgramDialog, reinterpret_cast<LPARAM>(&request));
  if (!request.count) return 0;
  DWORD waited = WaitForMultipleObjects(request.count, request.processes, TRUE, EndWaitMs);
  for (DWORD i = 0; i < request.count; ++i) CloseHandle(request.processes[i]);
  return waited < WAIT_OBJECT_0 + request.count;
}
