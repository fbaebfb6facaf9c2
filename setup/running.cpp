// Ending a running copy of an installed program before its file is replaced: the close
// request that the shell's task list sends, to the program's dialogs (its main window is
// one), and a bounded wait for the process to end.
#include <windows.h>
#include <psapi.h>

#include <cstring>

#include "session.h"

namespace {

constexpr DWORD EndWaitMs = 10000;

struct CloseRequest {
  char program[MAX_PATH];  // resolved
  HANDLE processes[MAXIMUM_WAIT_OBJECTS];
  DWORD processIds[MAXIMUM_WAIT_OBJECTS];
  DWORD count;
};

bool IsProgramProcess(const CloseRequest& request, HANDLE process) {
  char image[MAX_PATH], resolved[MAX_PATH];
  DWORD length = GetModuleFileNameExA(process, nullptr, image, sizeof image);
  return length > 0 && length < sizeof image && ResolvePath(image, resolved, sizeof resolved) &&
         PathCovers(request.program, resolved) && PathCovers(resolved, request.program);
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
  if (!IsProgramProcess(request, process)) {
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
