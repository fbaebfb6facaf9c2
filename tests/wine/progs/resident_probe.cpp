// Looks at and pokes the running resident program from another process.
//   resident_probe windows OUT       every top-level window, one line each:
//                                    hwnd pid visible x y w h style exstyle exe|class|title
//                                    (CR and LF of a title written as 0x1E and 0x1F)
//   resident_probe children HWND OUT the child windows of a window, in the same form
//   resident_probe post TARGET MSG WPARAM LPARAM [TIMES]
//                                    posts a message to TARGET (TIMES times in a row, default
//                                    1): "main" (the main window of Numora.exe), "owner" (its
//                                    hidden owner) or a window handle
//   resident_probe send TARGET MSG WPARAM LPARAM
//                                    sends a message to TARGET without waiting for its answer
//                                    (SendNotifyMessage): it arrives as a sent message, which a
//                                    thread takes even while it waits inside a send of its own
//   resident_probe announce          broadcasts "TaskbarCreated", as a shell that starts does
// Numbers on the command line are hexadecimal. Exit code 1: no such window.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ExeName(DWORD pid, char* name, size_t size) {
  name[0] = '\0';
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      const char* base = std::strrchr(entry.szExeFile, '\\');
      std::snprintf(name, size, "%s", base ? base + 1 : entry.szExeFile);
      break;
    }
  }
  CloseHandle(snapshot);
}

bool IsResidentMain(HWND hwnd) {
  char className[64];
  GetClassNameA(hwnd, className, sizeof className);
  if (std::strcmp(className, "#32770") != 0 || GetWindowTextLengthA(hwnd) != 0) return false;
  DWORD pid;
  GetWindowThreadProcessId(hwnd, &pid);
  char exe[MAX_PATH];
  ExeName(pid, exe, sizeof exe);
  return lstrcmpiA(exe, "Numora.exe") == 0;
}

void WriteWindow(FILE* out, HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  DWORD pid;
  GetWindowThreadProcessId(hwnd, &pid);
  char exe[MAX_PATH], className[128], title[256];
  ExeName(pid, exe, sizeof exe);
  GetClassNameA(hwnd, className, sizeof className);
  GetWindowTextA(hwnd, title, sizeof title);
  for (char* c = title; *c; ++c) {
    if (*c == '\r') *c = 0x1E;
    if (*c == '\n') *c = 0x1F;
  }
  std::fprintf(out, "%08lx %lu %d %ld %ld %ld %ld %08lx %08lx %s|%s|%s\n",
               reinterpret_cast<unsigned long>(hwnd), pid, IsWindowVisible(hwnd) ? 1 : 0,
               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               static_cast<unsigned long>(GetWindowLongA(hwnd, GWL_STYLE)),
               static_cast<unsigned long>(GetWindowLongA(hwnd, GWL_EXSTYLE)), exe, className,
               title);
}

BOOL CALLBACK WriteEach(HWND hwnd, LPARAM out) {
  WriteWindow(reinterpret_cast<FILE*>(out), hwnd);
  return TRUE;
}

BOOL CALLBACK FindResidentMain(HWND hwnd, LPARAM found) {
  if (!IsResidentMain(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

unsigned long Hex(const char* text) { return std::strtoul(text, nullptr, 16); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "windows") == 0 && argc == 3) {
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 3;
    EnumWindows(WriteEach, reinterpret_cast<LPARAM>(out));
    std::fclose(out);
    return 0;
  }
  if (std::strcmp(argv[1], "children") == 0 && argc == 4) {
    HWND parent = reinterpret_cast<HWND>(Hex(argv[2]));
    if (!IsWindow(parent)) return 1;
    FILE* out = std::fopen(argv[3], "w");
    if (!out) return 3;
    EnumChildWindows(parent, WriteEach, reinterpret_cast<LPARAM>(out));
    std::fclose(out);
    return 0;
  }
  const bool post = std::strcmp(argv[1], "post") == 0 && (argc == 6 || argc == 7);
  const bool send = std::strcmp(argv[1], "send") == 0 && argc == 6;
  if (post || send) {
    HWND target = nullptr;
    const bool owner = std::strcmp(argv[2], "owner") == 0;
    if (owner || std::strcmp(argv[2], "main") == 0) {
      EnumWindows(FindResidentMain, reinterpret_cast<LPARAM>(&target));
      if (owner && target) target = GetWindow(target, GW_OWNER);
    } else {
      target = reinterpret_cast<HWND>(Hex(argv[2]));
    }
    if (!target || !IsWindow(target)) return 1;
    if (send) return SendNotifyMessageA(target, Hex(argv[3]), Hex(argv[4]), Hex(argv[5])) ? 0 : 4;
    for (unsigned long times = argc == 7 ? Hex(argv[6]) : 1; times > 0; --times)
      if (!PostMessageA(target, Hex(argv[3]), Hex(argv[4]), Hex(argv[5]))) return 4;
    return 0;
  }
  if (std::strcmp(argv[1], "announce") == 0 && argc == 2)
    return SendNotifyMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0) ? 0
                                                                                              : 4;
  return 2;
}
