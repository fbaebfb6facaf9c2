// Starting the installed program at Finish as the logged-on user would. Setup runs elevated,
// and a program it starts itself inherits that token; where UAC gave the logon a limited token
// beside it, the desktop's shell (running with that limited token) is asked to start it instead.
#include "session.h"

#include <cstdio>

#include "osinfo.h"

namespace {

// Setup's token is the elevated half of a split one: there is a less-privileged user to return
// to. Not on the 95 family or NT before Vista (no elevation), with UAC off or for an
// administrator without a split token (Default), nor on Wine, whose every process reports the
// full token of its one user.
bool ElevatedAboveLogonUser() {
  if (IsWine()) return false;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  const BOOL known = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
  CloseHandle(token);
  return known && type == TokenElevationTypeFull;
}

// Its path quoted, so that no other program is run in its place. WinExec returns once the
// program waits for input, its windows made.
bool StartDirectly(const char* program) {
  char command[MAX_PATH + 3];
  if (std::snprintf(command, sizeof command, "\"%s\"", program) >= static_cast<int>(sizeof command))
    return false;
  return WinExec(command, SW_SHOWNORMAL) >= 32;
}

}  // namespace

FirstStart StartFirstProgram(const char* program, const char* folder) {
  if (ElevatedAboveLogonUser() && StartAsShellUser(program, folder)) return FirstStart::ByShell;
  return StartDirectly(program) ? FirstStart::Directly : FirstStart::Failed;
}
