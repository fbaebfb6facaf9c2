// Help, web page, About and exit.
#include "AboutDlg.h"
#include "ResidentDlg.h"
#include "library.h"
#include "mbcs.h"

namespace {

const char WebPageAddress[] = "http://www.velarion.co.jp/";

// The shell's answer to opening the text: above 32 when it started something for it.
INT_PTR ShellExecuteOpen(const char* text) {
  return reinterpret_cast<INT_PTR>(
      ShellExecuteA(GetDesktopWindow(), "open", text, nullptr, nullptr, SW_SHOW));
}

int ShellOpen(const char* text) { return ShellExecuteOpen(text) == ERROR_FILE_NOT_FOUND ? 0 : 1; }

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

// Help, web page and About open nothing while the exit is being confirmed: a box or dialog above
// the question would hold its answer until it had ended.
void CResidentDlg::OnHelpIndex() {
  if (m_bExiting) return;
  char path[MAX_PATH];
  MakeModulePath("Numora.hlp", path);
  if (!ShellOpen(path))
    MessageBoxA(GetDesktopWindow(),
                "ヘルプファイルが見つかりませんでした。ヌモラを終了後、再インストールを行ってください。",
                "ヘルプ確認", MB_OK | MB_ICONERROR);
}

// Without a program for the address the user is told where the page is.
void CResidentDlg::OnWebPage() {
  if (m_bExiting) return;
  if (ShellExecuteOpen(WebPageAddress) > 32) return;
  char text[256];
  CopyBounded(text, sizeof text, "WEBページを開けませんでした。ブラウザで次のアドレスを開いてください。\n");
  AppendBounded(text, sizeof text, WebPageAddress);
  MessageBoxA(GetDesktopWindow(), text, "WEBページ確認", MB_OK | MB_ICONERROR);
}

void CResidentDlg::OnAbout() {
  if (m_bAboutOpen || m_bExiting) return;
  CAboutDlg().DoModal(&m_bAboutOpen);
}

void CResidentDlg::OnExit() {
  if (m_bExiting) return;
  m_bExiting = 1;
  // Topmost, as the label and About dialogs are: the question never hides behind them.
  int answer = MessageBoxA(GetDesktopWindow(), "ヌモラを終了します。\nよろしいですか？", "ヌモラの終了",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST);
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

// Hook and mutex go first, under the lock: after the mark the follower applies no mode, so
// nothing re-hooks, and a new instance may start even if the shell never answers what follows.
// Then the companion ends with its hook (a bounded wait for another process, so outside the
// lock), the follower is stopped and the icon deleted: bounded waits all, so that no shell can
// keep the program.
void CResidentDlg::ExitResident() {
  if (!UnhookForExit()) return;
  m_companion.Stop();
  StopFollower();
  DeleteTrayIcon();
  PostQuitMessage(1);
}

// The one place that unhooks at the end (unless a mode change has already unhooked and not
// hooked again); 0 when the exit has run already.
int CResidentDlg::UnhookForExit() {
  ScopedLock lock(m_modeLock);
  if (m_bExited) return 0;
  m_bExited = 1;
  if (m_bHooked) SetHookProc(SelectUnhook);
  CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  return 1;
}
