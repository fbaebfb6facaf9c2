// The hidden main dialog of Numora.exe: single instance, tray icon and menu, mode follower.
#pragma once
#include <windows.h>

#include "framework.h"
#include "resource.h"

constexpr UINT WM_TRAYNOTIFY = WM_USER + 100;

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
  CResidentDlg();

 protected:
  BOOL OnInitDialog() override;
  // Enter and Escape reaching the hidden window are ignored.
  void OnOK() override {}
  void OnCancel() override {}
  bool WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  const MessageMap* GetMessageMap() const override { return &messageMap; }

 private:
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;

  // Start-up and main window
  int IsFirstInstance();
  int CheckHookLibrary();
  LRESULT OnSysCommand(WPARAM command, LPARAM lParam);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);

  // Tray icon, menu and mode follower
  void AddTrayIcon();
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

  // Help, web page, about and exit
  void OnHelpIndex();
  void OnWebPage();
  void OnAbout();
  void OnLabelPrint();  // label printing
  void OnExit();
  void ExitResident();

  int m_bNtFamily = 0;
  HANDLE m_hMutex = nullptr;
  int m_bExiting = 0;
  int m_bAboutOpen = 0;
  int m_bPrintOpen = 0;
  NotifyIconData m_nid = {};
  HICON m_hIcon;
};

// The folder of the program's own file, without a trailing backslash (buffer of MAX_PATH bytes).
int GetModuleDirectory(char* buffer);
