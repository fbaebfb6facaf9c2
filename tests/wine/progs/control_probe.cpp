// Looks at and drives the controls of another process's dialog.
//   dialog_probe controls HWND OUT   one line per control, in tab order:
//                                    id enabled checked class|text
//   dialog_probe settext HWND ID TEXT
//   dialog_probe click HWND ID       posts BM_CLICK to the button
//   dialog_probe send HWND ID MSG WPARAM LPARAM OUT
//                                    sends a message to the control (ID 0: the dialog) and writes
//                                    the answer in hexadecimal
// HWND, MSG, WPARAM and LPARAM in hexadecimal. Exit code 1: no such window or control.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT Timeout = 5000;

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, Timeout, &result);
  return static_cast<LRESULT>(result);
}

void WriteControl(FILE* out, HWND control) {
  char className[64], text[256] = "";
  GetClassNameA(control, className, sizeof className);
  Send(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  int checked = lstrcmpiA(className, "Button") == 0 ? static_cast<int>(Send(control, BM_GETCHECK, 0, 0)) : 0;
  std::fprintf(out, "%d %d %d %s|%s\n", GetDlgCtrlID(control), IsWindowEnabled(control) ? 1 : 0,
               checked, className, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND dialog = reinterpret_cast<HWND>(std::strtoul(argv[2], nullptr, 16));
  if (!IsWindow(dialog)) return 1;
  if (std::strcmp(argv[1], "controls") == 0 && argc == 4) {
    FILE* out = std::fopen(argv[3], "w");
    if (!out) return 3;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) WriteControl(out, c);
    std::fclose(out);
    return 0;
  }
  int id = argc >= 4 ? std::atoi(argv[3]) : -1;
  HWND control = id == 0 ? dialog : id > 0 ? GetDlgItem(dialog, id) : nullptr;
  if (!control) return 1;
  if (std::strcmp(argv[1], "send") == 0 && argc == 8) {
    LRESULT answer = Send(control, std::strtoul(argv[4], nullptr, 16),
                          std::strtoul(argv[5], nullptr, 16), std::strtoul(argv[6], nullptr, 16));
    FILE* out = std::fopen(argv[7], "w");
    if (!out) return 3;
    std::fprintf(out, "%lx\n", static_cast<unsigned long>(answer));
    std::fclose(out);
    return 0;
  }
  if (std::strcmp(argv[1], "settext") == 0 && argc == 5) {
    return Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4])) ? 0 : 4;
  }
  if (std::strcmp(argv[1], "click") == 0 && argc == 4) {
    return PostMessageA(control, BM_CLICK, 0, 0) ? 0 : 4;
  }
  return 2;
}
