// Makes the file READY, then calls SetHookProc(SELECTOR) COUNT times as soon as the file GO
// exists, so that several processes append to Numora's log at the same time. Exit code: the
// number of calls that did not return 1 (at most 100).
//   hook_logspam READY GO COUNT SELECTOR
#include <windows.h>

#include <cstdlib>

#include "library.h"

int main(int argc, char** argv) {
  if (argc != 5) return 101;
  HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 102;
  CloseHandle(ready);
  for (int waited = 0; GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++waited) {
    if (waited > 30000) return 103;
    Sleep(1);
  }
  int count = std::atoi(argv[3]);
  int selector = std::atoi(argv[4]);
  int failures = 0;
  for (int i = 0; i < count; ++i)
    if (SetHookProc(selector) != 1 && failures < 100) ++failures;
  return failures;
}
