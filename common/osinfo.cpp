/*
 * Names the running Windows version with fixed strings and tells whether a name belongs to the NT
 * family. GetOsName reads the version with GetVersionExA and dispatches on the platform id. Win32s
 * gets one name, and the 9x platform is named by its minor version. NT is named by major version
 * and the ProductType registry value and, from 5.1 on, by the release table. IsNtFamily maps a
 * name back by comparing it, ignoring ASCII case, against the same strings, so both must keep one
 * set of names.
 */
#include "osinfo.h"

#include "mbcs.h"
#include "settings.h"

namespace {

const char kWin31[] = "Microsoft Windows(R)3.1";
const char kWin95[] = "Microsoft Windows(R)95";
const char kWin98[] = "Microsoft Windows(R)98";
const char kWinMe[] = "Microsoft Windows(R)Me";
const char kNt4Workstation[] = "Microsoft WindowsNT(R) 4.0 Workstation";
const char kNt4Server[] = "Microsoft WindowsNT(R) 4.0 Server";
const char kNt4[] = "Microsoft WindowsNT(R) 4.0";
const char kWin2000Professional[] = "Microsoft Windows(R) 2000 Professional";
const char kWin2000[] = "Microsoft Windows(R) 2000";
const char kNtLater[] = "Microsoft WindowsNT(R)";  // an NT version after the last one known

// Only kNt4Workstation is checked here; a longer name elsewhere would be cut by CopyBounded in
// GetOsName.
static_assert(sizeof kNt4Workstation == OsNameSize, "the longest name fills the buffer");

// NT versions after 5.0, by version and first build; the server name for a product type other
// than a workstation's.
struct NtRelease {
  DWORD major, minor, firstBuild;
  const char* workstation;
  const char* server;
};

// Several rows share 10.0, and LaterNtName keeps the last matching row whose firstBuild is at most
// the build, so rows of one version must stay in ascending build order.
const NtRelease kNtReleases[] = {
    {5, 1, 0, "Microsoft Windows(R) XP", "Microsoft Windows(R) XP"},
    {5, 2, 0, "Microsoft Windows(R) XP x64 Edition", "Microsoft Windows(R) Server 2003"},
    {6, 0, 0, "Microsoft Windows(R) Vista", "Microsoft Windows(R) Server 2008"},
    {6, 1, 0, "Microsoft Windows(R) 7", "Microsoft Windows(R) Server 2008 R2"},
    {6, 2, 0, "Microsoft Windows(R) 8", "Microsoft Windows(R) Server 2012"},
    {6, 3, 0, "Microsoft Windows(R) 8.1", "Microsoft Windows(R) Server 2012 R2"},
    {10, 0, 0, "Microsoft Windows(R) 10", "Microsoft Windows(R) Server 2016"},
    {10, 0, 17763, "Microsoft Windows(R) 10", "Microsoft Windows(R) Server 2019"},
    {10, 0, 20348, "Microsoft Windows(R) 10", "Microsoft Windows(R) Server 2022"},
    {10, 0, 22000, "Microsoft Windows(R) 11", "Microsoft Windows(R) Server 2022"},
    {10, 0, 26100, "Microsoft Windows(R) 11", "Microsoft Windows(R) Server 2025"},
};

struct FamilyEntry {
  const char* name;
  int ntFamily;
};

// With the names of kNtReleases, which are all of the NT family; every other name, the 3.1 one
// included, is not.
const FamilyEntry kFamilies[] = {
    {kWin98, 0},
    {kWin95, 0},
    {kWinMe, 0},
    {kNt4Workstation, 1},
    {kNt4Server, 1},
    {kNt4, 1},
    {kWin2000Professional, 1},
    {kWin2000, 1},
    {kNtLater, 1},
};

const char kProductOptionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
// A ProductType that does not fit with its terminator yields the empty default from RegReadString.
constexpr DWORD kProductTypeSize = 64;

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII case folding only, so the result does not depend on the machine's locale.
bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (ToUpperAscii(*a) != ToUpperAscii(*b)) return false;
  }
  // Both ends must be reached together: comparing "... 2000" with "... 2000 Professional" stops
  // with one side unfinished and fails.
  return *a == *b;
}

const char* Win95FamilyName(DWORD major, DWORD minor) {
  // A 9x platform whose major version is not 4 is named 95.
  if (major != 4) return kWin95;
  // Minor 90 and up is Me, 10 to 89 is 98, and 0 to 9 is 95; for example, 4.10 gives 98.
  if (minor >= 90) return kWinMe;
  if (minor >= 10) return kWin98;
  return kWin95;
}

const char* LaterNtName(const OSVERSIONINFOA& version, bool workstation) {
  const NtRelease* found = nullptr;
  for (const NtRelease& release : kNtReleases) {
    // For example, 10.0 build 22631 matches the rows with first builds 0, 17763, 20348 and 22000,
    // and the last of these, naming 11, is kept.
    if (release.major == version.dwMajorVersion && release.minor == version.dwMinorVersion &&
        release.firstBuild <= version.dwBuildNumber) {
      found = &release;
    }
  }
  // An unlisted major.minor, such as 6.4 or 11.0, gets the generic NT name.
  if (!found) return kNtLater;
  return workstation ? found->workstation : found->server;
}

const char* NtFamilyName(const OSVERSIONINFOA& version, const char* productType,
                         OsNaming naming) {
  // Any other type, including the empty one from a missing value, picks the server names from 5.1
  // on.
  bool workstation = EqualsIgnoringCase(productType, "WINNT");
  DWORD major = version.dwMajorVersion;
  // NT below 4, such as 3.51, has no name, so GetOsName returns 0.
  if (major < 4) return nullptr;
  if (major == 4) {
    if (workstation) return kNt4Workstation;
    if (EqualsIgnoringCase(productType, "SERVERNT") || EqualsIgnoringCase(productType, "LANMANNT")) {
      return kNt4Server;
    }
    return kNt4;
  }
  if (major == 5 && version.dwMinorVersion == 0) {
    // The hook library names every 5.0 system Professional, while the resident program does so
    // only for a workstation.
    return (naming == OsNaming::HookLibrary || workstation) ? kWin2000Professional : kWin2000;
  }
  return LaterNtName(version, workstation);
}

}  // namespace

int SetNumLock(int on) {
  if (IsWine()) return 0;
  // The whole state counts: a NumLock key held down reads as on.
  SHORT state = GetKeyState(VK_NUMLOCK);
  // GetKeyState sets the low bit when toggled and the high bit when held, so any nonzero state
  // counts as on; `on` is compared as nonzero too, so 5 means on.
  if ((on != 0) == (state != 0)) return 0;
  keybd_event(VK_NUMLOCK, 0, 0, 0);
  keybd_event(VK_NUMLOCK, 0, KEYEVENTF_KEYUP, 0);
  return 1;
}

int IsWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") ? 1 : 0;
}

int GetOsName(char* buffer, OsNaming naming) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  // On failure, the buffer is left untouched.
  if (!GetVersionExA(&version)) return 0;

  const char* name = nullptr;
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      name = kWin31;
      break;
    case VER_PLATFORM_WIN32_WINDOWS:
      name = Win95FamilyName(version.dwMajorVersion, version.dwMinorVersion);
      break;
    case VER_PLATFORM_WIN32_NT: {
      char productType[kProductTypeSize];
      RegReadString(kProductOptionsKey, "ProductType", productType, sizeof productType, "");
      name = NtFamilyName(version, productType, naming);
      break;
    }
  }
  // An unknown platform id, or NT below 4, leaves name null.
  if (!name) return 0;
  CopyBounded(buffer, OsNameSize, name);
  return 1;
}

int IsNtFamily(const char* name) {
  for (const FamilyEntry& entry : kFamilies) {
    if (EqualsIgnoringCase(name, entry.name)) return entry.ntFamily;
  }
  // Every name in kNtReleases is NT, and a name found in neither table gives 0.
  for (const NtRelease& release : kNtReleases) {
    if (EqualsIgnoringCase(name, release.workstation) || EqualsIgnoringCase(name, release.server)) {
      return 1;
    }
  }
  return 0;
}
