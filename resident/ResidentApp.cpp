#include "ResidentApp.h"

#include "ResidentDlg.h"

static CResidentApp theApp;

// The hidden main window has an owner that is never shown: a shell that gives every shown
// window without an owner a task-bar button, tool window or not (Wine's), shows none for it.
BOOL CResidentApp::InitInstance() {
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               m_hInstance, nullptr);
  CResidentDlg dialog(owner);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  if (owner) DestroyWindow(owner);
  return FALSE;
}
