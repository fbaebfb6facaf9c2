// Processes and threads that a program starts, and other programs' threads, with the platform's
// rule for thread ids: an id names its thread while the thread runs or any handle to it is open;
// after that the system may give it to a new thread of any process ("Thread Handles and
// Identifiers"). Here a new thread takes the id freed last.
//
// A started process has one thread and runs until the test ends it or WM_QUIT is posted to
// its thread. Waits never block: a wait on an object that is not signalled times out at once.
// CreateThread runs the new thread to its end before it returns.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace winstub {

struct StartedProcess {
  std::string application;
  std::string commandLine;
  DWORD processId;
  DWORD threadId;
  bool inheritHandles;
};
const std::vector<StartedProcess>& StartedProcesses();
// CreateProcessA fails (ERROR_FILE_NOT_FOUND) while set.
void SetProcessStartFails(bool fails);
// Ends a started process and its thread, as a crash, the user or its own end would.
void EndProcess(DWORD processId);
bool ProcessRunning(DWORD processId);
// A thread of another program, started now; returns its id.
DWORD StartOtherProgramThread();

// Every PostThreadMessageA that reached a thread, in order.
struct ThreadMessage {
  DWORD threadId;
  bool otherProgram;  // it reached a thread of StartOtherProgramThread
  UINT message;
  WPARAM wParam;
};
const std::vector<ThreadMessage>& ThreadMessages();

// The system the program runs on: a 32-bit program on 64-bit Windows (IsWow64Process); whether
// it is Wine: winstub::SetWine.
void SetWow64(bool wow64);

size_t OpenProcessHandleCount();  // process and thread handles not yet closed

}  // namespace winstub
