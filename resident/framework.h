// A small application framework for dialog-based programs: one application object whose
// InitInstance runs the program, and modal dialogs built from templates whose messages are
// dispatched through a static message map per class.
#pragma once
#include <windows.h>

#include <cstddef>

class CDialog;

// One binding of a message map: a command number (message WM_COMMAND) to a command handler, or a
// window message to a message handler.
using CommandHandler = void (CDialog::*)();
using MessageHandler = LRESULT (CDialog::*)(WPARAM, LPARAM);

struct MessageMapEntry {
  UINT message;  // WM_COMMAND for a command binding
  UINT command;  // the command number; 0 for a message binding
  CommandHandler onCommand;
  MessageHandler onMessage;
  const UINT* registered;  // a message numbered at run time (RegisterWindowMessage), or null
};

template <class Dialog>
constexpr MessageMapEntry OnCommand(UINT command, void (Dialog::*handler)()) {
  return {WM_COMMAND, command, static_cast<CommandHandler>(handler), nullptr, nullptr};
}

template <class Dialog>
constexpr MessageMapEntry OnMessage(UINT message, LRESULT (Dialog::*handler)(WPARAM, LPARAM)) {
  return {message, 0, nullptr, static_cast<MessageHandler>(handler), nullptr};
}

// A message whose number is known only at run time; *message is 0 until registered.
template <class Dialog>
constexpr MessageMapEntry OnRegisteredMessage(const UINT* message,
                                              LRESULT (Dialog::*handler)(WPARAM, LPARAM)) {
  return {0, 0, nullptr, static_cast<MessageHandler>(handler), message};
}

// A class's own bindings and the map of its base class, searched after them.
struct MessageMap {
  const MessageMap* base;
  const MessageMapEntry* entries;
  size_t count;
};

template <size_t N>
constexpr MessageMap MakeMessageMap(const MessageMap* base, const MessageMapEntry (&entries)[N]) {
  return {base, entries, N};
}

class CWinApp {
 public:
  CWinApp();  // the program's one application object registers itself here
  virtual ~CWinApp() = default;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Runs the program; returning false ends it.
  virtual BOOL InitInstance() = 0;

  static CWinApp* Current() { return s_current; }

  HINSTANCE m_hInstance = nullptr;
  CDialog* m_pMainWnd = nullptr;

 private:
  static CWinApp* s_current;
};

class CDialog {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr)
      : m_templateId(templateId), m_parent(parent) {}
  virtual ~CDialog() = default;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally; the value passed to EndDialog, or -1 when it could not be created.
  INT_PTR DoModal();
  // The same with *openFlag 1 from the start until the dialog is ended, not until this call
  // returns: a dialog ended while another modal loop runs above its own counts as closed.
  INT_PTR DoModal(int* openFlag);
  HWND GetSafeHwnd() const { return m_hWnd; }

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  // Answers one message: true when handled, with its answer in *result; false leaves it to the
  // dialog manager's default handling.
  virtual bool WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual const MessageMap* GetMessageMap() const { return &messageMap; }

  // Called by a message handler that wants the default handling of the current message.
  LRESULT Default();
  void EndDialog(int result);
  void CenterWindow(HWND over);

  HWND m_hWnd = nullptr;
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool Dispatch(const MessageMapEntry& entry, WPARAM wParam, LPARAM lParam, LRESULT* result);

  UINT m_templateId;
  HWND m_parent;
  int* m_openFlag = nullptr;
  bool m_wantsDefault = false;
};
