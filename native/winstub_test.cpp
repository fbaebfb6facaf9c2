#include "winstub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using winstub::KeyEvent;

class WinstubTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }

  static HKEY Create(const char* subKey, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                                             disposition));
    return key;
  }
  static LSTATUS Open(const char* subKey, REGSAM sam, HKEY* key) {
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, sam, key);
  }
  static void SetString(HKEY key, const char* name, const char* bytes, DWORD size) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes), size));
  }
};

// --- Registry ----------------------------------------------------------------------------------

TEST_F(WinstubTest, OpeningAMissingKeyFailsAndCreatesNothing) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open("SOFTWARE\\Velarion\\Numora1", KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_EQ(0u, winstub::OpenKeyCount());
}

TEST_F(WinstubTest, CreatingMakesIntermediateKeysAndReportsWhetherItWasNew) {
  DWORD disposition = 0;
  HKEY key = Create("SOFTWARE\\Velarion\\Numora1", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(1u, disposition);  // REG_CREATED_NEW_KEY
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velarion"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  key = Create("software\\VELARION\\numora1", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(2u, disposition);  // REG_OPENED_EXISTING_KEY
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(WinstubTest, KeyAndValueNamesIgnoreCase) {
  HKEY key = Create("SOFTWARE\\Velarion\\Numora1");
  DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, "Input", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
  RegCloseKey(key);

  ASSERT_EQ(ERROR_SUCCESS, Open("Software\\velarion\\NUMORA1", KEY_READ, &key));
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "INPUT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(1u, value);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  RegCloseKey(key);
}

TEST_F(WinstubTest, ATrailByteOfBackslashDoesNotSplitAKeyName) {
  const char kHyou[] = "\x95\x5C";  // 表 in code page 932
  std::string name = std::string("SOFTWARE\\") + kHyou + "x";
  RegCloseKey(Create(name.c_str()));
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, name.c_str()));
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\\x95"));
}

TEST_F(WinstubTest, QueryReportsSizeOrFailsWithoutCopyingWhenTheBufferIsShort) {
  HKEY key = Create("K");
  SetString(key, "text", "abcde", 6);

  DWORD size = 0, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "text", nullptr, &type, nullptr, &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  size = 4;
  EXPECT_EQ(ERROR_MORE_DATA,
            RegQueryValueExA(key, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(std::string(8, '#'), std::string(buffer, 8));

  size = sizeof buffer;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(std::string("abcde\0##", 8), std::string(buffer, 8));

  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegQueryValueExA(key, "other", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
}

TEST_F(WinstubTest, StringValuesKeepTheBytesAsWritten) {
  HKEY key = Create("K");
  SetString(key, "bare", "ab", 2);
  DWORD size = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "bare", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(2u, size);
  RegCloseKey(key);
}

TEST_F(WinstubTest, ReadOnlyRegistryRefusesEveryWriteButStillReads) {
  HKEY key = Create("K");  // opened with every right before the switch
  SetString(key, "v", "old", 4);
  winstub::SetRegistryReadOnly(true);

  HKEY other = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "New", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &other, nullptr));
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "New"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open("K", KEY_WRITE, &other));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "v", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>("new"), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(key, "v"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K"));
  RegCloseKey(key);

  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_READ, &key));
  char buffer[4];
  DWORD size = sizeof buffer;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_STREQ("old", buffer);
  RegCloseKey(key);
}

TEST_F(WinstubTest, AHandleAllowsOnlyTheRightsItWasOpenedWith) {
  RegCloseKey(Create("K"));
  HKEY reader = nullptr, writer = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_READ, &reader));
  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_WRITE, &writer));
  DWORD value = 5, size = 4;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegSetValueExA(reader, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExA(writer, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegQueryValueExA(writer, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(reader, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
  RegCloseKey(reader);
  RegCloseKey(writer);
}

TEST_F(WinstubTest, DeletingKeysAndValues) {
  RegCloseKey(Create("A\\B"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A"));  // has a subkey
  HKEY b = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open("A\\B", KEY_ALL_ACCESS, &b));
  SetString(b, "v", "x", 2);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(b, "V"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(b, "v"));

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "a\\b"));
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "A\\B"));
  EXPECT_NE(ERROR_SUCCESS, RegSetValueExA(b, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B"));
  RegCloseKey(b);
}

TEST_F(WinstubTest, HandlesAreCountedUntilClosed) {
  HKEY key = Create("K");
  HKEY again = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_READ, &again));
  EXPECT_EQ(2u, winstub::OpenKeyCount());
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_NE(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
  EXPECT_EQ(0u, winstub::OpenKeyCount());
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

// --- Keyboard --------------------------------------------------------------------------------

TEST_F(WinstubTest, LParamCarriesScanExtendedPreviousAndTransition) {
  struct Case {
    KeyEvent event;
    bool previouslyDown;
    uint32_t bits;
  } cases[] = {
      {{VK_NUMPAD8, 0x48, false, false}, false, 0x00480001u},
      {{VK_NUMPAD8, 0x48, false, false}, true, 0x40480001u},
      {{VK_NUMPAD8, 0x48, false, true}, true, 0xC0480001u},
      {{VK_DIVIDE, 0x35, true, false}, false, 0x01350001u},
      {{'K', 0, false, true}, true, 0xC0000001u},
  };
  for (const Case& c : cases) {
    LPARAM lParam = winstub::MakeLParam(c.event, c.previouslyDown);
    EXPECT_EQ(c.bits, static_cast<uint32_t>(lParam)) << std::hex << c.bits;
    EXPECT_EQ(c.event.up, lParam < 0) << std::hex << c.bits;  // as with a 32-bit LPARAM
  }
}

TEST_F(WinstubTest, KeyStateHasDownAndToggleBits) {
  EXPECT_EQ(0, GetKeyState(VK_CONTROL));
  winstub::SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x80);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  winstub::SetToggled(VK_NUMLOCK, true);
  EXPECT_EQ(1, GetKeyState(VK_NUMLOCK));
  winstub::SetKeyDown(VK_NUMLOCK, true);
  EXPECT_EQ(static_cast<SHORT>(0xFF81), GetKeyState(VK_NUMLOCK));
}

struct Seen {
  KeyEvent event;
  uint32_t lParam;
  SHORT stateDuringHook;
};

class WinstubKeyboardTest : public WinstubTest {
 protected:
  void SetUp() override {
    WinstubTest::SetUp();
    winstub::SetHook([this](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
      EXPECT_EQ(HC_ACTION, code);
      uint32_t bits = static_cast<uint32_t>(lParam);
      KeyEvent event{static_cast<BYTE>(wParam), static_cast<BYTE>(bits >> 16),
                     (bits >> 24 & 1) != 0, (bits >> 31) != 0};
      seen.push_back({event, bits, GetKeyState(static_cast<int>(wParam))});
      return onEvent ? onEvent(event) : 0;
    });
  }
  std::vector<Seen> seen;
  std::function<LRESULT(const KeyEvent&)> onEvent;
};

TEST_F(WinstubKeyboardTest, TheHookSeesTheStateBeforeTheEventAndTheStateFollowsAfter) {
  winstub::Press(VK_NUMLOCK, 0x45, true);
  EXPECT_EQ(1, GetKeyState(VK_NUMLOCK) & 1);
  winstub::Press(VK_NUMLOCK, 0x45, true);  // auto-repeat: no second toggle
  winstub::Release(VK_NUMLOCK, 0x45, true);
  EXPECT_EQ(1, GetKeyState(VK_NUMLOCK));
  winstub::Press(VK_NUMLOCK, 0x45, true);
  winstub::Release(VK_NUMLOCK, 0x45, true);
  EXPECT_EQ(0, GetKeyState(VK_NUMLOCK));

  ASSERT_EQ(5u, seen.size());
  EXPECT_EQ(0x01450001u, seen[0].lParam);
  EXPECT_EQ(0, seen[0].stateDuringHook);
  EXPECT_EQ(0x41450001u, seen[1].lParam);  // previous state: down
  EXPECT_EQ(static_cast<SHORT>(0xFF81), seen[1].stateDuringHook);
  EXPECT_EQ(0xC1450001u, seen[2].lParam);
  EXPECT_EQ(1, seen[3].stateDuringHook);
}

TEST_F(WinstubKeyboardTest, ScrollLockAndCapsLockToggleToo) {
  for (BYTE vk : {BYTE{VK_SCROLL}, BYTE{0x14}}) {
    winstub::Press(vk);
    winstub::Release(vk);
    EXPECT_EQ(1, GetKeyState(vk)) << int{vk};
  }
  winstub::Press('K');
  EXPECT_EQ(static_cast<SHORT>(0xFF80), GetKeyState('K'));
  winstub::Release('K');
  EXPECT_EQ(0, GetKeyState('K'));
}

TEST_F(WinstubKeyboardTest, DiscardedEventsNeverReachTheApplication) {
  onEvent = [](const KeyEvent& e) -> LRESULT { return e.vk == VK_NUMPAD8 ? 1 : 0; };
  winstub::Press(VK_NUMPAD8, 0x48);
  winstub::Press('A', 0x1E);
  winstub::Release(VK_NUMPAD8, 0x48);
  std::vector<KeyEvent> expected{{'A', 0x1E, false, false}};
  EXPECT_EQ(expected, winstub::Delivered());
  EXPECT_EQ(3u, seen.size());
  EXPECT_EQ(0, GetKeyState(VK_NUMPAD8));  // the state follows discarded events as well
}

TEST_F(WinstubKeyboardTest, SynthesizedKeysComeBackThroughTheHookAfterTheCurrentCall) {
  std::vector<std::string> order;
  onEvent = [&](const KeyEvent& e) -> LRESULT {
    order.push_back("begin " + std::to_string(e.vk) + (e.up ? " up" : " down"));
    if (e.vk == VK_NUMPAD8 && !e.up) {
      keybd_event('K', 0x24, 0, 0);
      keybd_event('K', 0x24, KEYEVENTF_KEYUP, 0);
      keybd_event(VK_DIVIDE, 0x35, KEYEVENTF_EXTENDEDKEY, 0);
    }
    order.push_back("end " + std::to_string(e.vk));
    return e.vk == VK_NUMPAD8 ? 1 : 0;
  };
  winstub::Queue(VK_NUMPAD8, 0x48, false, false);
  winstub::Queue('Z', 0x2C, false, false);  // already waiting behind the key press
  winstub::Pump();

  std::vector<std::string> expectedOrder{"begin 104 down", "end 104", "begin 90 down", "end 90",
                                         "begin 75 down",  "end 75",  "begin 75 up",   "end 75",
                                         "begin 111 down", "end 111"};
  EXPECT_EQ(expectedOrder, order);
  std::vector<KeyEvent> synthesized{
      {'K', 0x24, false, false}, {'K', 0x24, false, true}, {VK_DIVIDE, 0x35, true, false}};
  EXPECT_EQ(synthesized, winstub::Synthesized());
  std::vector<KeyEvent> delivered{{'Z', 0x2C, false, false}, {'K', 0x24, false, false},
                                  {'K', 0x24, false, true}, {VK_DIVIDE, 0x35, true, false}};
  EXPECT_EQ(delivered, winstub::Delivered());
}

TEST_F(WinstubKeyboardTest, PumpingInsideTheHookOnlyQueues) {
  onEvent = [&](const KeyEvent& e) -> LRESULT {
    if (e.vk == 'A' && !e.up) winstub::Press('B');
    EXPECT_EQ(0, GetKeyState('B')) << "B was delivered inside the hook call for " << e.vk;
    return 0;
  };
  winstub::Press('A');
  std::vector<KeyEvent> delivered{{'A', 0, false, false}, {'B', 0, false, false}};
  EXPECT_EQ(delivered, winstub::Delivered());
}

TEST_F(WinstubKeyboardTest, KeybdEventOutsideTheHookWaitsForThePump) {
  keybd_event(VK_NUMLOCK, 0, 0, 0);
  keybd_event(VK_NUMLOCK, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(0, GetKeyState(VK_NUMLOCK));
  EXPECT_EQ(2u, winstub::Synthesized().size());
  winstub::Pump();
  EXPECT_EQ(2u, seen.size());
  EXPECT_EQ(1, GetKeyState(VK_NUMLOCK));

  winstub::ClearRecords();
  EXPECT_TRUE(winstub::Synthesized().empty());
  EXPECT_TRUE(winstub::Delivered().empty());
}

LRESULT CALLBACK DiscardAll(int, WPARAM, LPARAM) { return 1; }

TEST_F(WinstubTest, WindowsHooksInstallAndRemoveByHandle) {
  EXPECT_EQ(nullptr, SetWindowsHookExA(13 /* WH_KEYBOARD_LL */, DiscardAll, nullptr, 0));
  EXPECT_EQ(nullptr, SetWindowsHookExA(WH_KEYBOARD, nullptr, nullptr, 0));

  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, DiscardAll, nullptr, 0);
  ASSERT_NE(nullptr, hook);
  winstub::Press('A');
  EXPECT_TRUE(winstub::Delivered().empty());
  EXPECT_EQ(0, CallNextHookEx(hook, HC_ACTION, 'A', 0));
  winstub::SetNextHookResult(5);
  EXPECT_EQ(5, CallNextHookEx(hook, -1, 'B', 7));
  const std::vector<winstub::NextHookCall> chained = {{hook, HC_ACTION, 'A', 0}, {hook, -1, 'B', 7}};
  EXPECT_EQ(chained, winstub::NextHookCalls());

  EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(0x1234)));
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  winstub::Release('A');
  EXPECT_EQ(1u, winstub::Delivered().size());

  winstub::SetHookFails(true);
  EXPECT_EQ(nullptr, SetWindowsHookExA(WH_KEYBOARD, DiscardAll, nullptr, 0));
}

// --- Platform ----------------------------------------------------------------------------------

TEST_F(WinstubTest, VersionRecordsAndProductType) {
  struct Case {
    winstub::Windows windows;
    DWORD platform, major, minor;
    bool productType;
  } cases[] = {
      {winstub::Windows::Win32s, 0, 3, 10, false}, {winstub::Windows::Win95, 1, 4, 0, false},
      {winstub::Windows::Win98, 1, 4, 10, false},  {winstub::Windows::WinMe, 1, 4, 90, false},
      {winstub::Windows::Nt4, 2, 4, 0, true},      {winstub::Windows::Win2000, 2, 5, 0, true},
      {winstub::Windows::WinXp, 2, 5, 1, true},    {winstub::Windows::Win10, 2, 10, 0, true},
  };
  for (const Case& c : cases) {
    winstub::SetWindows(c.windows);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(c.platform, info.dwPlatformId);
    EXPECT_EQ(c.major, info.dwMajorVersion);
    EXPECT_EQ(c.minor, info.dwMinorVersion);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, Open("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", KEY_READ,
                                  &key));
    char type[16] = {};
    DWORD size = sizeof type;
    LSTATUS status =
        RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(type), &size);
    RegCloseKey(key);
    EXPECT_EQ(c.productType ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, status);
    if (c.productType) {
      EXPECT_EQ(6u, size);
      EXPECT_STREQ("WinNT", type);
    }
  }
}

TEST_F(WinstubTest, VersionQueryNeedsTheFirstRecordSize) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = 156;  // the later, longer record
  EXPECT_FALSE(GetVersionExA(&info));
  info.dwOSVersionInfoSize = 148;
  EXPECT_TRUE(GetVersionExA(&info));
  winstub::SetVersionFails(true);
  EXPECT_FALSE(GetVersionExA(&info));
}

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

// --- Files -------------------------------------------------------------------------------------

HANDLE OpenForAppend(const char* path) {
  return CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Write(HANDLE file, const std::string& text) {
  DWORD written = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

TEST_F(WinstubTest, DrivePathsMapIntoTheDriveFolder) {
  std::string root = winstub::DriveRoot();
  EXPECT_EQ(root + "/C/Numora.log", winstub::HostPath("C:\\\\Numora.log"));
  EXPECT_EQ(root + "/C/a/b", winstub::HostPath("c:\\a\\.\\x\\..\\b"));
  EXPECT_EQ(root + "/C/b", winstub::HostPath("C:\\..\\..\\b"));
  EXPECT_EQ(root + "/D/\x95\x5C", winstub::HostPath("D:/\x95\x5C"));
  EXPECT_EQ("", winstub::HostPath("relative\\file"));
  EXPECT_EQ("", winstub::HostPath("\\\\server\\share"));
}

// Every spelling the platform resolves to one existing entry.
TEST_F(WinstubTest, NamesFollowThePlatformsRules) {
  winstub::PutFile("C:\\Program Files\\Common Files\\a.txt", "a");
  winstub::MakeFolder("C:\\Program Data");
  winstub::PutFile("C:\\WINDOWS\\win.ini", "w");
  const std::string files = winstub::DriveRoot() + "/C/Program Files";
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\program files", files},
      {"C:\\PROGRA~1", winstub::DriveRoot() + "/C/Program Data"},  // the first in name order
      {"C:\\PROGRA~2", files},
      {"C:\\Program Files.", files},
      {"C:\\Program Files . .\\", files},
      {"C:\\PROGRA~2\\COMMON~1\\A.TXT", files + "/Common Files/a.txt"},
      {"c:\\windows\\WIN.INI", winstub::DriveRoot() + "/C/WINDOWS/win.ini"},
      {"C:\\Program Files\\...\\x", files + "/x"},
      {"C:\\New Folder.\\b", winstub::DriveRoot() + "/C/New Folder/b"},  // a missing part
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, winstub::HostPath(c.first)) << c.first;

  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA("C:\\progra~2", &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  FindClose(find);
  EXPECT_STREQ("Program Files", found.cFileName);
  EXPECT_STREQ("PROGRA~2", found.cAlternateFileName);
  char shortPath[MAX_PATH];
  EXPECT_EQ(26u, GetShortPathNameA("C:\\Program Files\\Common Files\\a.txt", shortPath,
                                   sizeof shortPath));
  EXPECT_STREQ("C:\\PROGRA~2\\COMMON~1\\A.TXT", shortPath);
}

TEST_F(WinstubTest, AJunctionIsAReparsePointThatRemovesAlone) {
  winstub::PutFile("C:\\target\\kept.txt", "kept");
  winstub::MakeJunction("C:\\inst\\link", "C:\\target");
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            GetFileAttributesA("C:\\inst\\link"));
  EXPECT_EQ("kept", winstub::ReadFile("C:\\inst\\link\\kept.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\inst\\link"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\inst\\link"));
  EXPECT_FALSE(winstub::FolderExists("C:\\inst\\link"));
  EXPECT_EQ("kept", winstub::ReadFile("C:\\target\\kept.txt"));
}

TEST_F(WinstubTest, AppendingHandlesAlwaysWriteAtTheEnd) {
  HANDLE first = OpenForAppend("C:\\Numora.log");
  HANDLE second = OpenForAppend("C:\\Numora.log");
  ASSERT_NE(INVALID_HANDLE_VALUE, first);
  ASSERT_NE(INVALID_HANDLE_VALUE, second);
  EXPECT_TRUE(Write(first, "one\r\n"));
  EXPECT_TRUE(Write(second, "two\r\n"));
  EXPECT_TRUE(Write(first, "three\r\n"));
  EXPECT_EQ(2u, winstub::OpenFileCount());
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_FALSE(CloseHandle(second));
  EXPECT_EQ(0u, winstub::OpenFileCount());
  EXPECT_EQ("one\r\ntwo\r\nthree\r\n", winstub::ReadFile("C:\\Numora.log"));
}

TEST_F(WinstubTest, OpeningFailsWithoutTheFolderOrOnAFolder) {
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppend("C:\\Missing\\Numora.log"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppend("D:\\Numora.log"));  // no drive D
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppend("C:\\"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("C:\\new.txt", GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(winstub::FileExists("C:\\Missing\\Numora.log"));
  EXPECT_EQ(0u, winstub::OpenFileCount());
}

TEST_F(WinstubTest, CreateAlwaysTruncatesAndWriteNeedsACountPointer) {
  HANDLE file = OpenForAppend("C:\\f.txt");
  ASSERT_TRUE(Write(file, "old text"));
  CloseHandle(file);
  file = CreateFileA("C:\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_FALSE(WriteFile(file, "x", 1, nullptr, nullptr));
  EXPECT_TRUE(Write(file, "new"));
  CloseHandle(file);
  EXPECT_EQ("new", winstub::ReadFile("C:\\f.txt"));
}

// --- Setup program services -------------------------------------------------------------------

TEST_F(WinstubTest, FileChangesFailWithThePlatformsErrors) {
  winstub::PutFile("C:\\dir\\a.txt", "a");
  winstub::PutFile("C:\\dir\\held.exe", "running");
  winstub::SetFileInUse("C:\\dir\\held.exe", true);
  ASSERT_TRUE(SetFileAttributesA("C:\\dir\\a.txt", FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"copy from a missing file", [] { return CopyFileA("C:\\none.txt", "C:\\b.txt", FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"copy into a missing folder",
       [] { return CopyFileA("C:\\dir\\a.txt", "C:\\no\\b.txt", FALSE); }, ERROR_PATH_NOT_FOUND},
      {"copy over a held file",
       [] { return CopyFileA("C:\\dir\\a.txt", "C:\\dir\\held.exe", FALSE); },
       ERROR_SHARING_VIOLATION},
      {"open a held file for writing",
       [] {
         return CreateFileA("C:\\dir\\held.exe", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr) != INVALID_HANDLE_VALUE;
       },
       ERROR_SHARING_VIOLATION},
      {"copy over a read-only file",
       [] { return CopyFileA("C:\\dir\\held.exe", "C:\\dir\\a.txt", FALSE); }, ERROR_ACCESS_DENIED},
      {"copy that must not replace",
       [] { return CopyFileA("C:\\dir\\held.exe", "C:\\dir\\a.txt", TRUE); }, ERROR_FILE_EXISTS},
      {"delete a read-only file", [] { return DeleteFileA("C:\\dir\\a.txt"); }, ERROR_ACCESS_DENIED},
      {"delete a held file", [] { return DeleteFileA("C:\\dir\\held.exe"); }, ERROR_ACCESS_DENIED},
      {"delete a missing file", [] { return DeleteFileA("C:\\dir\\none"); }, ERROR_FILE_NOT_FOUND},
      {"make an existing folder", [] { return CreateDirectoryA("C:\\dir", nullptr); },
       ERROR_ALREADY_EXISTS},
      {"make a folder without its parent", [] { return CreateDirectoryA("C:\\x\\y", nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"remove a folder with files", [] { return RemoveDirectoryA("C:\\dir"); },
       ERROR_DIR_NOT_EMPTY},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
  EXPECT_EQ(0u, winstub::OpenFileCount());
  EXPECT_EQ("a", winstub::ReadFile("C:\\dir\\a.txt"));
  EXPECT_EQ("running", winstub::ReadFile("C:\\dir\\held.exe"));
}

TEST_F(WinstubTest, FindingListsAFolderInNameOrderOrOneEntry) {
  winstub::PutFile("C:\\dir\\b.txt", "b");
  winstub::PutFile("C:\\dir\\A.GID", "a");
  winstub::MakeFolder("C:\\dir\\sub");
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA("C:\\dir\\*.*", &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  std::vector<std::string> names{found.cFileName};
  while (FindNextFileA(find, &found)) names.push_back(found.cFileName);
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  EXPECT_EQ((std::vector<std::string>{".", "..", "A.GID", "b.txt", "sub"}), names);
  EXPECT_EQ(1u, winstub::OpenFindCount());
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(0u, winstub::OpenFindCount());

  find = FindFirstFileA("C:\\dir\\sub", &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), found.dwFileAttributes);
  FindClose(find);
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA("C:\\dir\\none", &found));
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA("C:\\none\\*.*", &found));
  EXPECT_EQ(0u, winstub::OpenFindCount());
}

TEST_F(WinstubTest, TheProfileWriterRemovesSectionsKeysAndKeepsTheRest) {
  winstub::PutFile("C:\\W.INI", "[a]\r\nx=1\r\n[Rename]\r\nNUL=C:\\A\r\nNUL=C:\\B\r\n[b]\r\ny=2");
  char block[64];
  DWORD length = GetPrivateProfileSectionA("rename", block, sizeof block, "C:\\W.INI");
  EXPECT_EQ(std::string("NUL=C:\\A\0NUL=C:\\B\0\0", 19), std::string(block, length + 1));
  EXPECT_TRUE(WritePrivateProfileStringA("Rename", nullptr, nullptr, "C:\\W.INI"));
  EXPECT_EQ("[a]\r\nx=1\r\n[b]\r\ny=2", winstub::ReadFile("C:\\W.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("A", "X", "3", "C:\\W.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("c", "z", "4", "C:\\W.INI"));
  EXPECT_EQ("[a]\r\nX=3\r\n[b]\r\ny=2\r\n[c]\r\nz=4", winstub::ReadFile("C:\\W.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\W.INI"));
  EXPECT_EQ(1u, winstub::ProfileFlushes());

  char value[4];
  EXPECT_EQ(1u, GetPrivateProfileStringA("C", "Z", "", value, sizeof value, "C:\\W.INI"));
  EXPECT_STREQ("4", value);
  winstub::PutFile("C:\\W.INI", "[c]\r\nz = \"12345\" \r\n");
  EXPECT_EQ(3u, GetPrivateProfileStringA("c", "z", "", value, sizeof value, "C:\\W.INI"));
  EXPECT_STREQ("123", value);
}

TEST_F(WinstubTest, TheProfileReaderDropsQuotesAndBlanksAndIgnoresCase) {
  winstub::PutFile("C:\\S.INF",
                   "; a script\r\n[install]\r\n  TITLE =  \"ヌモラ 1\"  \r\nfolder='Numora'\r\n");
  char value[32];
  GetPrivateProfileStringA("Install", "Title", "", value, sizeof value, "C:\\S.INF");
  EXPECT_STREQ("ヌモラ 1", value);
  GetPrivateProfileStringA("INSTALL", "Folder", "", value, sizeof value, "C:\\S.INF");
  EXPECT_STREQ("Numora", value);
}

TEST_F(WinstubTest, DelayedDeletionExistsOnTheNtFamilyOnly) {
  EXPECT_TRUE(MoveFileExA("C:\\a.exe", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  winstub::SetWindows(winstub::Windows::Win95);
  EXPECT_FALSE(MoveFileExA("C:\\b.exe", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
  EXPECT_EQ(std::vector<std::string>{"C:\\a.exe"}, winstub::PendingDeletions());
}

}  // namespace
