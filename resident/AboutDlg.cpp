#include "AboutDlg.h"

#include "osinfo.h"

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow(GetDesktopWindow());
  char osName[OsNameSize];
  SetDlgItemTextA(m_hWnd, IDC_OS_NAME,
                  GetOsName(osName, OsNaming::ResidentProgram) ? osName : "ＯＳの取得に失敗");
  return TRUE;
}
