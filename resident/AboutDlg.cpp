#include "AboutDlg.h"

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow(GetDesktopWindow());
  return TRUE;
}
