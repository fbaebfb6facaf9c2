// A stand-in shell: a window of the task bar's class "Shell_TrayWnd" that records every
// notification-icon request it is sent, one line each (as a shell does, it refuses to add an
// icon it has, and to change or delete one it has not):
//   ADD|MODIFY|DELETE HWND ID FLAGS CALLBACK ANSWER TIP
// (numbers hexadecimal, the tip in the ANSI code page). The line "ready" comes first.
//   fakeshell OUT                  answers every request with success
//   fakeshell OUT announce         also broadcasts "TaskbarCreated", as a shell that starts does
//   fakeshell OUT refuse FILE      refuses every request while FILE does not exist (a shell
//                                  that is not up yet)
//   fakeshell OUT restart-during-change
//                                  at the first MODIFY, sends "TaskbarCreated" to the icon's
//                                  owner and waits for its answer (the line "ANSWERED", or
//                                  "UNANSWERED" after 5 s), then holds its own answer for 1.5 s
//                                  while taking other requests; the line "END" follows when it
//                                  answers
//   fakeshell OUT hold ACTION MS   holds the answer to every ACTION (ADD, MODIFY or DELETE)
//                                  for MS milliseconds while taking other requests, each
//                                  followed by "END"; MS "never": the first one is never
//                                  answered (a shell stuck on one request)
// Shell_NotifyIcon finds the task bar by its class and sends the request as WM_COPYDATA with
// the message in dwData and the icon record in the platform-independent layout below.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

struct NotifyData {  // the leading fields of the record Shell_NotifyIcon sends
  LONG hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  WCHAR szTip[128];
};

FILE* g_out;
const char* g_refuseUntil;
std::set<std::pair<LONG, UINT>> g_icons;  // window and id of each icon added
bool g_restartDuringChange;
DWORD g_holdAction = ~0u;  // the request whose answer is held
DWORD g_holdMilliseconds;

BOOL Answer(DWORD message, const NotifyData& data) {
  if (g_refuseUntil && GetFileAttributesA(g_refuseUntil) == INVALID_FILE_ATTRIBUTES) return FALSE;
  const std::pair<LONG, UINT> icon(data.hWnd, data.uID);
  const bool known = g_icons.count(icon) != 0;
  if (message == NIM_ADD) return !known && g_icons.insert(icon).second;
  if (message == NIM_DELETE) return g_icons.erase(icon) != 0;
  return known;
}

void AnnounceTaskbar() {
  SendNotifyMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
}

void WriteLine(const char* line) {
  std::fprintf(g_out, "%s\n", line);
  std::fflush(g_out);
}

// Keeps the sender of the current request waiting while this thread takes other requests.
void HoldAnswer(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (milliseconds == INFINITE || GetTickCount() - start < milliseconds) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
}

void Record(DWORD message, const NotifyData& data, BOOL answer) {
  static const char* const kNames[] = {"ADD", "MODIFY", "DELETE"};
  char tip[256] = "";
  WideCharToMultiByte(CP_ACP, 0, data.szTip, -1, tip, sizeof tip - 1, nullptr, nullptr);
  std::fprintf(g_out, "%s %lx %x %x %x %d %s\n", message < 3 ? kNames[message] : "OTHER",
               static_cast<unsigned long>(data.hWnd), data.uID, data.uFlags,
               data.uCallbackMessage, answer ? 1 : 0, tip);
  std::fflush(g_out);
}

LRESULT CALLBACK TrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
  const COPYDATASTRUCT* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  NotifyData data = {};
  std::memcpy(&data, copy->lpData, copy->cbData < sizeof data ? copy->cbData : sizeof data);
  BOOL answer = Answer(static_cast<DWORD>(copy->dwData), data);
  Record(static_cast<DWORD>(copy->dwData), data, answer);
  if (g_restartDuringChange && copy->dwData == NIM_MODIFY) {
    // Sent to the icon's owner and waited for, as a shell's own send would be: the line
    // "ANSWERED" or "UNANSWERED" (after 5 s) follows.
    DWORD_PTR result;
    WriteLine(SendMessageTimeoutA(reinterpret_cast<HWND>(static_cast<LONG_PTR>(data.hWnd)),
                                  RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_NORMAL,
                                  5000, &result)
                  ? "ANSWERED"
                  : "UNANSWERED");
    g_restartDuringChange = false;
    HoldAnswer(1500);
    WriteLine("END");
  } else if (copy->dwData == g_holdAction) {
    HoldAnswer(g_holdMilliseconds);
    WriteLine("END");
  }
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_out = std::fopen(argv[1], "w");
  if (!g_out) return 3;
  bool announce = argc == 3 && std::strcmp(argv[2], "announce") == 0;
  if (argc == 4 && std::strcmp(argv[2], "refuse") == 0) g_refuseUntil = argv[3];
  g_restartDuringChange = argc == 3 && std::strcmp(argv[2], "restart-during-change") == 0;
  if (argc == 5 && std::strcmp(argv[2], "hold") == 0) {
    static const char* const kActions[] = {"ADD", "MODIFY", "DELETE"};
    for (DWORD action = 0; action < 3; ++action)
      if (std::strcmp(argv[3], kActions[action]) == 0) g_holdAction = action;
    g_holdMilliseconds =
        std::strcmp(argv[4], "never") == 0 ? INFINITE : std::strtoul(argv[4], nullptr, 10);
    if (g_holdAction == ~0u) return 2;
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = TrayProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "Shell_TrayWnd";
  if (!RegisterClassA(&wc)) return 4;
  // Topmost and made last, it comes before the real task bar in a search by class.
  HWND tray = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "Shell_TrayWnd", "", WS_POPUP, 0,
                              0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  if (!tray) return 5;
  WriteLine("ready");
  if (announce) AnnounceTaskbar();

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
