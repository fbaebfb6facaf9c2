// Native stand-in: the simulated keyboard, its input queue and hook, the version record and
// the tick count.
#include "winstub_machine.h"

#include <unistd.h>

#include <cstring>

using namespace winstub_machine;

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  Machine& m = M();
  if (idHook != WH_KEYBOARD || !proc || m.hookFails) return nullptr;
  if (HookChainActive()) return InstallInChain(proc);
  m.hook = proc;
  m.hookHandle = reinterpret_cast<HHOOK>(m.nextHookHandle);
  m.nextHookHandle += 4;
  return m.hookHandle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  Machine& m = M();
  if (HookChainActive()) return RemoveFromChain(hook);
  if (!hook || hook != m.hookHandle) return FALSE;
  m.hook = nullptr;
  m.hookHandle = nullptr;
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  M().nextHookCalls.push_back({hook, code, wParam, lParam});
  if (HookChainActive()) return CallNextInChain(code, wParam, lParam);
  return M().nextHookResult;
}

void WINAPI keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t) {
  winstub::KeyEvent event{vk, scan, (flags & KEYEVENTF_EXTENDEDKEY) != 0,
                          (flags & KEYEVENTF_KEYUP) != 0};
  M().synthesized.push_back(event);
  M().queue.push_back(event);
}

SHORT WINAPI GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE state = M().keyState[vk];
  // The real call sets all high bits with the down bit, so the result is negative.
  return static_cast<SHORT>(((state & kDown) ? 0xFF80 : 0) | (state & kToggled));
}

int WINAPI GetKeyboardType(int typeFlag) {
  switch (typeFlag) {
    case 0: return 7;  // Japanese keyboard
    case 1: return M().keyboardSubtype;
    case 2: return 12;  // function keys
  }
  return 0;
}

DWORD WINAPI GetTickCount(void) { return M().tick; }

DWORD WINAPI GetCurrentThreadId(void) { return M().currentThread; }

UINT WINAPI GetACP(void) { return M().ansiCodePage; }

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  Machine& m = M();
  if (!info || info->dwOSVersionInfoSize != kVersionInfoSize || m.versionFails) return FALSE;
  info->dwMajorVersion = m.version.major;
  info->dwMinorVersion = m.version.minor;
  info->dwBuildNumber = m.version.build;
  info->dwPlatformId = m.version.platform;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

namespace winstub {

void SetHook(std::function<LRESULT(int, WPARAM, LPARAM)> proc) {
  M().hook = std::move(proc);
  M().hookHandle = nullptr;
}

void ClearHook() {
  M().hook = nullptr;
  M().hookHandle = nullptr;
}

void SetHookFails(bool fails) { M().hookFails = fails; }

const std::vector<NextHookCall>& NextHookCalls() { return M().nextHookCalls; }

void SetNextHookResult(LRESULT result) { M().nextHookResult = result; }

void Press(BYTE vk, BYTE scan, bool extended) {
  Queue(vk, scan, extended, false);
  Pump();
}

void Release(BYTE vk, BYTE scan, bool extended) {
  Queue(vk, scan, extended, true);
  Pump();
}

void Queue(BYTE vk, BYTE scan, bool extended, bool up) {
  M().queue.push_back({vk, scan, extended, up});
}

void Pump() {
  Machine& m = M();
  // A keybd_event made inside the hook only queues; this loop delivers it afterwards.
  if (m.pumping) return;
  m.pumping = true;
  while (!m.queue.empty()) {
    KeyEvent event = m.queue.front();
    m.queue.pop_front();
    BYTE& state = m.keyState[event.vk];
    bool wasDown = (state & kDown) != 0;
    // A release always reports the key as down before, as the real system does.
    LPARAM lParam = MakeLParam(event, wasDown || event.up);
    // A copy: the hook may replace or remove itself while it runs.
    std::function<LRESULT(int, WPARAM, LPARAM)> hook = m.hook;
    m.currentThread = m.inputThread;
    LRESULT result = hook ? hook(HC_ACTION, event.vk, lParam) : 0;
    m.currentThread = 1;
    if (event.up) {
      state &= static_cast<BYTE>(~kDown);
    } else {
      bool togglesOnPress =
          event.vk == VK_NUMLOCK || event.vk == VK_SCROLL || event.vk == 0x14 /* VK_CAPITAL */;
      if (togglesOnPress && !wasDown) state ^= kToggled;
      state |= kDown;
    }
    if (result == 0) m.delivered.push_back(event);
  }
  m.pumping = false;
}

LPARAM MakeLParam(const KeyEvent& e, bool previouslyDown) {
  uint32_t bits = 1u | (uint32_t{e.scan} << 16) | (e.extended ? 1u << 24 : 0) |
                  (previouslyDown ? 1u << 30 : 0) | (e.up ? 1u << 31 : 0);
  // Sign-extended, so that natively a release is negative as it is in the 32-bit target.
  return static_cast<LPARAM>(static_cast<int32_t>(bits));
}

void SetKeyDown(BYTE vk, bool down) {
  BYTE& state = M().keyState[vk];
  state = static_cast<BYTE>(down ? (state | kDown) : (state & ~kDown));
}

void SetToggled(BYTE vk, bool on) {
  BYTE& state = M().keyState[vk];
  state = static_cast<BYTE>(on ? (state | kToggled) : (state & ~kToggled));
}

const std::vector<KeyEvent>& Synthesized() { return M().synthesized; }

const std::vector<KeyEvent>& Delivered() { return M().delivered; }

void ClearRecords() {
  M().synthesized.clear();
  M().delivered.clear();
}

void SetWindows(Windows version) { M().SetWindows(version); }

void SetNtVersion(DWORD major, DWORD minor, DWORD build) {
  M().SetVersion({VER_PLATFORM_WIN32_NT, major, minor, build, true});
}

void SetVersionFails(bool fails) { M().versionFails = fails; }

void SetWine(bool wine) { M().wine = wine; }

void SetTickCount(DWORD tick) { M().tick = tick; }

void SetKeyboardSubtype(int subtype) { M().keyboardSubtype = subtype; }

void SetAnsiCodePage(UINT codePage) { M().ansiCodePage = codePage; }

void SetInputThread(DWORD threadId) { M().inputThread = threadId; }

}  // namespace winstub

DWORD WINAPI GetVersion(void) {
  const VersionRecord& v = M().version;
  DWORD version = v.major | (v.minor << 8);
  return v.ntFamily ? version | ((v.build & 0x7FFF) << 16) : version | 0x80000000u;
}
