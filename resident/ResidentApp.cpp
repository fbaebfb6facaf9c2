#include "ResidentApp.h"

#include "ResidentDlg.h"

static CResidentApp theApp;

BOOL CResidentApp::InitInstance() {
  CResidentDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
