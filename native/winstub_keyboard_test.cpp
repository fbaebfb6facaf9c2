// The stand-in keyboard, hooks and version record.
#include "winstub_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using winstub::KeyEvent;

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

}  // namespace
