// Installs a spy library (standins/NAME.cpp, NAME.dll beside this program) for every process by
// calling its export InstallSpy, and keeps it installed until it is stopped.
//   spy_host NAME OUT    writes "ready" to OUT once the spy is installed
// Exit code 1: the spy could not be loaded or installed.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  char* name = std::strrchr(path, '\\');
  if (!name) return 1;
  std::snprintf(name + 1, sizeof path - (name + 1 - path), "%s.dll", argv[1]);
  HMODULE spy = LoadLibraryA(path);
  FARPROC found = spy ? GetProcAddress(spy, "InstallSpy") : nullptr;
  auto install = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(found));
  if (!install || !install()) return 1;
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 3;
  std::fprintf(out, "ready\n");
  std::fclose(out);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
