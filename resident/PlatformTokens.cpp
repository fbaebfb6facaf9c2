// The token seam on the platform: the elevation of a process's token, opened for a query.
#include "ForegroundReach.h"

namespace {

// Not in the old headers: TOKEN_INFORMATION_CLASS TokenElevation, and the process right that
// Vista brought, granted across integrity levels.
constexpr int TokenElevationClass = 20;
constexpr DWORD QueryLimitedInformation = 0x1000;

// A token that cannot be read because access is denied is another account's; any other failure
// (a system without elevation, a process that has ended) tells nothing.
Elevation ElevationWhenDenied() {
  return GetLastError() == ERROR_ACCESS_DENIED ? Elevation::Hidden : Elevation::NotOnThisSystem;
}

Elevation ElevationOfProcess(HANDLE process) {
  HANDLE token;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return ElevationWhenDenied();
  DWORD elevated = 0, size = 0;
  const BOOL known =
      GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(TokenElevationClass),
                          &elevated, sizeof elevated, &size);
  CloseHandle(token);
  if (!known) return Elevation::NotOnThisSystem;
  return elevated ? Elevation::Full : Elevation::Limited;
}

}  // namespace

Elevation PlatformTokens::OwnProcess() const { return ElevationOfProcess(GetCurrentProcess()); }

Elevation PlatformTokens::WindowProcess(HWND window) const {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (!processId) return Elevation::NotOnThisSystem;
  HANDLE process = OpenProcess(QueryLimitedInformation, FALSE, processId);
  if (!process) return ElevationWhenDenied();
  const Elevation elevation = ElevationOfProcess(process);
  CloseHandle(process);
  return elevation;
}

