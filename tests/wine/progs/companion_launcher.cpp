// Starts the companion named by the first argument twice, as the resident program does (an
// inheritable handle of this process on its command line), and writes to the file named by the
// second argument, one line each: "second <exit code>" once the second has ended (within 15 s,
// else "second running"), "first running" or "first ended" at that moment, and "first <exit
// code>" after WM_QUIT was posted to the first.
#include <windows.h>

#include <cstdio>

namespace {

bool StartCompanion(const char* path, PROCESS_INFORMATION* started) {
  HANDLE self;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                       SYNCHRONIZE, TRUE, 0))
    return false;
  char commandLine[MAX_PATH + 16];
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" %lu", path,
                static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(self)));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  const BOOL created = CreateProcessA(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, started);
  CloseHandle(self);
  if (created) WaitForInputIdle(started->hProcess, 5000);
  return created != FALSE;
}

void WriteExit(FILE* out, const char* which, HANDLE process, DWORD milliseconds) {
  DWORD code = 0;
  if (WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process, &code))
    std::fprintf(out, "%s %lu\n", which, code);
  else
    std::fprintf(out, "%s running\n", which);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 3;
  PROCESS_INFORMATION first, second;
  if (!StartCompanion(argv[1], &first) || !StartCompanion(argv[1], &second)) return 4;
  WriteExit(out, "second", second.hProcess, 15000);
  std::fprintf(out, "first %s\n",
               WaitForSingleObject(first.hProcess, 0) == WAIT_TIMEOUT ? "running" : "ended");
  PostThreadMessageA(first.dwThreadId, WM_QUIT, 0, 0);
  WriteExit(out, "first", first.hProcess, 10000);
  std::fclose(out);
  return 0;
}
