// Native stand-in of the Windows services the portable core calls: one simulated machine per
// test process (winstub_machine.h), steered through winstub.h. Each service lives in a file of
// its own: winstub_registry.cpp, winstub_keyboard.cpp (keyboard, hooks, version, ticks),
// winstub_files.cpp (files, folders and profiles), winstub_windows.cpp (boxes, dialog items,
// shell links), winstub_hookchain.cpp (the hook chain of 64-bit Windows),
// winstub_processes.cpp (processes and threads) and gdistub.cpp (GDI and the spooler). Here:
// the reset and the last error.
#include "winstub_machine.h"
#include "gdistub.h"
#include "winstub_rights.h"

using namespace winstub_machine;

namespace winstub {

void Reset() {
  M().ResetAll();
  ResetHookChain();
  ResetProcesses();
  ResetGdi();
  winstub_rights::Reset();
}

}  // namespace winstub

DWORD WINAPI GetLastError(void) { return M().lastError; }

void WINAPI SetLastError(DWORD error) { M().lastError = error; }
