#include "ResidentApp.h"

#include "ResidentDlg.h"

static CResidentApp theApp;

namespace {

const char OwnerClass[] = "NumoraOwner";

// A close request that reaches the owner (from a task manager, say) is the main window's: the
// program has one exit. The owner itself goes only when the program ends.
LRESULT CALLBACK OwnerProc(HWND owner, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CLOSE) return DefWindowProcA(owner, message, wParam, lParam);
  const CDialog* main = CWinApp::Current()->m_pMainWnd;
  if (main && main->GetSafeHwnd()) SendMessageA(main->GetSafeHwnd(), WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

// The hidden main window has an owner that is never shown: a shell that gives every shown
// window without an owner a task-bar button, tool window or not (Wine's), shows none for it.
BOOL CResidentApp::InitInstance() {
  WNDCLASSA ownerClass = {};
  ownerClass.lpfnWndProc = OwnerProc;
  ownerClass.hInstance = m_hInstance;
  ownerClass.lpszClassName = OwnerClass;
  RegisterClassA(&ownerClass);
  HWND owner = CreateWindowExA(0, OwnerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               m_hInstance, nullptr);
  CResidentDlg dialog(owner);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  if (owner) DestroyWindow(owner);
  return FALSE;
}
