// Looks at and drives the dialogs of another process, and reads back what setup programs make.
//   dialog_probe controls HWND OUT    every descendant window of HWND in tab order (a child's own
//                                     children right after it), one line each:
//                                     hwnd id visible enabled checked class|text
//                                     (the text through WM_GETTEXT; CR and LF as 0x1E, 0x1F)
//   dialog_probe settext HWND TEXT    sends WM_SETTEXT (the text in the ANSI code page)
//   dialog_probe click HWND           posts BM_CLICK
//   dialog_probe send HWND MSG WPARAM LPARAM OUT
//                                     sends a message and writes the answer in hexadecimal
//   dialog_probe link PATH OUT        reads a shortcut file: target, arguments, working
//                                     folder and description, one line each
//   dialog_probe hold PATH OUT        opens PATH for writing without sharing, writes "held" to
//                                     OUT and keeps the file open until the process is ended
//   dialog_probe escape TITLE COMMAND starts COMMAND and, as soon as it waits for input, posts
//                                     IDCANCEL (what Escape sends) to its window titled TITLE;
//                                     waits for its end and returns its exit code (99: no window)
//   dialog_probe junction LINK TARGET makes the folder LINK a junction (a mount-point reparse
//                                     point) to the folder TARGET; exit code 4: refused
// Numbers on the command line are hexadecimal. Exit code 1: no such window or file.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT ListingTimeout = 2000, CommandTimeout = 5000;

unsigned long Hex(const char* text) { return std::strtoul(text, nullptr, 16); }

// The answer, or 0 when the window does not answer in time.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, timeout, &answer);
  return static_cast<LRESULT>(answer);
}

void WriteText(FILE* out, char* text) {
  for (char* c = text; *c; ++c) {
    if (*c == '\r') *c = 0x1E;
    if (*c == '\n') *c = 0x1F;
  }
  std::fputs(text, out);
}

BOOL CALLBACK WriteControl(HWND hwnd, LPARAM param) {
  FILE* out = reinterpret_cast<FILE*>(param);
  char className[128];
  GetClassNameA(hwnd, className, sizeof className);
  static char text[8192];
  text[0] = '\0';
  Send(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), ListingTimeout);
  text[sizeof text - 1] = '\0';
  LRESULT checked = Send(hwnd, BM_GETCHECK, 0, 0, ListingTimeout);
  std::fprintf(out, "%08lx %d %d %d %d %s|", reinterpret_cast<unsigned long>(hwnd),
               GetDlgCtrlID(hwnd), IsWindowVisible(hwnd) ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0,
               std::strstr(className, "Button") || std::strstr(className, "BUTTON")
                   ? static_cast<int>(checked) : 0,
               className);
  WriteText(out, text);
  std::fputc('\n', out);
  return TRUE;
}

int ReadLink(const char* path, const char* outPath) {
  CoInitialize(nullptr);
  int code = 1;
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  WCHAR widePath[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH);
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(widePath, STGM_READ))) {
    char target[MAX_PATH] = "", arguments[MAX_PATH] = "", folder[MAX_PATH] = "",
         description[MAX_PATH] = "";
    link->GetPath(target, sizeof target, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, sizeof arguments);
    link->GetWorkingDirectory(folder, sizeof folder);
    link->GetDescription(description, sizeof description);
    if (FILE* out = std::fopen(outPath, "wb")) {
      std::fprintf(out, "%s\n%s\n%s\n%s\n", target, arguments, folder, description);
      std::fclose(out);
      code = 0;
    } else {
      code = 3;
    }
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return code;
}

int Hold(const char* path, const char* outPath) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (FILE* out = std::fopen(outPath, "wb")) {
    std::fputs("held\n", out);
    std::fclose(out);
  }
  Sleep(INFINITE);
  return 0;
}

struct WindowQuery {
  DWORD pid;
  const char* title;
  HWND found;
};

BOOL CALLBACK FindTitled(HWND hwnd, LPARAM param) {
  auto* query = reinterpret_cast<WindowQuery*>(param);
  DWORD pid;
  GetWindowThreadProcessId(hwnd, &pid);
  char title[256];
  GetWindowTextA(hwnd, title, sizeof title);
  if (pid != query->pid || std::strcmp(title, query->title) != 0) return TRUE;
  query->found = hwnd;
  return FALSE;
}

// Escape at once, well within a first timer tick of some hundred milliseconds: a posted command
// also goes before a timer message that falls due meanwhile.
int Escape(const char* title, char* command) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return 98;
  WindowQuery query = {process.dwProcessId, title, nullptr};
  WaitForInputIdle(process.hProcess, 10000);
  for (int i = 0; i < 1000 && !query.found; ++i) {
    EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&query));
    if (!query.found) Sleep(1);
  }
  if (query.found) PostMessageA(query.found, WM_COMMAND, IDCANCEL, 0);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return query.found ? static_cast<int>(code) : 99;
}

int WriteAnswer(LRESULT answer, const char* outPath) {
  FILE* out = std::fopen(outPath, "wb");
  if (!out) return 3;
  std::fprintf(out, "%lx\n", static_cast<unsigned long>(answer));
  std::fclose(out);
  return 0;
}

// The commands on a window: argv[2] is its handle.
int OnWindow(HWND window, int argc, char** argv) {
  const char* command = argv[1];
  if (argc == 4 && std::strcmp(command, "controls") == 0) {
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 3;
    EnumChildWindows(window, WriteControl, reinterpret_cast<LPARAM>(out));
    std::fclose(out);
    return 0;
  }
  if (argc == 4 && std::strcmp(command, "settext") == 0) {
    DWORD_PTR ignored;
    return SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]),
                               SMTO_ABORTIFHUNG, CommandTimeout, &ignored) ? 0 : 4;
  }
  if (argc == 3 && std::strcmp(command, "click") == 0) {
    return PostMessageA(window, BM_CLICK, 0, 0) ? 0 : 4;
  }
  if (argc == 7 && std::strcmp(command, "send") == 0) {
    return WriteAnswer(Send(window, Hex(argv[3]), Hex(argv[4]), Hex(argv[5]), CommandTimeout),
                       argv[6]);
  }
  return 2;
}

constexpr const char* WindowCommands[] = {"controls", "settext", "click", "send"};

bool IsWindowCommand(const char* command) {
  for (const char* name : WindowCommands)
    if (std::strcmp(command, name) == 0) return true;
  return false;
}

// The mount-point form of the reparse data (the platform's REPARSE_DATA_BUFFER).
struct MountPointData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset, substituteLength, printOffset, printLength;
  WCHAR names[2 * MAX_PATH + 8];
};

int Junction(const char* link, const char* target) {
  constexpr DWORD MountPointTag = 0xA0000003, SetReparsePoint = 0x000900A4;
  WCHAR print[MAX_PATH], substitute[MAX_PATH + 4] = L"\\??\\";
  if (!MultiByteToWideChar(CP_ACP, 0, target, -1, print, MAX_PATH)) return 1;
  lstrcatW(substitute, print);
  MountPointData data = {};
  data.tag = MountPointTag;
  data.substituteLength = static_cast<WORD>(lstrlenW(substitute) * sizeof(WCHAR));
  data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(WCHAR));
  data.printLength = static_cast<WORD>(lstrlenW(print) * sizeof(WCHAR));
  lstrcpyW(data.names, substitute);
  lstrcpyW(data.names + lstrlenW(substitute) + 1, print);
  data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + data.printOffset + data.printLength +
                                      sizeof(WCHAR));
  if (!CreateDirectoryA(link, nullptr)) return 1;
  HANDLE folder = CreateFileA(link, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return 1;
  DWORD returned = 0;
  BOOL made = DeviceIoControl(folder, SetReparsePoint, &data, 8 + data.dataLength, nullptr, 0,
                              &returned, nullptr);
  CloseHandle(folder);
  if (!made) RemoveDirectoryA(link);
  return made ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (IsWindowCommand(argv[1])) {
    HWND window = reinterpret_cast<HWND>(Hex(argv[2]));
    return IsWindow(window) ? OnWindow(window, argc, argv) : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "link") == 0) return ReadLink(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "escape") == 0) return Escape(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "junction") == 0) return Junction(argv[2], argv[3]);
  return 2;
}
