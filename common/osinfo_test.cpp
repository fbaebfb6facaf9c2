/*
 * Tests NumLock control, Wine detection and OS naming against winstub, which lets each test set
 * key state, the Windows version and registry values and then read back the synthesized key
 * events. Each test begins from winstub::Reset. The naming tests run both OsNaming values where
 * they differ. They prefill a buffer one byte longer than OsNameSize with '#', so that any write
 * past the name shows.
 */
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
    // This is the key GetOsName reads ProductType from; removing the value makes that read fall
    // back to an empty string.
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
  // A tap is a press followed by a release of VK_NUMLOCK, as SetNumLock sends them; the two
  // entries differ only in their last field.
  const std::vector<KeyEvent> tap{{VK_NUMLOCK, 0, false, false}, {VK_NUMLOCK, 0, false, true}};
  // For example, {false, true, 0, 1}: held but not toggled still gives a nonzero state, so asking
  // for off taps. In {true, false, 5, 0}, 5 counts as on and the light is already on.
  for (const Case& c : cases) {
    winstub::Reset();
    winstub::SetToggled(VK_NUMLOCK, c.toggled);
    winstub::SetKeyDown(VK_NUMLOCK, c.held);
    std::string what = "toggled " + std::to_string(c.toggled) + " held " +
                       std::to_string(c.held) + " on " + std::to_string(c.on);
    EXPECT_EQ(c.result, SetNumLock(c.on)) << what;
    // Where no tap is wanted, nothing at all may be synthesized.
    EXPECT_EQ(c.result ? tap : std::vector<KeyEvent>{}, winstub::Synthesized()) << what;
  }
}

TEST_F(OsInfoTest, SetNumLockReachesTheWantedLightOnceDelivered) {
  for (int on : {1, 0, 0, 1}) {
    SetNumLock(on);
    // Pump delivers the synthesized events to the stub's key state; only then does the toggle bit,
    // GetKeyState & 1, show the wanted value. The repeated 0 sends no tap, and the light must stay
    // off.
    winstub::Pump();
    EXPECT_EQ(on, GetKeyState(VK_NUMLOCK) & 1);
  }
}

TEST_F(OsInfoTest, UnderWineNumLockIsLeftAlone) {
  // Wine is off after Reset, so IsWine gives 0 until SetWine.
  EXPECT_EQ(0, IsWine());
  winstub::SetWine(true);
  EXPECT_EQ(1, IsWine());
  for (bool toggled : {false, true}) {
    winstub::SetToggled(VK_NUMLOCK, toggled);
    // Under Wine, every combination returns 0, even when the state differs from `on`.
    for (int on : {0, 1}) EXPECT_EQ(0, SetNumLock(on)) << "toggled " << toggled << " on " << on;
  }
  EXPECT_EQ(std::vector<KeyEvent>{}, winstub::Synthesized());
}

TEST_F(OsInfoTest, NamesBySystemAndProductType) {
  // kKeep is compared by address, so only this pointer means keep.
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
      {Windows::WinXp, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R) XP"},
      {Windows::WinXp, nullptr, OsNaming::ResidentProgram, "Microsoft Windows(R) XP"},
      {Windows::Win10, kKeep, OsNaming::HookLibrary, "Microsoft Windows(R) 10"},
      {Windows::Unknown, kKeep, OsNaming::HookLibrary, nullptr},
  };
  for (const Case& c : cases) {
    winstub::SetWindows(c.windows);
    if (c.productType != kKeep) SetProductType(c.productType);
    // The byte at OsNameSize lies beyond any name and must stay '#'.
    char buffer[OsNameSize + 1];
    std::memset(buffer, '#', sizeof buffer);
    std::string what = std::string(c.name ? c.name : "no name") + " / " +
                       (c.productType ? c.productType : "no product type");
    if (c.name) {
      EXPECT_EQ(1, GetOsName(buffer, c.naming)) << what;
      EXPECT_STREQ(c.name, buffer) << what;
    } else {
      // For a system without a name, only the return value is checked.
      EXPECT_EQ(0, GetOsName(buffer, c.naming)) << what;
    }
    EXPECT_EQ('#', buffer[OsNameSize]) << what;
  }
}

// Every NT version after 5.0 has a name of its own, the same in both programs, and is of the NT
// family; the server names go with any product type but a workstation's.
TEST_F(OsInfoTest, LaterNtVersionsByVersionBuildAndProductType) {
  struct Case {
    DWORD major, minor, build;
    const char* productType;
    const char* name;  // nullptr: no name
  } cases[] = {
      {5, 1, 2600, "WinNT", "Microsoft Windows(R) XP"},
      {5, 2, 3790, "WinNT", "Microsoft Windows(R) XP x64 Edition"},
      {5, 2, 3790, "ServerNT", "Microsoft Windows(R) Server 2003"},
      {6, 0, 6002, "WinNT", "Microsoft Windows(R) Vista"},
      {6, 0, 6002, "LanmanNT", "Microsoft Windows(R) Server 2008"},
      {6, 1, 7601, "WinNT", "Microsoft Windows(R) 7"},
      {6, 1, 7601, "ServerNT", "Microsoft Windows(R) Server 2008 R2"},
      {6, 2, 9200, "winnt", "Microsoft Windows(R) 8"},
      {6, 2, 9200, "ServerNT", "Microsoft Windows(R) Server 2012"},
      {6, 3, 9600, "WinNT", "Microsoft Windows(R) 8.1"},
      {6, 3, 9600, "ServerNT", "Microsoft Windows(R) Server 2012 R2"},
      {10, 0, 10240, "WinNT", "Microsoft Windows(R) 10"},
      {10, 0, 19045, "WinNT", "Microsoft Windows(R) 10"},
      {10, 0, 14393, "ServerNT", "Microsoft Windows(R) Server 2016"},
      {10, 0, 17763, "ServerNT", "Microsoft Windows(R) Server 2019"},
      {10, 0, 20348, "LanmanNT", "Microsoft Windows(R) Server 2022"},
      {10, 0, 22000, "WinNT", "Microsoft Windows(R) 11"},
      {10, 0, 26100, "WinNT", "Microsoft Windows(R) 11"},
      {10, 0, 26100, "ServerNT", "Microsoft Windows(R) Server 2025"},
      {10, 0, 26100, nullptr, "Microsoft Windows(R) Server 2025"},
      {6, 4, 9841, "WinNT", "Microsoft WindowsNT(R)"},
      {10, 1, 0, "WinNT", "Microsoft WindowsNT(R)"},
      {11, 0, 30000, "WinNT", "Microsoft WindowsNT(R)"},
      {3, 51, 1057, "WinNT", nullptr},
  };
  for (const Case& c : cases) {
    std::string what = std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                       std::to_string(c.build) + " " + (c.productType ? c.productType : "none");
    // SetNtVersion sets the reported version and build. ProductType is set in each case, and
    // nullptr removes it, which picks the server name from 5.1 on.
    winstub::SetNtVersion(c.major, c.minor, c.build);
    SetProductType(c.productType);
    // Both namings must give the same name, since they differ only for 5.0.
    for (OsNaming naming : {OsNaming::HookLibrary, OsNaming::ResidentProgram}) {
      char buffer[OsNameSize + 1];
      std::memset(buffer, '#', sizeof buffer);
      if (!c.name) {
        EXPECT_EQ(0, GetOsName(buffer, naming)) << what;
        continue;
      }
      EXPECT_EQ(1, GetOsName(buffer, naming)) << what;
      EXPECT_STREQ(c.name, buffer) << what;
      EXPECT_EQ('#', buffer[OsNameSize]) << what;
      // Every name GetOsName gives here must also be recognized by IsNtFamily, which ties the two
      // tables together.
      EXPECT_EQ(1, IsNtFamily(buffer)) << what;
    }
  }
}

TEST_F(OsInfoTest, AProductTypeTooLongForItsBufferCountsAsNone) {
  winstub::SetWindows(Windows::Nt4);
  // 70 bytes do not fit the 64-byte product type buffer, so the empty default is used and NT 4.0
  // gets the name without a product.
  SetProductType(std::string(70, 'W').c_str());
  // Exactly OsNameSize bytes, the least GetOsName requires.
  char buffer[OsNameSize];
  ASSERT_EQ(1, GetOsName(buffer, OsNaming::HookLibrary));
  EXPECT_STREQ("Microsoft WindowsNT(R) 4.0", buffer);
}

TEST_F(OsInfoTest, NoNameWhenTheVersionQueryFails) {
  winstub::SetVersionFails(true);
  // GetOsName returns before copying, so the prefilled text survives.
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
      {"Microsoft Windows(R) XP", 1},
      {"Microsoft Windows(R) Server 2008 R2", 1},
      {"Microsoft Windows(R) 11", 1},
      {"Microsoft WindowsNT(R)", 1},
      {"MICROSOFT WINDOWS(R) 2000", 1},
      {"microsoft windows(r) 7", 1},
      {"microsoft windowsnt(r) 4.0 server", 1},
      {"Microsoft Windows(R) 2000 Pro", 0},
      {"Microsoft Windows(R) 2000 ", 0},
      {"Microsoft Windows(R) 12", 0},
      {"Microsoft WindowsNT(R) 5.1", 0},
      {"", 0},
  };
  // Matching ignores ASCII case but needs the whole name: a trailing space, a shortened
  // Professional or an unlisted number gives 0, and 3.1 is not NT.
  for (const Case& c : cases) EXPECT_EQ(c.nt, IsNtFamily(c.name)) << c.name;
}

}  // namespace
