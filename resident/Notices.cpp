// What the program tells the user beyond its icon: that it already runs when started again,
// that the keypad does not reach the window in front, and that the system shows its texts in
// the wrong code page.
#include "ResidentDlg.h"

#include "ForegroundReach.h"
#include "codepage.h"
#include "mbcs.h"

namespace {

// The form of NOTIFYICONDATAA that shells 5.0 and later take, with a balloon.
struct BalloonIconData {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  UINT uTimeout;
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};
static_assert(sizeof(BalloonIconData) == 488, "NOTIFYICONDATAA_V2_SIZE");
constexpr UINT BalloonFlag = 0x10;  // NIF_INFO
constexpr DWORD BalloonInfoIcon = 1;  // NIIF_INFO
constexpr UINT BalloonMilliseconds = 10000;

constexpr char BalloonTitle[] = "ヌモラ";
constexpr char AlreadyRunningText[] =
    "ヌモラはすでに起動しています。通知領域のアイコンから入力モードを切り替えられます。";
constexpr char UnreachableText[] =
    "このウィンドウは管理者として実行されているため、テンキーはヌモラを通らずにそのまま入力"
    "されます。使うには、ヌモラも管理者として実行してください。";

// How often the window in front is looked at.
constexpr UINT ForegroundCheckMilliseconds = 250;
constexpr UINT_PTR ForegroundTimer = 2;

// Shells before 5.0 (Windows 95 and NT 4.0 without the shell update) show no balloons.
bool ShellShowsBalloons() {
  struct DllVersionInfo {
    DWORD cbSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformID;
  } version = {sizeof version, 0, 0, 0, 0};
  using GetVersionProc = HRESULT(CALLBACK*)(DllVersionInfo*);
  HMODULE shell = GetModuleHandleA("shell32.dll");
  auto get = shell ? reinterpret_cast<GetVersionProc>(
                         reinterpret_cast<void*>(GetProcAddress(shell, "DllGetVersion")))
                   : nullptr;
  return get && get(&version) >= 0 && version.dwMajorVersion >= 5;
}

PlatformTokens g_tokens;
UnreachableWindowNotice g_unreachable(g_tokens);

}  // namespace

UINT CResidentDlg::s_anotherStart = RegisterWindowMessageA("Numora1AnotherStart");

// A second start finds the first through a broadcast: only the running program's window knows
// the message.
void CResidentDlg::TellRunningInstance() { PostMessageA(HWND_BROADCAST, s_anotherStart, 0, 0); }

LRESULT CResidentDlg::OnAnotherStart(WPARAM, LPARAM) {
  if (!ShowBalloon(AlreadyRunningText))
    MessageBoxA(GetDesktopWindow(), AlreadyRunningText, BalloonTitle,
                MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
  return 0;
}

// A balloon at the tray icon; 0 where the shell shows none.
int CResidentDlg::ShowBalloon(const char* text) {
  if (!ShellShowsBalloons()) return 0;
  BalloonIconData balloon = {};
  balloon.cbSize = sizeof balloon;
  balloon.hWnd = m_hWnd;
  balloon.uID = 0;
  balloon.uFlags = BalloonFlag;
  balloon.uTimeout = BalloonMilliseconds;
  balloon.dwInfoFlags = BalloonInfoIcon;
  CopyBounded(balloon.szInfo, sizeof balloon.szInfo, text);
  CopyBounded(balloon.szInfoTitle, sizeof balloon.szInfoTitle, BalloonTitle);
  return Shell_NotifyIconA(NIM_MODIFY, reinterpret_cast<PNOTIFYICONDATAA>(&balloon));
}

void CALLBACK CResidentDlg::CheckForeground(HWND window, UINT, UINT_PTR, DWORD) {
  if (!g_unreachable.ShouldTell(GetForegroundWindow())) return;
  auto* dialog = static_cast<CResidentDlg*>(CWinApp::Current()->m_pMainWnd);
  if (dialog && dialog->m_hWnd == window) dialog->ShowBalloon(UnreachableText);
}

// After start-up: the code page, once, and from now on the window in front.
void CResidentDlg::StartNotices() {
  SetTimer(m_hWnd, ForegroundTimer, ForegroundCheckMilliseconds, CheckForeground);
  TellAboutCodePageOnce(GetDesktopWindow());
}
