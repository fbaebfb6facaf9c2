#include "osinfo.h"

#include <gtest/gtest.h>
#include <winstub.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using winstub::KeyEvent;
using winstub::Windows;

class OsInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }

  // Replaces the ProductType that SetWindows wrote; nullptr removes it.
  static void SetProductType(const char* type) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (type) {
      RegSetValueExA(key, "ProductType", 0, REG_SZ, reinterpret_cast<const BYTE*>(type),
                     static_cast<DWORD>(std::strlen(type) + 1));
    } else {
      RegDeleteValueA(key, "ProductType");
    }
    RegCloseKey(key);
  }
};

TEST_F(OsInfoTest, SetNumLockTapsNumLockOnlyWhenTheWholeStateDiffers) {
  struct Case {
    bool toggled, held;
    int on;
    int result;
  } cases[] = {
      {false, false, 0, 0}, {true, false, 0, 1}, {false, true, 0, 1}, {true, true, 0, 1},
      {false, false, 1, 1}, {true, false, 1, 0}, {false, true, 1, 0}, {true, false, 5, 0},
  };
  const std::vector<KeyEvent> tap{{VK_NUMLOCK, 0, false, false}, {VK_NUMLOCK, 0, false, true}};
  for (const Case& c : cases) {
    winstub::Reset();
    winstub::SetToggled(VK_NUMLOCK, c.toggled);
    winstub::SetKeyDown(VK_NUMLOCK, c.held);
    std::string what = "toggled " + std::to_string(c.toggled) + " held " +
                       std::to_string(c.held) + " on " + std::to_string(c.on);
    EXPECT_EQ(c.result, SetNumLock(c.on)) << what;
    EXPECT_EQ(c.result ? tap : std::vector<KeyEvent>{}, winstub::Synthesized()) << what;
  }
}

TEST_F(OsInfoTest, SetNumLockReachesTheWantedLightOnceDelivered) {
  for (int on : {1, 0, 0, 1}) {
    SetNumLock(on);
    winstub::Pump();
    EXPECT_EQ(on, GetKeyState(VK_NUMLOCK) & 1);
  }
}

TEST_F(OsInfoTest, NamesBySystemAndProductType) {
  const char* kKeep = "keep";  // the ProductType that SetWindows wrote
  struct Case {
    Windows windows;
    const char* productType;  // kKeep, nullptr for none, or the text
    OsNaming naming;
    const char* name;  // nullptr: no name
  } cases[] = {
      {Windows::Win32s, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R)3.1"},
      {Windows::Win95, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R)95"},
      {Windows::Win98, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R)98"},
      {Windows::WinMe, kKeep, OsNaming::ResidentProgram, "Microsoft Windows(R)Me"},
      {Windows::Nt4, kKeep, OsNaming::HookLibrary, "Microsoft WindowsNT(R) 4.0 Workstation"},
      {Windows::Nt4, "winnt", OsNaming::ResidentProgram, "Microsoft WindowsNT(R) 4.0 Workstation"},
      {Windows::Nt4, "ServerNT", OsNaming::HookLibrary, "Microsoft WindowsNT(R) 4.0 Server"},
      {Windows::Nt4, "LanmanNT", OsNaming::HookLibrary, "Microsoft WindowsNT(R) 4.0 Server"},
      {Windows::Nt4, "Terminal", OsNaming::HookLibrary, "Microsoft WindowsNT(R) 4.0"},
      {Windows::Nt4, nullptr, OsNaming::HookLibrary, "Microsoft WindowsNT(R) 4.0"},
      {Windows::Win2000, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R) 2000 Professional"},
      {Windows::Win2000, "ServerNT", OsNaming::HookLibrary,
       "Microsoft Windows(R) 2000 Professional"},
      {Windows::Win2000, kKeep, OsNaming::ResidentProgram,
       "Microsoft Windows(R) 2000 Professional"},
      {Windows::Win2000, "ServerNT", OsNaming::ResidentProgram, "Microsoft Windows(R) 2000"},
      {Windows::WinXp, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R) 2000 Professional"},
      {Windows::WinXp, nullptr, OsNaming::ResidentProgram, "Microsoft Windows(R) 2000"},
      {Windows::Win10, kKeep, OsNaming::HookLibrary, nullptr},
      {Windows::Unknown, kKeep, OsNaming::HookLibrary, nullptr},
  };
  for (const Case& c : cases) {
    winstub::SetWindows(c.windows);
    if (c.productType != kKeep) SetProductType(c.productType);
    char buffer[OsNameSize + 1];
    std::memset(buffer, '#', sizeof buffer);
    std::string what = std::string(c.name ? c.name : "no name") + " / " +
                       (c.productType ? c.productType : "no product type");
    if (c.name) {
      EXPECT_EQ(1, GetOsName(buffer, c.naming)) << what;
      EXPECT_STREQ(c.name, buffer) << what;
    } else {
      EXPECT_EQ(0, GetOsName(buffer, c.naming)) << what;
    }
    EXPECT_EQ('#', buffer[OsNameSize]) << what;
  }
}

TEST_F(OsInfoTest, AProductTypeTooLongForItsBufferCountsAsNone) {
  winstub::SetWindows(Windows::Nt4);
  SetProductType(std::string(70, 'W').c_str());
  char buffer[OsNameSize];
  ASSERT_EQ(1, GetOsName(buffer, OsNaming::HookLibrary));
  EXPECT_STREQ("Microsoft WindowsNT(R) 4.0", buffer);
}

TEST_F(OsInfoTest, NoNameWhenTheVersionQueryFails) {
  winstub::SetVersionFails(true);
  char buffer[OsNameSize] = "untouched";
  EXPECT_EQ(0, GetOsName(buffer, OsNaming::HookLibrary));
  EXPECT_STREQ("untouched", buffer);
}

TEST(IsNtFamilyTest, FamilyOfEveryName) {
  struct Case {
    const char* name;
    int nt;
  } cases[] = {
      {"Microsoft Windows(R)98", 0},
      {"Microsoft Windows(R)95", 0},
      {"Microsoft Windows(R)Me", 0},
      {"Microsoft Windows(R)3.1", 0},
      {"Microsoft WindowsNT(R) 4.0 Workstation", 1},
      {"Microsoft WindowsNT(R) 4.0 Server", 1},
      {"Microsoft WindowsNT(R) 4.0", 1},
      {"Microsoft Windows(R) 2000 Professional", 1},
      {"Microsoft Windows(R) 2000", 1},
      {"MICROSOFT WINDOWS(R) 2000", 1},
      {"microsoft windowsnt(r) 4.0 server", 1},
      {"Microsoft Windows(R) 2000 Pro", 0},
      {"Microsoft Windows(R) 2000 ", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.nt, IsNtFamily(c.name)) << c.name;
}

}  // namespace
