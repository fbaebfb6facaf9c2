// The stand-in machine as a whole.
#include "winstub_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST_F(WinstubTest, ResetRestoresAFreshWindows2000Machine) {
  winstub::SetWindows(winstub::Windows::Win98);
  winstub::SetTickCount(1234);
  winstub::SetKeyboardSubtype(13);
  winstub::SetToggled(VK_NUMLOCK, true);
  RegCloseKey(Create("SOFTWARE\\Velarion\\Numora1"));
  std::string oldRoot = winstub::DriveRoot();
  winstub::Reset();

  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_EQ(0u, GetTickCount());
  EXPECT_EQ(0, GetKeyboardType(1));
  EXPECT_EQ(0, GetKeyState(VK_NUMLOCK));
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(2u, info.dwPlatformId);
  EXPECT_EQ(5u, info.dwMajorVersion);
  EXPECT_NE(oldRoot, winstub::DriveRoot());
  EXPECT_FALSE(winstub::FileExists("C:\\x"));
}

}  // namespace
