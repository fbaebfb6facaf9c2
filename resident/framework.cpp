#include "framework.h"

CWinApp* CWinApp::s_current = nullptr;

CWinApp::CWinApp() { s_current = this; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CWinApp* app = CWinApp::Current();
  app->m_hInstance = instance;
  app->InitInstance();
  // A quit message that ended the last modal loop is posted again by it: its code is the exit code.
  MSG quit;
  if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return static_cast<int>(quit.wParam);
  return 0;
}

const MessageMapEntry CDialog::messageEntries[] = {
    OnCommand(IDOK, &CDialog::OnOK),
    OnCommand(IDCANCEL, &CDialog::OnCancel),
};
const MessageMap CDialog::messageMap = MakeMessageMap(nullptr, CDialog::messageEntries);

INT_PTR CDialog::DoModal() {
  return DialogBoxParamA(CWinApp::Current()->m_hInstance, MAKEINTRESOURCEA(m_templateId), m_parent,
                         DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DoModal(int* openFlag) {
  m_openFlag = openFlag;
  *m_openFlag = 1;
  INT_PTR result = DoModal();
  *m_openFlag = 0;  // also when the loop ended at a quit message
  m_openFlag = nullptr;
  return result;
}

void CDialog::EndDialog(int result) {
  if (m_openFlag) *m_openFlag = 0;
  ::EndDialog(m_hWnd, result);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CDialog* dialog;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<CDialog*>(lParam);
    dialog->m_hWnd = hwnd;
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
  } else {
    dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!dialog) return FALSE;  // messages before WM_INITDIALOG
  }
  LRESULT result = 0;
  bool handled = dialog->WindowProc(message, wParam, lParam, &result);
  if (message == WM_NCDESTROY) dialog->m_hWnd = nullptr;
  if (!handled) return FALSE;
  switch (message) {
    // The dialog manager takes the answer of these from the return value itself.
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return static_cast<INT_PTR>(result);
    default:
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

bool CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    *result = OnInitDialog();
    return true;
  }
  for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
    for (size_t i = 0; i < map->count; ++i) {
      const MessageMapEntry& entry = map->entries[i];
      UINT bound = entry.registered ? *entry.registered : entry.message;
      if (bound != message || (entry.registered && bound == 0)) continue;
      // Commands: menu items and accelerators (code 1), and button clicks (code 0).
      if (message == WM_COMMAND && (entry.command != LOWORD(wParam) || HIWORD(wParam) > 1)) continue;
      return Dispatch(entry, wParam, lParam, result);
    }
  }
  return false;
}

bool CDialog::Dispatch(const MessageMapEntry& entry, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
  m_wantsDefault = false;
  if (entry.onCommand) {
    (this->*entry.onCommand)();
    *result = 0;
  } else {
    *result = (this->*entry.onMessage)(wParam, lParam);
  }
  return !m_wantsDefault;
}

LRESULT CDialog::Default() {
  m_wantsDefault = true;
  return 0;
}

void CDialog::CenterWindow(HWND over) {
  RECT outer, own;
  GetWindowRect(over, &outer);
  GetWindowRect(m_hWnd, &own);
  int width = own.right - own.left;
  int height = own.bottom - own.top;
  int x = outer.left + (outer.right - outer.left - width) / 2;
  int y = outer.top + (outer.bottom - outer.top - height) / 2;
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
