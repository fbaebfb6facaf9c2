// The stand-in's users and rights follow the platform's documented rules.
#include <cstring>

#include "winstub_fixture.h"

namespace {

const char kKey[] = "SOFTWARE\\Maker\\Product";
const winstub::Account kStandardUser{"hanako", false, false, false};
const winstub::Account kVirtualizedUser{"hanako", false, false, true};
const winstub::Account kFilteredAdministrator{"taro", true, false, false};

class RightsTest : public WinstubTest {
 protected:
  void SetUp() override {
    WinstubTest::SetUp();
    winstub::SetWindows(winstub::Windows::Win10);
    RegCloseKey(Create(kKey));  // made by the elevated administrator of a fresh machine
  }
  void TearDown() override { EXPECT_EQ(0u, winstub::SecurityObjectCount()); }

  static DWORD SetDword(const char* name, DWORD value) {
    HKEY key;
    LSTATUS status = Open(kKey, KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value);
    RegCloseKey(key);
    return status;
  }
  static DWORD ReadDword(const char* name) {
    HKEY key;
    DWORD value = 0, size = sizeof value;
    if (Open(kKey, KEY_READ, &key) != ERROR_SUCCESS) return ~0u;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
  }

  // What a setup run as administrator does: grant the interactive users query and set.
  static void GrantInteractive(DWORD rights) {
    HKEY key = Create(kKey, KEY_READ | WRITE_DAC);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID interactive;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_INTERACTIVE_RID, 0, 0, 0, 0, 0, 0, 0,
                                         &interactive));
    PACL old, granted;
    PSECURITY_DESCRIPTOR descriptor;
    ASSERT_EQ(ERROR_SUCCESS, GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, &old, nullptr, &descriptor));
    EXPLICIT_ACCESS_A entry = {};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPSTR>(interactive);
    ASSERT_EQ(ERROR_SUCCESS, SetEntriesInAclA(1, &entry, old, &granted));
    EXPECT_EQ(ERROR_SUCCESS, SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, granted, nullptr));
    LocalFree(granted);
    LocalFree(descriptor);
    FreeSid(interactive);
    RegCloseKey(key);
  }
};

TEST_F(RightsTest, OnlyAnElevatedAdministratorWritesTheMachineHive) {
  struct Case {
    const char* who;
    winstub::Account account;
    bool writes;
  } cases[] = {
      {"elevated administrator", {"Administrator", true, true, false}, true},
      {"standard user", kStandardUser, false},
      {"administrator under UAC, not elevated", kFilteredAdministrator, false},
  };
  for (const Case& c : cases) {
    winstub::RunAs(c.account);
    HKEY key = nullptr;
    LSTATUS expected = c.writes ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    EXPECT_EQ(expected, SetDword("v", 1)) << c.who;
    EXPECT_EQ(expected, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, nullptr, 0,
                                        KEY_SET_VALUE, nullptr, &key, nullptr))
        << c.who;
    if (key) RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS, Open(kKey, KEY_READ, &key)) << c.who << ": everyone reads";
    RegCloseKey(key);
    // The current user's own hive is no business of the machine's permissions.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Own", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
  }
}

TEST_F(RightsTest, AGrantToTheInteractiveUsersOpensThatKeyOnlyAndOnlyForItsRights) {
  GrantInteractive(KEY_QUERY_VALUE | KEY_SET_VALUE);
  EXPECT_EQ(static_cast<DWORD>(KEY_QUERY_VALUE | KEY_SET_VALUE),
            winstub::ExplicitRights(HKEY_LOCAL_MACHINE, kKey, winstub::InteractiveSid));
  EXPECT_FALSE(winstub::ExplicitRightsInherit(HKEY_LOCAL_MACHINE, kKey, winstub::InteractiveSid));

  winstub::RunAs(kStandardUser);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetDword("v", 7));
  EXPECT_EQ(7u, ReadDword("v"));
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open(kKey, KEY_WRITE, &key)) << "KEY_WRITE asks for subkeys too";
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Product\\Sub",
                                                 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                                 nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open("SOFTWARE\\Maker", KEY_SET_VALUE, &key)) << "the parent";
}

TEST_F(RightsTest, AVirtualizedProgramWritesToItsUsersVirtualStoreThatOnlyItReads) {
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetDword("v", 1));
  winstub::RunAs(kVirtualizedUser);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetDword("v", 2));
  EXPECT_EQ(2u, ReadDword("v")) << "the program reads its own redirected value";
  EXPECT_TRUE(winstub::KeyExists(HKEY_USERS, winstub::VirtualStoreKey("hanako", kKey).c_str()));

  winstub::RunAs(kStandardUser);  // the same user's manifested program
  EXPECT_EQ(1u, ReadDword("v"));
  winstub::RunAs({"Administrator", true, true, false});
  EXPECT_EQ(1u, ReadDword("v"));

  // A key it creates lives in the VirtualStore alone.
  winstub::RunAs(kVirtualizedUser);
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\New"));
  EXPECT_EQ(ERROR_SUCCESS, Open("SOFTWARE\\New", KEY_READ, &key));
  RegCloseKey(key);

  // Where the permissions let it write, nothing is redirected, but its old copy still wins.
  winstub::RunAs({"Administrator", true, true, false});
  GrantInteractive(KEY_QUERY_VALUE | KEY_SET_VALUE);
  winstub::RunAs(kVirtualizedUser);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetDword("w", 3));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetDword("v", 4));
  EXPECT_EQ(2u, ReadDword("v"));
  winstub::RunAs(kStandardUser);
  EXPECT_EQ(3u, ReadDword("w"));
  EXPECT_EQ(4u, ReadDword("v"));
}

TEST_F(RightsTest, TheNinetyFiveFamilyHasNoPermissionsAndNoSecurityCalls) {
  winstub::SetWindows(winstub::Windows::Win98);
  winstub::RunAs(kStandardUser);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetDword("v", 5));
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  ASSERT_NE(nullptr, advapi);
  EXPECT_EQ(nullptr, GetProcAddress(advapi, "SetSecurityInfo"));
  winstub::SetWindows(winstub::Windows::Win2000);
  EXPECT_NE(nullptr, GetProcAddress(advapi, "SetSecurityInfo"));
}

TEST_F(RightsTest, ProtectedFoldersRefuseAllButAnElevatedAdministrator) {
  winstub::MakeFolder("C:\\Program Files\\Maker");
  winstub::ProtectFolder("C:\\", false);
  winstub::ProtectFolder("C:\\Program Files", true);
  auto canWrite = [](const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  };
  char temp[MAX_PATH];
  ASSERT_LT(GetTempPathA(sizeof temp, temp), sizeof temp);
  EXPECT_STREQ("C:\\Users\\Administrator\\AppData\\Local\\Temp\\", temp);
  EXPECT_TRUE(canWrite("C:\\Program Files\\Maker\\a.log"));

  winstub::RunAs(kStandardUser);
  EXPECT_FALSE(canWrite("C:\\Program Files\\Maker\\a.log"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(canWrite("C:\\root.log"));
  EXPECT_FALSE(CreateDirectoryA("C:\\Program Files\\Maker\\Sub", nullptr));
  GetTempPathA(sizeof temp, temp);
  EXPECT_STREQ("C:\\Users\\hanako\\AppData\\Local\\Temp\\", temp);
  winstub::MakeFolder(temp);
  EXPECT_TRUE(canWrite((std::string(temp) + "a.log").c_str())) << "a folder below the root";
}

}  // namespace
