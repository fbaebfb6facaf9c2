// The tray icon, its menu and the mode follower.
#include "ResidentDlg.h"
#include "library.h"
#include "mbcs.h"
#include "osinfo.h"
#include "settings.h"

namespace {

const InputModeEntry InputModes[] = {
    {NumericInput, ID_NUMERIC_INPUT, PhoneKanaInput, SelectNumeric, 1, IDI_NUMERIC,
     "ヌモラ(数字入力)"},
    {PhoneKanaInput, ID_PHONEKANA_INPUT, AlphabetInput, SelectPhoneKana, 0, IDI_PHONEKANA,
     "ヌモラ(携帯互換入力)"},
    {AlphabetInput, ID_ALPHABET_INPUT, NumericInput, SelectAlphabet, 0, IDI_ALPHABET,
     "ヌモラ(アルファベット入力)"},
};

const InputModeEntry* FindInputMode(DWORD input) {
  for (const InputModeEntry& mode : InputModes)
    if (mode.input == input) return &mode;
  return nullptr;
}

// The follower and the tray icon take a missing "input" for the alphabet mode. Stored data
// shorter than 4 bytes fills only the low bytes.
DWORD ReadInputMode() {
  DWORD input = 0;
  RegReadDword(SettingsKey, InputValue, &input, AlphabetInput);
  return input;
}

void WriteInputMode(DWORD input) { RegWriteDword(SettingsKey, InputValue, input); }

// While the shell refuses the icon (not up yet at logon), adding is tried again at this pace.
constexpr UINT TrayRetryMilliseconds = 1000;

}  // namespace

UINT CResidentDlg::s_taskbarCreated = RegisterWindowMessageA("TaskbarCreated");

const MessageMapEntry CResidentDlg::trayEntries[] = {
    OnMessage(WM_TIMER, &CResidentDlg::OnTimer),
    OnRegisteredMessage(&CResidentDlg::s_taskbarCreated, &CResidentDlg::OnTaskbarCreated),
    OnMessage(WM_TRAYNOTIFY, &CResidentDlg::OnTrayNotify),
    OnCommand(ID_PHONEKANA_INPUT, &CResidentDlg::OnPhoneKanaInput),
    OnCommand(ID_ALPHABET_INPUT, &CResidentDlg::OnAlphabetInput),
    OnCommand(ID_NUMERIC_INPUT, &CResidentDlg::OnNumericInput),
};
const MessageMap CResidentDlg::trayMessageMap =
    MakeMessageMap(&CResidentDlg::commandMessageMap, CResidentDlg::trayEntries);

// Adds the icon with the picture and tip of the mode applied last (none before the follower's
// first pass); until the shell takes it, a timer tries again. A shell that shows the icon
// already (a restart broadcast that did not lose it) refuses the addition but takes a change.
void CResidentDlg::AddTrayIcon() {
  ScopedLock lock(m_modeLock);
  if (m_bExited) return;
  m_nid.cbSize = sizeof m_nid;
  m_nid.hWnd = m_hWnd;
  m_nid.uID = 0;
  m_nid.uFlags = NIF_MESSAGE | (m_nid.hIcon ? NIF_ICON | NIF_TIP : 0);
  m_nid.uCallbackMessage = WM_TRAYNOTIFY;
  PNOTIFYICONDATAA nid = reinterpret_cast<PNOTIFYICONDATAA>(&m_nid);
  if (Shell_NotifyIconA(NIM_ADD, nid) || Shell_NotifyIconA(NIM_MODIFY, nid))
    KillTimer(m_hWnd, TrayRetryTimer);
  else
    SetTimer(m_hWnd, TrayRetryTimer, TrayRetryMilliseconds, nullptr);
}

// A restarted shell has forgotten every icon.
LRESULT CResidentDlg::OnTaskbarCreated(WPARAM, LPARAM) {
  AddTrayIcon();
  return 0;
}

LRESULT CResidentDlg::OnTimer(WPARAM timerId, LPARAM) {
  if (timerId != TrayRetryTimer) return Default();
  AddTrayIcon();
  return 0;
}

int CResidentDlg::StartFollower() {
  m_hStopFollower = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD threadId;
  if (m_hStopFollower) m_hFollower = CreateThread(nullptr, 0, ModeFollower, this, 0, &threadId);
  return m_hFollower != nullptr;
}

// Ends the follower and waits for it; afterwards nothing of it runs. Safe to call again.
void CResidentDlg::StopFollower() {
  if (m_hFollower) {
    SetEvent(m_hStopFollower);
    WaitForSingleObject(m_hFollower, INFINITE);
    CloseHandle(m_hFollower);
    m_hFollower = nullptr;
  }
  if (m_hStopFollower) CloseHandle(m_hStopFollower);
  m_hStopFollower = nullptr;
}

DWORD WINAPI CResidentDlg::ModeFollower(LPVOID parameter) {
  CResidentDlg* dialog = static_cast<CResidentDlg*>(parameter);
  DWORD last = 100;  // no mode: the first pass applies the current one
  do {
    DWORD input = ReadInputMode();
    if (input != last) {
      switch (input) {
        case NumericInput: dialog->ApplyNumericMode(); break;
        case PhoneKanaInput: dialog->ApplyPhoneKanaMode(); break;
        case AlphabetInput: dialog->ApplyAlphabetMode(); break;
      }
      last = input;
    }
  } while (!WaitHandlingMessages(dialog->m_hStopFollower, 10));
  return 0;
}

int CResidentDlg::ApplyNumericMode() { return ApplyMode(InputModes[NumericInput]); }
int CResidentDlg::ApplyPhoneKanaMode() { return ApplyMode(InputModes[PhoneKanaInput]); }
int CResidentDlg::ApplyAlphabetMode() { return ApplyMode(InputModes[AlphabetInput]); }

int CResidentDlg::ApplyMode(const InputModeEntry& mode) {
  ScopedLock lock(m_modeLock);
  SetHookProc(SelectUnhook);
  // NumLock is pressed while no hook of ours is installed; the press carries no extended flag,
  // so a procedure that takes it later sees no keypad key.
  if (m_bNtFamily == 1) SetNumLock(mode.numLockOn);
  SetHookProc(mode.selector);
  m_companion.Follow(mode.selector);
  m_nid.uFlags = NIF_ICON | NIF_TIP;
  m_nid.hIcon = LoadIconA(CWinApp::Current()->m_hInstance, MAKEINTRESOURCEA(mode.icon));
  CopyBounded(m_nid.szTip, sizeof m_nid.szTip, mode.tip);
  return Shell_NotifyIconA(NIM_MODIFY, reinterpret_cast<PNOTIFYICONDATAA>(&m_nid));
}

LRESULT CResidentDlg::OnTrayNotify(WPARAM, LPARAM mouseMessage) {
  DWORD input = ReadInputMode();
  if (mouseMessage == WM_LBUTTONDOWN) {
    if (const InputModeEntry* mode = FindInputMode(input)) WriteInputMode(mode->nextOnClick);
  } else if (mouseMessage == WM_RBUTTONDOWN) {
    ShowTrayMenu(input);
  }
  return 0;
}

void CResidentDlg::ShowTrayMenu(DWORD input) {
  POINT cursor;
  GetCursorPos(&cursor);
  HMENU menu = LoadMenuA(CWinApp::Current()->m_hInstance, MAKEINTRESOURCEA(IDR_TRAYMENU));
  if (FindInputMode(input)) {
    for (const InputModeEntry& mode : InputModes)
      CheckMenuItem(menu, mode.command,
                    MF_BYCOMMAND | (mode.input == input ? MF_CHECKED : MF_UNCHECKED));
  }
  SetForegroundWindow(m_hWnd);
  SetFocus(m_hWnd);
  TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0,
                 m_hWnd, nullptr);
  // Without a message after it, the next tray menu may not close when clicking elsewhere.
  PostMessageA(m_hWnd, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void CResidentDlg::OnNumericInput() { WriteInputMode(NumericInput); }
void CResidentDlg::OnPhoneKanaInput() { WriteInputMode(PhoneKanaInput); }
void CResidentDlg::OnAlphabetInput() { WriteInputMode(AlphabetInput); }
