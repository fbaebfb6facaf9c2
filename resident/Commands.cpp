// Help, web page, About and exit.
#include "AboutDlg.h"
#include "ResidentDlg.h"
#include "library.h"
#include "mbcs.h"

namespace {

const char WebPageAddress[] = "http://www.velarion.co.jp/";

int ShellOpen(const char* text) {
  INT_PTR result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(GetDesktopWindow(), "open", text, nullptr, nullptr, SW_SHOW));
  return result == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

}  // namespace

const MessageMapEntry CResidentDlg::commandEntries[] = {
    OnMessage(WM_CLOSE, &CResidentDlg::OnClose),
    OnCommand(ID_EXIT, &CResidentDlg::OnExit),
    OnCommand(ID_HELP_INDEX, &CResidentDlg::OnHelpIndex),
    OnCommand(ID_ABOUT, &CResidentDlg::OnAbout),
    OnCommand(ID_WEB_PAGE, &CResidentDlg::OnWebPage),
};
const MessageMap CResidentDlg::commandMessageMap =
    MakeMessageMap(&CResidentDlg::labelPrintMessageMap, CResidentDlg::commandEntries);

void CResidentDlg::OnHelpIndex() {
  char path[MAX_PATH];
  MakeModulePath("Numora.hlp", path);
  if (!ShellOpen(path))
    MessageBoxA(GetDesktopWindow(),
                "ヘルプファイルが見つかりませんでした。ヌモラを終了後、再インストールを行ってください。",
                "ヘルプ確認", MB_OK | MB_ICONERROR);
}

void CResidentDlg::OnWebPage() { ShellOpen(WebPageAddress); }

void CResidentDlg::OnAbout() {
  if (m_bAboutOpen) return;
  m_bAboutOpen = 1;
  CAboutDlg().DoModal();
  m_bAboutOpen = 0;
}

void CResidentDlg::OnExit() {
  if (m_bExiting) return;
  m_bExiting = 1;
  int answer = MessageBoxA(GetDesktopWindow(), "ヌモラを終了します。\nよろしいですか？", "ヌモラの終了",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES) {
    m_bExiting = 0;
    return;
  }
  ExitResident();
}

// A close request (for example from a task manager) ends the program at once, but cleanly;
// while the exit is being confirmed, or after it, it does nothing.
LRESULT CResidentDlg::OnClose(WPARAM, LPARAM) {
  if (m_bExiting) return 0;
  m_bExiting = 1;
  ExitResident();
  return 0;
}

// The follower goes first: afterwards nothing re-installs the hook or touches the icon.
void CResidentDlg::ExitResident() {
  if (m_bExited) return;
  StopFollower();
  m_bExited = 1;
  SetHookProc(SelectUnhook);
  m_companion.Stop();
  CloseHandle(m_hMutex);
  KillTimer(m_hWnd, TrayRetryTimer);
  Shell_NotifyIconA(NIM_DELETE, reinterpret_cast<PNOTIFYICONDATAA>(&m_nid));
  PostQuitMessage(1);
}
