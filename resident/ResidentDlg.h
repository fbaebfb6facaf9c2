// The hidden main dialog of Numora.exe: single instance, tray icon and menu, mode follower.
#pragma once
#include <windows.h>

#include "Companion.h"
#include "ModulePath.h"
#include "framework.h"
#include "resource.h"

constexpr UINT WM_TRAYNOTIFY = WM_USER + 100;
// Posted by the follower when the shell refused a change of the icon: the shell has lost it.
constexpr UINT WM_TRAYICONLOST = WM_USER + 101;
constexpr UINT_PTR TrayRetryTimer = 1;  // runs while the shell refuses the tray icon

// The first form of NOTIFYICONDATAA, understood by every shell.
struct NotifyIconData {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[64];
};
static_assert(sizeof(NotifyIconData) == 88, "first form of NOTIFYICONDATA");

// What one value of "input" brings.
struct InputModeEntry {
  DWORD input;
  UINT command;       // its tray menu item, checked while the mode is current
  DWORD nextOnClick;  // "input" written by a left click on the icon
  int selector;       // HookSelector of its hook procedure
  int numLockOn;      // NumLock state wanted on the NT family
  WORD icon;
  const char* tip;
};

class CResidentDlg : public CDialog {
 public:
  explicit CResidentDlg(HWND owner);
  ~CResidentDlg() override;

 protected:
  BOOL OnInitDialog() override;
  // Enter and Escape reaching the hidden window are ignored.
  void OnOK() override {}
  void OnCancel() override {}
  const MessageMap* GetMessageMap() const override { return &messageMap; }

 private:
  // Each source file binds the messages of its own handlers; the maps are searched in the
  // order start-up, tray, commands, label printing, then the base class's.
  static const MessageMapEntry messageEntries[], trayEntries[], commandEntries[],
      labelPrintEntries[];
  static const MessageMap messageMap, trayMessageMap, commandMessageMap, labelPrintMessageMap;
  static UINT s_taskbarCreated;  // broadcast by the shell when its task bar is (re)created

  // Start-up and main window
  int IsFirstInstance();
  int CheckHookLibrary();
  LRESULT OnSysCommand(WPARAM command, LPARAM lParam);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);
  LRESULT OnDestroy(WPARAM, LPARAM);

  // Tray icon, menu and mode follower
  void AddTrayIcon();
  BOOL SendIconRecord(DWORD message, UINT flags, DWORD& version);
  DWORD IconVersion();
  void DeleteTrayIcon();
  LRESULT OnTaskbarCreated(WPARAM, LPARAM);
  LRESULT OnTrayIconLost(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM timerId, LPARAM);
  int StartFollower();
  void StopFollower();
  static DWORD WINAPI ModeFollower(LPVOID dialog);
  int ApplyNumericMode();
  int ApplyPhoneKanaMode();
  int ApplyAlphabetMode();
  int ApplyMode(const InputModeEntry& mode);
  LRESULT OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
  void ShowTrayMenu(DWORD input);
  void OnNumericInput();
  void OnPhoneKanaInput();
  void OnAlphabetInput();

  // Notices: another start, windows the hook cannot reach, the code page (Notices.cpp)
  static UINT s_anotherStart;  // posted by a second start to the running program
  static void TellRunningInstance();
  void StartNotices();
  LRESULT OnAnotherStart(WPARAM, LPARAM);
  int ShowBalloon(const char* text);
  static void CALLBACK CheckForeground(HWND window, UINT, UINT_PTR, DWORD);

  // Help, web page, about and exit
  void OnHelpIndex();
  void OnWebPage();
  void OnAbout();
  void OnLabelPrint();  // label printing
  void OnExit();
  void ExitResident();
  int UnhookForExit();

  int m_bNtFamily = 0;
  HANDLE m_hMutex = nullptr;
  int m_bExiting = 0;
  int m_bExited = 0;  // the exit steps have run: nothing touches hook, mutex or icon again
  int m_bHooked = 0;  // a hook procedure was installed last, not the unhook
  int m_bAboutOpen = 0;
  int m_bPrintOpen = 0;
  NotifyIconData m_nid = {};
  DWORD m_nidVersion = 0;  // counts the follower's changes of m_nid
  HICON m_hIcon;
  HMODULE m_hHookLibrary = nullptr;
  HANDLE m_hFollower = nullptr;
  HANDLE m_hStopFollower = nullptr;  // event: set when the follower is to end
  Companion m_companion;             // the hook in 64-bit processes, on 64-bit Windows
  // Guards m_nid, m_nidVersion, m_bExited, m_bHooked and the calls of SetHookProc. Never held
  // across a call into the shell: the shell may hold such a call for as long as it likes and
  // send to the window meanwhile, so both threads call it with a copy of the record.
  CRITICAL_SECTION m_modeLock;
};

// Holds a critical section for one scope.
class ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION& section) : section_(section) {
    EnterCriticalSection(&section_);
  }
  ~ScopedLock() { LeaveCriticalSection(&section_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

// An icon of the program's resources at the shell's small-icon size (the tray's), shared.
HICON LoadSmallIcon(WORD id);
