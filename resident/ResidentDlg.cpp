// Start-up and the hidden main window.
#include "ResidentDlg.h"

#include "AboutDlg.h"
#include "mbcs.h"
#include "osinfo.h"
#include "SettingsNotice.h"

const MessageMapEntry CResidentDlg::messageEntries[] = {
    OnMessage(WM_SYSCOMMAND, &CResidentDlg::OnSysCommand),
    OnMessage(WM_PAINT, &CResidentDlg::OnPaint),
    OnMessage(WM_QUERYDRAGICON, &CResidentDlg::OnQueryDragIcon),
    OnMessage(WM_DESTROY, &CResidentDlg::OnDestroy),
    OnRegisteredMessage(&CResidentDlg::s_anotherStart, &CResidentDlg::OnAnotherStart),
};
const MessageMap CResidentDlg::messageMap =
    MakeMessageMap(&CResidentDlg::trayMessageMap, CResidentDlg::messageEntries);

CResidentDlg::CResidentDlg(HWND owner)
    : CDialog(IDD_RESIDENT, owner),
      m_hIcon(LoadIconA(CWinApp::Current()->m_hInstance, MAKEINTRESOURCEA(IDR_MAINFRAME))) {
  InitializeCriticalSection(&m_modeLock);
}

CResidentDlg::~CResidentDlg() { DeleteCriticalSection(&m_modeLock); }

BOOL CResidentDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!IsFirstInstance()) {
    TellRunningInstance();
    PostQuitMessage(1);
    return FALSE;
  }
  if (!CheckHookLibrary()) {
    PostQuitMessage(1);
    return FALSE;
  }

  char osName[OsNameSize];
  m_bNtFamily = GetOsName(osName, OsNaming::ResidentProgram) ? IsNtFamily(osName) : 0;

  MoveWindow(m_hWnd, -10000, -10000, 0, 0, TRUE);

  if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE)) {
    char aboutText[128];
    if (LoadStringA(CWinApp::Current()->m_hInstance, IDS_ABOUTBOX, aboutText, sizeof aboutText) > 0) {
      AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText);
    }
  }

  SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  char folder[MAX_PATH];
  GetModuleDirectory(folder);
  RecordInstallFolder(m_hWnd, folder);

  // A tool window has no task-bar button.
  SetWindowLongA(m_hWnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);

  AddTrayIcon();

  m_companion.Start();
  if (!StartFollower()) MessageBoxA(m_hWnd, "スレッドの生成に失敗", "error", MB_ICONERROR);
  StartNotices();
  return TRUE;
}

// However the modal loop ends, the follower is gone before the window and this object are, and
// the kept handles are released.
LRESULT CResidentDlg::OnDestroy(WPARAM, LPARAM) {
  StopFollower();
  m_companion.Stop();
  if (m_hHookLibrary) FreeLibrary(m_hHookLibrary);
  m_hHookLibrary = nullptr;
  return Default();
}

int CResidentDlg::IsFirstInstance() {
  m_hMutex = CreateMutexA(nullptr, TRUE, "NUMORA1");
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

int CResidentDlg::CheckHookLibrary() {
  // Only checks that the library loads by name; it stays loaded for the whole run.
  m_hHookLibrary = LoadLibraryA("Numora.DLL");
  if (m_hHookLibrary) return 1;
  // A library whose entry point refused the load (a PC-9800 keyboard) has told the user why.
  if (GetLastError() != ERROR_DLL_INIT_FAILED)
    MessageBoxA(GetDesktopWindow(),
                "ダイナミックリンクライブラリNumora.dllが指定されたパスに見つかりませんでした。",
                "ロードエラー", MB_OK | MB_ICONERROR);
  return 0;
}

HICON LoadSmallIcon(WORD id) {
  return static_cast<HICON>(LoadImageA(CWinApp::Current()->m_hInstance, MAKEINTRESOURCEA(id),
                                       IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

int GetModuleDirectory(char* buffer) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  path[MAX_PATH - 1] = '\0';
  const char* separator = FindLastBackslash(path);
  size_t length = separator ? static_cast<size_t>(separator - path) : 0;
  CopyBounded(buffer, length + 1, path);
  return 1;
}

void MakeModulePath(const char* fileName, char* path) {
  GetModuleDirectory(path);
  AppendBounded(path, MAX_PATH, "\\");
  AppendBounded(path, MAX_PATH, fileName);
}

LRESULT CResidentDlg::OnSysCommand(WPARAM command, LPARAM) {
  if ((command & 0xFFF0) != IDM_ABOUTBOX) return Default();
  if (!m_bExiting) CAboutDlg().DoModal();  // as the menu's About, not above the exit question
  return 0;
}

LRESULT CResidentDlg::OnPaint(WPARAM, LPARAM) {
  if (!IsIconic(m_hWnd)) return Default();
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(m_hWnd, &client);
  int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CResidentDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }
