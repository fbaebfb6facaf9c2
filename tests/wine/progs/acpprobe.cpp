// Writes what the process sees of its platform: code pages, UI language and Windows version.
// The rig checks a new prefix with it. Usage: acpprobe OUTFILE
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 3;
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  std::fprintf(out, "acp=%u\noemcp=%u\nuilang=0x%04X\nplatform=%lu\nversion=%lu.%lu\n",
               GetACP(), GetOEMCP(), GetUserDefaultUILanguage(), version.dwPlatformId,
               version.dwMajorVersion, version.dwMinorVersion);
  std::fclose(out);
  return 0;
}
