// The settings key that Numora.exe and its hook library share, made at install (setup runs as
// administrator) so that every interactive user may query and set its values: the hook library
// runs in the user's own programs, which may not write the local machine hive otherwise.
#include <windows.h>
#include <aclapi.h>

#include "session.h"
#include "settings.h"

namespace {

// The 95 family has neither permissions nor these calls; they are reached by name so that
// setup still starts there.
struct SecurityCalls {
  BOOL(WINAPI* allocateSid)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD,
                            DWORD, DWORD, DWORD, PSID*);
  PVOID(WINAPI* freeSid)(PSID);
  DWORD(WINAPI* getSecurityInfo)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*,
                                 PACL*, PACL*, PSECURITY_DESCRIPTOR*);
  DWORD(WINAPI* setSecurityInfo)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL,
                                 PACL);
  DWORD(WINAPI* setEntriesInAcl)(ULONG, PEXPLICIT_ACCESS_A, PACL, PACL*);
};

template <typename Function>
bool Find(HMODULE module, const char* name, Function& function) {
  // Through void*: GetProcAddress's type says nothing of the function's real signature.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

bool FindSecurityCalls(SecurityCalls& c) {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  return advapi && Find(advapi, "AllocateAndInitializeSid", c.allocateSid) &&
         Find(advapi, "FreeSid", c.freeSid) && Find(advapi, "GetSecurityInfo", c.getSecurityInfo) &&
         Find(advapi, "SetSecurityInfo", c.setSecurityInfo) &&
         Find(advapi, "SetEntriesInAclA", c.setEntriesInAcl);
}

// Adds to the key's permissions an entry that lets the interactive users (everyone logged on
// at the machine, whoever they are) query and set values of this key; it is not inherited by
// subkeys, and creating subkeys stays the administrators'.
bool GrantInteractiveUsers(const SecurityCalls& c, HKEY key) {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID interactive;
  if (!c.allocateSid(&ntAuthority, 1, SECURITY_INTERACTIVE_RID, 0, 0, 0, 0, 0, 0, 0, &interactive))
    return false;
  bool granted = false;
  PACL current;
  PSECURITY_DESCRIPTOR descriptor;
  if (c.getSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &current, nullptr, &descriptor) == ERROR_SUCCESS) {
    EXPLICIT_ACCESS_A entry = {};
    entry.grfAccessPermissions = KEY_QUERY_VALUE | KEY_SET_VALUE;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPSTR>(interactive);
    PACL extended;
    if (c.setEntriesInAcl(1, &entry, current, &extended) == ERROR_SUCCESS) {
      granted = c.setSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, extended, nullptr) == ERROR_SUCCESS;
      LocalFree(extended);
    }
    LocalFree(descriptor);
  }
  c.freeSid(interactive);
  return granted;
}

}  // namespace

int CreateSharedSettingsKey() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | WRITE_DAC, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  const bool ninetyFiveFamily = GetVersion() & 0x80000000u;
  SecurityCalls calls;
  bool done = ninetyFiveFamily || (FindSecurityCalls(calls) && GrantInteractiveUsers(calls, key));
  RegCloseKey(key);
  return done ? 1 : 0;
}
