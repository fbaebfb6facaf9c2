// Holds every NumLock press for a while, as a slow low-level keyboard hook of another program
// does: the program that pressed it waits meanwhile. Then it drops the press.
//   numlock_holder OUT MS    writes "ready" once its hook is in, then "held" when a NumLock
//                            press arrives and "released" after MS milliseconds, when it lets
//                            the presser go on
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

FILE* g_out;
DWORD g_holdMilliseconds;

void WriteLine(const char* line) {
  std::fprintf(g_out, "%s\n", line);
  std::fflush(g_out);
}

LRESULT CALLBACK HoldNumLock(int code, WPARAM message, LPARAM lParam) {
  const KBDLLHOOKSTRUCT* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (code == HC_ACTION && message == WM_KEYDOWN && key->vkCode == VK_NUMLOCK) {
    WriteLine("held");
    Sleep(g_holdMilliseconds);
    WriteLine("released");
    return 1;
  }
  return CallNextHookEx(nullptr, code, message, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  g_out = std::fopen(argv[1], "w");
  if (!g_out) return 3;
  g_holdMilliseconds = std::strtoul(argv[2], nullptr, 10);
  if (!SetWindowsHookExA(WH_KEYBOARD_LL, HoldNumLock, GetModuleHandleA(nullptr), 0)) return 4;
  WriteLine("ready");
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
