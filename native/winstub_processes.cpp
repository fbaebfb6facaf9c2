// Native stand-in: processes and threads (winstub_processes.h), critical sections and the
// system functions looked up by name.
#include "winstub_processes.h"

#include <strings.h>

#include <map>

#include "winstub_machine.h"
#include "winstub_rights.h"

namespace {

struct ThreadObject {
  DWORD process;  // 0: another program's
  bool running;
  int handles;
};

struct ProcessObject {
  DWORD thread;
  bool running;
};

enum class HandleKind { Process, Thread, Self, Token };

struct HandleEntry {
  HandleKind kind;
  DWORD id;
};

struct Processes {
  std::map<DWORD, ThreadObject> threads;  // the ids that name a thread now
  std::map<DWORD, ProcessObject> processes;
  std::map<uintptr_t, HandleEntry> handles;
  std::vector<DWORD> freedThreadIds;
  DWORD nextThreadId = 0x100;
  DWORD nextProcessId = 0x1000;
  uintptr_t nextHandle = 0x5000;
  bool startFails = false;
  bool wow64 = false;
  std::vector<winstub::StartedProcess> started;
  std::vector<winstub::ThreadMessage> messages;
};

Processes& P() {
  static Processes processes;
  return processes;
}

HANDLE NewHandle(HandleKind kind, DWORD id) {
  Processes& p = P();
  const uintptr_t value = p.nextHandle;
  p.nextHandle += 4;
  p.handles[value] = {kind, id};
  if (kind == HandleKind::Thread) ++p.threads.at(id).handles;
  return reinterpret_cast<HANDLE>(value);
}

const HandleEntry* FindHandle(HANDLE handle) {
  auto it = P().handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == P().handles.end() ? nullptr : &it->second;
}

DWORD NewThread(DWORD process) {
  Processes& p = P();
  DWORD id;
  if (p.freedThreadIds.empty()) {
    id = p.nextThreadId;
    p.nextThreadId += 4;
  } else {
    id = p.freedThreadIds.back();
    p.freedThreadIds.pop_back();
  }
  p.threads[id] = {process, true, 0};
  return id;
}

// An ended thread without handles no longer has an id.
void ReleaseIdIfUnused(DWORD thread) {
  Processes& p = P();
  auto it = p.threads.find(thread);
  if (it == p.threads.end() || it->second.running || it->second.handles > 0) return;
  p.threads.erase(it);
  p.freedThreadIds.push_back(thread);
}

void EndThread(DWORD thread) {
  P().threads.at(thread).running = false;
  ReleaseIdIfUnused(thread);
}

// Three addresses that name the modules.
const int ModuleTags[3] = {};
const HMODULE Kernel32Module = reinterpret_cast<HMODULE>(const_cast<int*>(&ModuleTags[0]));
const HMODULE NtdllModule = reinterpret_cast<HMODULE>(const_cast<int*>(&ModuleTags[1]));
const HMODULE Advapi32Module = reinterpret_cast<HMODULE>(const_cast<int*>(&ModuleTags[2]));

BOOL WINAPI StandInIsWow64Process(HANDLE, PBOOL wow64) {
  *wow64 = P().wow64;
  return TRUE;
}

const char* StandInWineGetVersion() { return "8.0"; }

}  // namespace

namespace winstub_machine {

bool CloseProcessHandle(HANDLE handle) {
  Processes& p = P();
  auto it = p.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == p.handles.end()) return false;
  const HandleEntry entry = it->second;
  p.handles.erase(it);
  if (entry.kind == HandleKind::Thread) {
    --p.threads.at(entry.id).handles;
    ReleaseIdIfUnused(entry.id);
  }
  return true;
}

void ResetProcesses() { P() = Processes(); }

}  // namespace winstub_machine

void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section) { section->depth = 0; }
void WINAPI EnterCriticalSection(CRITICAL_SECTION* section) { ++section->depth; }
void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section) { --section->depth; }
void WINAPI DeleteCriticalSection(CRITICAL_SECTION*) {}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(intptr_t{-1}); }

BOOL WINAPI DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD) {
  if (source != GetCurrentProcess()) return winstub_machine::Fail(ERROR_INVALID_HANDLE);
  *target = NewHandle(HandleKind::Self, 0);
  return TRUE;
}

// The 95 family has no tokens; only the calling process's own is opened here.
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
  if (!winstub_machine::M().version.ntFamily)
    return winstub_machine::Fail(ERROR_CALL_NOT_IMPLEMENTED);
  if (process != GetCurrentProcess()) return winstub_machine::Fail(ERROR_INVALID_HANDLE);
  *token = NewHandle(HandleKind::Token, 0);
  return TRUE;
}

// NT before Vista knows no elevation: the class is refused.
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information,
                                DWORD size, DWORD* returned) {
  const HandleEntry* entry = FindHandle(token);
  if (!entry || entry->kind != HandleKind::Token)
    return winstub_machine::Fail(ERROR_INVALID_HANDLE);
  if (kind != TokenElevationType || winstub_machine::M().version.major < 6)
    return winstub_machine::Fail(ERROR_INVALID_PARAMETER);
  *returned = sizeof(TOKEN_ELEVATION_TYPE);
  if (size < sizeof(TOKEN_ELEVATION_TYPE)) return winstub_machine::Fail(ERROR_INSUFFICIENT_BUFFER);
  *static_cast<TOKEN_ELEVATION_TYPE*>(information) = winstub_rights::ElevationType();
  return TRUE;
}

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, void*, void*,
                           BOOL inheritHandles, DWORD, void*, LPCSTR, LPSTARTUPINFOA,
                           LPPROCESS_INFORMATION started) {
  Processes& p = P();
  if (p.startFails) return winstub_machine::Fail(ERROR_FILE_NOT_FOUND);
  const DWORD processId = p.nextProcessId;
  p.nextProcessId += 4;
  const DWORD threadId = NewThread(processId);
  p.processes[processId] = {threadId, true};
  started->hProcess = NewHandle(HandleKind::Process, processId);
  started->hThread = NewHandle(HandleKind::Thread, threadId);
  started->dwProcessId = processId;
  started->dwThreadId = threadId;
  p.started.push_back({application ? application : "", commandLine ? commandLine : "", processId,
                       threadId, inheritHandles != FALSE});
  return TRUE;
}

// A process started as CreateProcessA would, recorded there; 2 (file not found) when it fails.
UINT WINAPI WinExec(LPCSTR commandLine, UINT) {
  std::string command = commandLine;
  STARTUPINFOA startup = {};
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return ERROR_FILE_NOT_FOUND;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 33;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD) {
  const HandleEntry* entry = FindHandle(object);
  if (!entry || entry->kind == HandleKind::Self) return WAIT_FAILED;
  const bool running = entry->kind == HandleKind::Process
                           ? P().processes.at(entry->id).running
                           : P().threads.at(entry->id).running;
  return running ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT) {
  const HandleEntry* entry = FindHandle(process);
  if (!entry || entry->kind != HandleKind::Process)
    return winstub_machine::Fail(ERROR_INVALID_HANDLE);
  winstub::EndProcess(entry->id);
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM) {
  Processes& p = P();
  auto it = p.threads.find(threadId);
  if (it == p.threads.end() || !it->second.running)
    return winstub_machine::Fail(ERROR_INVALID_THREAD_ID);
  const DWORD process = it->second.process;
  p.messages.push_back({threadId, process == 0, message, wParam});
  if (message == WM_QUIT && process != 0) winstub::EndProcess(process);
  return TRUE;
}

HANDLE WINAPI CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD threadId) {
  const DWORD id = NewThread(0);
  const HANDLE handle = NewHandle(HandleKind::Thread, id);
  if (threadId) *threadId = id;
  start(parameter);
  EndThread(id);
  return handle;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name && strcasecmp(name, "kernel32.dll") == 0) return Kernel32Module;
  if (name && strcasecmp(name, "ntdll.dll") == 0) return NtdllModule;
  if (name && strcasecmp(name, "advapi32.dll") == 0) return Advapi32Module;
  return winstub_machine::Fail(ERROR_FILE_NOT_FOUND), nullptr;  // ERROR_MOD_NOT_FOUND's meaning
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == Kernel32Module && std::strcmp(name, "IsWow64Process") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&StandInIsWow64Process));
  if (module == NtdllModule && winstub_machine::M().wine && std::strcmp(name, "wine_get_version") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&StandInWineGetVersion));
  if (module == Advapi32Module)
    if (const FARPROC address = winstub_machine::Advapi32Export(name)) return address;
  return winstub_machine::Fail(127), nullptr;  // ERROR_PROC_NOT_FOUND
}

namespace winstub {

const std::vector<StartedProcess>& StartedProcesses() { return P().started; }

void SetProcessStartFails(bool fails) { P().startFails = fails; }

void EndProcess(DWORD processId) {
  ProcessObject& process = P().processes.at(processId);
  if (!process.running) return;
  process.running = false;
  EndThread(process.thread);
}

bool ProcessRunning(DWORD processId) { return P().processes.at(processId).running; }

DWORD StartOtherProgramThread() { return NewThread(0); }

const std::vector<ThreadMessage>& ThreadMessages() { return P().messages; }

void SetWow64(bool wow64) { P().wow64 = wow64; }

size_t OpenProcessHandleCount() { return P().handles.size(); }

}  // namespace winstub
