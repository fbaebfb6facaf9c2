// setup.exe: installs the system as the setup script beside it describes, and removes it again.
#include <windows.h>

#include "session.h"

namespace {
SetupSession session;  // the one state of the run
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  if (!StartSession(session, commandLine)) return 1;
  switch (session.Mode) {
    case SetupMode::UninstallLauncher: return RunUninstallLauncher(session);
    case SetupMode::Uninstaller: return RunUninstaller(session);
    case SetupMode::Install: break;
  }
  return RunInstallMode(session);
}
