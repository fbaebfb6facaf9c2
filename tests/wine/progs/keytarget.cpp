// A window of its own process that records every key message it receives, one line each, to
// the file named on the command line: "D vk scan ext" for a key-down, "U ..." for a key-up
// (hexadecimal vk and scan, WM_SYSKEY* included), then the NumLock toggle state as the message
// sees it and the arrival time in microseconds of the performance counter. It takes the foreground at start and
// writes "ready" once its window exists.
#include <windows.h>

#include <cstdio>

namespace {

FILE* g_out = nullptr;

long long NowMicroseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return now.QuadPart / (frequency.QuadPart / 1000000);
}

void Record(char kind, WPARAM vk, LPARAM lParam) {
  std::fprintf(g_out, "%c %02X %02X %d %d %lld\n", kind, static_cast<unsigned>(vk & 0xFF),
               static_cast<unsigned>((lParam >> 16) & 0xFF), static_cast<int>((lParam >> 24) & 1),
               GetKeyState(VK_NUMLOCK) & 1, NowMicroseconds());
  std::fflush(g_out);
}

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Record('D', wParam, lParam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Record('U', wParam, lParam);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_out = std::fopen(argv[1], "w");
  if (!g_out) return 3;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "NumoraKeyTarget";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowA("NumoraKeyTarget", "NumoraKeyTarget", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            100, 100, 400, 200, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 4;
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  std::fprintf(g_out, "ready\n");
  std::fflush(g_out);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  std::fclose(g_out);
  return 0;
}
