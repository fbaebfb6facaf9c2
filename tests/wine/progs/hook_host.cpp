// Installs Numora's hook the way the resident program does (SetHookProc bound by ordinal 4) and
// stays alive until the file named by the first argument appears. Arguments after it are the
// selectors to call in order; each result is appended to "<stop file>.result" as one line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "library.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string stopFile = argv[1];
  FILE* results = std::fopen((stopFile + ".result").c_str(), "w");
  if (!results) return 3;
  for (int i = 2; i < argc; ++i) {
    std::fprintf(results, "%d\n", SetHookProc(std::atoi(argv[i])));
    std::fflush(results);
  }
  std::fclose(results);
  while (GetFileAttributesA(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(20);
  }
  return 0;
}
