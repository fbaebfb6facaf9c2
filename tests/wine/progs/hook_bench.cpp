// Wine-side benchmark of Numora.DLL, reported, never asserted. Writes "name value" lines to the
// file named by the first argument:
//   event_<mode>_us   cost of one keypad event (press and release of keypad 8) in each procedure,
//                     called in-process the way the hook calls it
//   regread_us        cost of one settings read of "log" (the engine makes two per event)
//   osname_us         cost of one Windows family detection (version and product type)
// With "latency N" after the file name it instead sends keypad 8 (as with NumLock off: VK_UP
// without the extended flag) N times with keybd_event and records each send time, so that the
// target's arrival times give the end-to-end latency:
//   send <i> <microseconds>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "osinfo.h"
#include "settings.h"

namespace {

double Microseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

void DrainQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

constexpr LPARAM Keypad8Down = 0x00480001;
constexpr LPARAM Keypad8Up = static_cast<LPARAM>(0xC0480001u);

template <typename Body>
double MeasureMicroseconds(int rounds, Body body) {
  double start = Microseconds();
  for (int i = 0; i < rounds; ++i) body();
  return (Microseconds() - start) / rounds;
}

void MeasureCosts(FILE* out) {
  HMODULE library = LoadLibraryA("Numora.DLL");
  struct Mode {
    const char* name;
    const char* exportName;
  } modes[] = {{"alphabet", "KeyboardProcEn"}, {"kana", "KeyboardProcJp"}, {"numeric", "KeyboardProcNum"}};
  const int rounds = 2000;
  for (const Mode& mode : modes) {
    // Through void*: GetProcAddress's type says nothing of the export's real signature.
    auto procedure = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(library, mode.exportName)));
    if (!procedure) continue;
    double us = MeasureMicroseconds(rounds, [&] {
      procedure(HC_ACTION, VK_NUMPAD8, Keypad8Down);
      procedure(HC_ACTION, VK_NUMPAD8, Keypad8Up);
      DrainQueue();
    });
    std::fprintf(out, "event_%s_us %.2f\n", mode.name, us / 2);
  }
  DWORD value = 0;
  std::fprintf(out, "regread_us %.2f\n",
               MeasureMicroseconds(rounds, [&] { RegReadDword(SettingsKey, LogValue, &value, 0); }));
  char name[OsNameSize];
  std::fprintf(out, "osname_us %.2f\n",
               MeasureMicroseconds(rounds, [&] { GetOsName(name, OsNaming::HookLibrary); }));
}

void SendForLatency(FILE* out, int count) {
  for (int i = 0; i < count; ++i) {
    std::fprintf(out, "send %d %.0f\n", i, Microseconds());
    keybd_event(VK_UP, 0x48, 0, 0);
    keybd_event(VK_UP, 0x48, KEYEVENTF_KEYUP, 0);
    Sleep(40);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 3;
  if (argc >= 4 && std::strcmp(argv[2], "latency") == 0)
    SendForLatency(out, std::atoi(argv[3]));
  else
    MeasureCosts(out);
  std::fclose(out);
  return 0;
}
