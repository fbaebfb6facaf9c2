// The two stages of removal: the launcher (the copy in the install folder, started by the
// system's list of installed programs with "/r") copies itself into the system folder and starts
// that copy with "x" and its own path; the uninstaller (that copy) shows the uninstall dialog,
// removes the installation on the dialog's first timer tick and has its own file deleted at the
// next start of the system.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "resource.h"
#include "session.h"

namespace {

constexpr UINT RemoveTimer = 1;
constexpr UINT RemoveTimerMs = 300;
constexpr int MaxCopyNames = 100;

constexpr char ConfirmText[] =
    "%sを削除します。まだ起動している場合は、終了してからOKボタンを押してください。";
constexpr char StartFailedText[] =
    "アンインストール用プログラムの起動に失敗しました。手動で削除してください。";

// Copies the program into the system folder under a name that no file there has yet:
// the program's own name, else the name with a number before its ending. Never overwrites.
bool CopyToSystemFolder(const SetupSession& s, char* copy, size_t size) {
  char stem[MAX_PATH];
  lstrcpynA(stem, s.ProgramFileName, sizeof stem);
  const char* dot = std::strrchr(s.ProgramFileName, '.');
  const char* ending = dot ? dot : "";
  if (dot) stem[dot - s.ProgramFileName] = '\0';
  for (int n = 0; n < MaxCopyNames; ++n) {
    int length = n == 0 ? std::snprintf(copy, size, "%s\\%s", s.SystemFolder, s.ProgramFileName)
                        : std::snprintf(copy, size, "%s\\%s%d%s", s.SystemFolder, stem, n, ending);
    if (length < 0 || static_cast<size_t>(length) >= size) return false;
    if (CopyFileA(s.OwnPath, copy, TRUE)) return true;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool StartUninstaller(const SetupSession& s) {
  char copy[MAX_PATH];
  if (!CopyToSystemFolder(s, copy, sizeof copy)) return false;
  // Both paths quoted: either may hold blanks.
  char command[2 * MAX_PATH + 8];
  int length = std::snprintf(command, sizeof command, "\"%s\" x \"%s\"", copy, s.OwnPath);
  SetCurrentDirectoryA(s.SystemFolder);
  if (length > 0 && static_cast<size_t>(length) < sizeof command &&
      WinExec(command, SW_SHOWNORMAL) >= 32)
    return true;
  DeleteFileA(copy);
  return false;
}

SetupSession& SessionOf(HWND dialog) {
  return *reinterpret_cast<SetupSession*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void RemoveInstallation(HWND dialog) {
  auto& s = SessionOf(dialog);
  SetForegroundWindow(dialog);
  char result[MAX_PATH + 128];
  // Files still in use go when Windows starts again: the removal is not complete before. A
  // refusal has said why in its box; nothing was removed.
  bool removed = UninstallAll(s);
  if (s.UninstallRefused)
    std::snprintf(result, sizeof result, "%sのアンインストールを中止しました。", s.Title);
  else if (!removed)
    std::snprintf(result, sizeof result,
                  "%s にはまだファイルが残っています。後で削除してください。", s.InstallFolder);
  else if (s.ScheduledDeletions)
    std::snprintf(result, sizeof result, "%sのアンインストールはWindowsの再起動後に完了します。",
                  s.Title);
  else
    std::snprintf(result, sizeof result, "%sのアンインストールが完了しました。", s.Title);
  SetDlgItemTextA(dialog, IDC_UNINSTALL_STATUS, result);
  HWND close = GetDlgItem(dialog, IDCANCEL);
  EnableWindow(close, TRUE);
  SetFocus(close);
  SetForegroundWindow(dialog);
}

INT_PTR CALLBACK UninstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      auto& s = SessionOf(dialog);
      s.OwnerWindow = dialog;
      CenterOnScreen(dialog);
      SetTimer(dialog, RemoveTimer, RemoveTimerMs, nullptr);
      char caption[TitleSize + 16];
      std::snprintf(caption, sizeof caption, "%sの削除", s.Title);
      SetWindowTextA(dialog, caption);
      return TRUE;
    }
    case WM_TIMER:
      KillTimer(dialog, RemoveTimer);
      RemoveInstallation(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

int RunUninstallLauncher(SetupSession& s) {
  char question[sizeof ConfirmText + sizeof SetupCaption];
  std::snprintf(question, sizeof question, ConfirmText, SetupCaption);
  if (MessageBoxA(nullptr, question, SetupCaption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return 1;
  if (!StartUninstaller(s)) ShowErrorBox(nullptr, StartFailedText);
  return 1;
}

int RunUninstaller(SetupSession& s) {
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UNINSTALL), nullptr,
                  UninstallDialogProc, reinterpret_cast<LPARAM>(&s));
  if (IsLaunchersCopy(s)) ScheduleDeleteAtReboot(s, s.OwnPath);
  return 1;
}
