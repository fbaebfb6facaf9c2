// Writes the code pages and UI language the process sees, for the rig's check of a new prefix.
// Usage: acpprobe OUTFILE
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 3;
  std::fprintf(out, "acp=%u\noemcp=%u\nuilang=0x%04X\n", GetACP(), GetOEMCP(),
               GetUserDefaultUILanguage());
  std::fclose(out);
  return 0;
}
