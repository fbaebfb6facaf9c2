// Whether every thread of a running program takes the messages of its queue: installs the pump
// spy (standins/pump_spy.cpp, pump_spy.dll beside this program) on each thread of the first
// process whose file is named EXE, posts the spy's message to each, and after SECONDS writes to
// OUT one line per thread, "ID took" or "ID missed".
//   pump_probe EXE SECONDS OUT
// Exit code 1: no such process, or the spy could not be installed.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

DWORD FindProcess(const char* exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && !found;
       more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, exe) == 0) found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

std::vector<DWORD> ThreadsOf(DWORD process) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  std::vector<DWORD> threads;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == process) threads.push_back(entry.th32ThreadID);
  CloseHandle(snapshot);
  return threads;
}

std::string BesideThisProgram(const char* file) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  char* name = std::strrchr(path, '\\');
  if (!name) return file;
  std::snprintf(name + 1, sizeof path - (name + 1 - path), "%s", file);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const DWORD process = FindProcess(argv[1]);
  if (!process) return 1;
  HMODULE spy = LoadLibraryA(BesideThisProgram("pump_spy.dll").c_str());
  auto install = spy ? reinterpret_cast<HHOOK (*)(DWORD)>(reinterpret_cast<void*>(
                           GetProcAddress(spy, "InstallPumpSpy")))
                     : nullptr;
  if (!install) return 1;
  const std::string took = BesideThisProgram("pump_spy.txt");
  DeleteFileA(took.c_str());
  const UINT probe = RegisterWindowMessageA("NumoraPumpProbe");
  const std::vector<DWORD> threads = ThreadsOf(process);
  std::vector<HHOOK> hooks;
  for (DWORD thread : threads) {
    HHOOK hook = install(thread);
    if (!hook) return 1;
    hooks.push_back(hook);
    PostThreadMessageA(thread, probe, 0, 0);
  }
  Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
  std::vector<DWORD> seen;
  if (FILE* in = std::fopen(took.c_str(), "r")) {
    unsigned long id;
    while (std::fscanf(in, "%lu", &id) == 1) seen.push_back(id);
    std::fclose(in);
  }
  for (HHOOK hook : hooks) UnhookWindowsHookEx(hook);
  FILE* out = std::fopen(argv[3], "w");
  if (!out) return 3;
  for (DWORD thread : threads) {
    bool tookIt = false;
    for (DWORD id : seen) tookIt = tookIt || id == thread;
    std::fprintf(out, "%lu %s\n", thread, tookIt ? "took" : "missed");
  }
  std::fclose(out);
  return 0;
}
