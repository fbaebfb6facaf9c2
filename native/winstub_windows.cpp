// Native stand-in: message boxes, the setup program's dialog items and window messages, and
// its shell links (recorded).
#include "winstub_machine.h"

#include <fstream>

using namespace winstub_machine;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Machine& m = M();
  m.messageBoxes.push_back(
      {owner, text ? text : "", caption ? caption : "", type, !m.disabledWindows.count(owner)});
  if (m.boxAnswers.empty()) return IDOK;
  int answer = m.boxAnswers.front();
  m.boxAnswers.pop_front();
  return answer;
}

namespace winstub {

const std::vector<MessageBoxRecord>& MessageBoxes() { return M().messageBoxes; }

std::vector<HWND> DisabledWindows() {
  return {M().disabledWindows.begin(), M().disabledWindows.end()};
}

}  // namespace winstub

// Nonzero when the window was disabled before.
BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  std::set<HWND>& disabled = M().disabledWindows;
  const BOOL wasDisabled = disabled.count(window) != 0;
  if (enable)
    disabled.erase(window);
  else
    disabled.insert(window);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) { return !M().disabledWindows.count(window); }

HWND WINAPI GetDlgItem(HWND dialog, int item) { return winstub::DialogItem(dialog, item); }

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  M().windowCalls.push_back({winstub::DialogItem(dialog, item), message, wParam, lParam, "", false});
  return 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int item, LPCSTR text) {
  M().windowCalls.push_back({winstub::DialogItem(dialog, item), 0x000C, 0, 0, text ? text : "",
                             false});
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  M().windowCalls.push_back({window, 0, static_cast<WPARAM>(command), 0, "", false});
  return TRUE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  M().windowCalls.push_back({window, message, wParam, lParam, "", true});
  return TRUE;
}

// The setup program's shell link calls (shelllink.cpp on the platform).
void BeginShellLinks() { ++M().shellLinkDepth; }

void EndShellLinks() { --M().shellLinkDepth; }

int SaveShellLink(const char* linkPath, const char* target, const char* arguments,
                  const char* description, const char* workingFolder) {
  Machine& m = M();
  if (m.shellLinkFails || m.shellLinkDepth <= 0) return 0;
  std::string host = winstub::HostPath(linkPath);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  if (host.empty() || !out) return 0;
  out << target;
  m.shellLinks.push_back({linkPath, target, arguments ? arguments : "", description,
                          workingFolder});
  return 1;
}

// The setup program's request to end a running program (running.cpp on the platform): a
// program that ends no longer holds its file.
int EndRunningProgram(const char* path) {
  Machine& m = M();
  m.endRequests.push_back(path);
  if (!m.runningProgramEnds) return 0;
  winstub::SetFileInUse(path, false);
  return 1;
}

namespace winstub {

const std::vector<std::string>& EndRequests() { return M().endRequests; }

void SetRunningProgramEnds(bool ends) { M().runningProgramEnds = ends; }

void SetMessageBoxAnswers(std::vector<int> answers) {
  M().boxAnswers.assign(answers.begin(), answers.end());
}

HWND DialogItem(HWND dialog, int item) {
  return reinterpret_cast<HWND>((reinterpret_cast<uintptr_t>(dialog) << 16) +
                                static_cast<uintptr_t>(item));
}

const std::vector<WindowCall>& WindowCalls() { return M().windowCalls; }

const std::vector<ShellLink>& ShellLinks() { return M().shellLinks; }

int ShellLinkBatchDepth() { return M().shellLinkDepth; }

void SetShellLinkFails(bool fails) { M().shellLinkFails = fails; }

}  // namespace winstub
