// Native stand-in of the Windows services the portable core calls: an in-memory registry, a
// simulated keyboard with its input queue and hook, a version record, and drive paths mapped
// into a temporary folder. One simulated machine per test process, steered through winstub.h.
#include "winstub.h"

#include "gdistub.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Error codes the real API returns that the public header does not need.
constexpr LSTATUS kErrorInvalidHandle = 6;
constexpr LSTATUS kErrorInvalidParameter = 87;
constexpr LSTATUS kErrorBadPathname = 161;
constexpr LSTATUS kErrorKeyDeleted = 1018;
constexpr DWORD kCreatedNewKey = 1;
constexpr DWORD kOpenedExistingKey = 2;
constexpr DWORD kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr size_t kVersionInfoSize = 148;

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Registry names compare ignoring ASCII case; double-byte characters compare as they are.
std::string FoldName(const char* name) {
  std::string folded = name ? name : "";
  for (size_t i = 0; i < folded.size(); ++i) {
    unsigned char c = folded[i];
    if (IsLeadByte(c) && i + 1 < folded.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      folded[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return folded;
}

// Splits at separators, stepping over double-byte characters (a trail byte may be 0x5C);
// empty components are dropped.
std::vector<std::string> SplitPath(const std::string& path, bool slashSeparates) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = path[i];
    if (IsLeadByte(c) && i + 1 < path.size()) {
      part += path[i];
      part += path[++i];
    } else if (c == '\\' || (slashSeparates && c == '/')) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// --- Registry ------------------------------------------------------------------------------

struct RegValue {
  DWORD type;
  std::vector<BYTE> data;
};

struct RegKey {
  bool protectedKey = false;
  std::map<std::string, std::unique_ptr<RegKey>> subKeys;  // by folded name
  std::map<std::string, RegValue> values;                   // by folded name
};

struct OpenKey {
  uintptr_t root;
  std::vector<std::string> path;  // folded names below the root
  REGSAM access;
};

bool IsPredefinedKey(HKEY key) {
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x80000006u;
}

// --- Keyboard and platform -----------------------------------------------------------------

struct VersionRecord {
  DWORD platform;
  DWORD major;
  DWORD minor;
  DWORD build;
  bool ntFamily;
};

VersionRecord VersionOf(winstub::Windows version) {
  using winstub::Windows;
  switch (version) {
    case Windows::Win32s: return {VER_PLATFORM_WIN32s, 3, 10, 0, false};
    case Windows::Win95: return {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, false};
    case Windows::Win98: return {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A07CE, false};
    case Windows::WinMe: return {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045A0BB8, false};
    case Windows::Nt4: return {VER_PLATFORM_WIN32_NT, 4, 0, 1381, true};
    case Windows::Win2000: return {VER_PLATFORM_WIN32_NT, 5, 0, 2195, true};
    case Windows::WinXp: return {VER_PLATFORM_WIN32_NT, 5, 1, 2600, true};
    case Windows::Win10: return {VER_PLATFORM_WIN32_NT, 10, 0, 19045, true};
    case Windows::Unknown: break;
  }
  return {3, 0, 0, 0, false};  // a platform id no program knows
}

constexpr char kProductOptionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

struct Machine {
  // Registry
  std::map<uintptr_t, RegKey> roots;
  std::map<uintptr_t, OpenKey> openKeys;
  uintptr_t nextKeyHandle = 0x1000;
  bool registryReadOnly = false;

  // Keyboard
  BYTE keyState[256] = {};
  std::function<LRESULT(int, WPARAM, LPARAM)> hook;
  HHOOK hookHandle = nullptr;
  uintptr_t nextHookHandle = 0x2000;
  bool hookFails = false;
  std::vector<winstub::NextHookCall> nextHookCalls;
  LRESULT nextHookResult = 0;
  std::deque<winstub::KeyEvent> queue;
  bool pumping = false;
  std::vector<winstub::KeyEvent> synthesized;
  std::vector<winstub::KeyEvent> delivered;

  // Platform
  VersionRecord version{};
  bool versionFails = false;
  DWORD tick = 0;
  int keyboardSubtype = 0;
  // The test's own calls run on thread 1; the pump calls the hook on the input thread.
  DWORD currentThread = 1;
  DWORD inputThread = 2;
  std::vector<winstub::MessageBoxRecord> messageBoxes;

  // Files
  std::string driveRoot;
  std::map<uintptr_t, int> openFiles;
  uintptr_t nextFileHandle = 0x3000;

  // Setup program
  DWORD lastError = 0;
  std::string modulePath, windowsFolder, systemFolder;
  std::deque<int> boxAnswers;
  std::map<std::string, DWORD> attributes;  // by host path; files without an entry: archive
  std::map<std::string, bool> inUse;        // by host path
  std::map<std::string, DWORD> pathErrors;  // by host path
  struct Find {
    std::vector<WIN32_FIND_DATAA> found;
    size_t next;
  };
  std::map<uintptr_t, Find> finds;
  uintptr_t nextFindHandle = 0x4000;
  std::vector<std::string> pendingDeletions;
  size_t profileFlushes = 0;
  std::vector<winstub::WindowCall> windowCalls;
  std::vector<winstub::ShellLink> shellLinks;
  int shellLinkDepth = 0;
  bool shellLinkFails = false;

  Machine() { ResetAll(); }
  ~Machine() {
    CloseFiles();
    RemoveDriveRoot();
  }

  void ResetAll() {
    roots.clear();
    openKeys.clear();
    registryReadOnly = false;
    std::memset(keyState, 0, sizeof keyState);
    hook = nullptr;
    hookHandle = nullptr;
    hookFails = false;
    nextHookCalls.clear();
    nextHookResult = 0;
    queue.clear();
    synthesized.clear();
    delivered.clear();
    versionFails = false;
    tick = 0;
    keyboardSubtype = 0;
    currentThread = 1;
    inputThread = 2;
    messageBoxes.clear();
    lastError = 0;
    modulePath = "C:\\setup\\SETUP.EXE";
    windowsFolder = "C:\\WINDOWS";
    systemFolder = "C:\\WINDOWS\\SYSTEM";
    boxAnswers.clear();
    attributes.clear();
    inUse.clear();
    pathErrors.clear();
    finds.clear();
    pendingDeletions.clear();
    profileFlushes = 0;
    windowCalls.clear();
    shellLinks.clear();
    shellLinkDepth = 0;
    shellLinkFails = false;
    SetWindows(winstub::Windows::Win2000);
    CloseFiles();
    RemoveDriveRoot();
    MakeDriveRoot();
  }

  void SetWindows(winstub::Windows windows) {
    version = VersionOf(windows);
    RegKey& key = CreateKey(reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE),
                            SplitAndFold(kProductOptionsKey));
    if (version.ntFamily) {
      static const char kWinNt[] = "WinNT";
      key.values[FoldName("ProductType")] = {REG_SZ, {kWinNt, kWinNt + sizeof kWinNt}};
    } else {
      key.values.erase(FoldName("ProductType"));
    }
  }

  static std::vector<std::string> SplitAndFold(const char* subKey) {
    std::vector<std::string> parts = SplitPath(subKey ? subKey : "", false);
    for (std::string& part : parts) part = FoldName(part.c_str());
    return parts;
  }

  RegKey* FindKey(uintptr_t root, const std::vector<std::string>& path) {
    RegKey* key = &roots[root];
    for (const std::string& name : path) {
      auto it = key->subKeys.find(name);
      if (it == key->subKeys.end()) return nullptr;
      key = it->second.get();
    }
    return key;
  }

  RegKey& CreateKey(uintptr_t root, const std::vector<std::string>& path, bool* created = nullptr) {
    RegKey* key = &roots[root];
    if (created) *created = false;
    for (const std::string& name : path) {
      std::unique_ptr<RegKey>& sub = key->subKeys[name];
      if (!sub) {
        sub = std::make_unique<RegKey>();
        if (created) *created = true;
      }
      key = sub.get();
    }
    return *key;
  }

  // The open key behind a handle (a predefined root has every right); false for a bad handle.
  bool Lookup(HKEY handle, OpenKey& out) {
    if (IsPredefinedKey(handle)) {
      out = {reinterpret_cast<uintptr_t>(handle), {}, KEY_ALL_ACCESS};
      return true;
    }
    auto it = openKeys.find(reinterpret_cast<uintptr_t>(handle));
    if (it == openKeys.end()) return false;
    out = it->second;
    return true;
  }

  HKEY NewKeyHandle(const OpenKey& key) {
    uintptr_t handle = nextKeyHandle;
    nextKeyHandle += 4;
    openKeys[handle] = key;
    return reinterpret_cast<HKEY>(handle);
  }

  // Files
  void MakeDriveRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/winstub-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
      driveRoot.clear();
      return;
    }
    driveRoot = buffer.data();
    mkdir((driveRoot + "/C").c_str(), 0755);
  }

  void RemoveDriveRoot() {
    if (driveRoot.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(driveRoot, ignored);
    driveRoot.clear();
  }

  void CloseFiles() {
    for (auto& entry : openFiles) close(entry.second);
    openFiles.clear();
  }
};

Machine& M() {
  static Machine machine;
  return machine;
}

// The error of a path that names nothing: its folder exists or not.
DWORD ErrorOfMissing(const std::string& host) {
  struct stat info;
  std::string parent = host.substr(0, host.rfind('/'));
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                    : ERROR_PATH_NOT_FOUND;
}

// Starts a drive path: "X:" followed by a separator or nothing.
bool IsDrivePath(const std::string& path) {
  unsigned char letter = path.size() >= 2 ? path[0] : 0;
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

}  // namespace

// --- Registry API ----------------------------------------------------------------------------

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM sam, PHKEY result) {
  Machine& m = M();
  if (!result) return kErrorInvalidParameter;
  *result = nullptr;
  OpenKey base;
  if (!m.Lookup(key, base)) return kErrorInvalidHandle;
  if (subKey && subKey[0] == '\\') return kErrorBadPathname;
  if (!m.FindKey(base.root, base.path)) return kErrorKeyDeleted;
  OpenKey opened{base.root, base.path, sam};
  for (std::string& part : Machine::SplitAndFold(subKey)) opened.path.push_back(part);
  if (!m.FindKey(opened.root, opened.path)) return ERROR_FILE_NOT_FOUND;
  if (m.registryReadOnly && (sam & kWriteRights)) return ERROR_ACCESS_DENIED;
  *result = m.NewKeyHandle(opened);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM sam, void*,
                               PHKEY result, LPDWORD disposition) {
  Machine& m = M();
  if (!result) return kErrorInvalidParameter;
  *result = nullptr;
  OpenKey base;
  if (!m.Lookup(key, base)) return kErrorInvalidHandle;
  if (subKey && subKey[0] == '\\') return kErrorBadPathname;
  if (m.registryReadOnly) return ERROR_ACCESS_DENIED;
  if (!m.FindKey(base.root, base.path)) return kErrorKeyDeleted;
  OpenKey opened{base.root, base.path, sam};
  for (std::string& part : Machine::SplitAndFold(subKey)) opened.path.push_back(part);
  bool created = false;
  m.CreateKey(opened.root, opened.path, &created);
  if (disposition) *disposition = created ? kCreatedNewKey : kOpenedExistingKey;
  *result = m.NewKeyHandle(opened);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
  Machine& m = M();
  OpenKey open;
  if (!m.Lookup(key, open)) return kErrorInvalidHandle;
  if (reserved || (data && !size)) return kErrorInvalidParameter;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  RegKey* node = m.FindKey(open.root, open.path);
  if (!node) return kErrorKeyDeleted;
  auto it = node->values.find(FoldName(name));
  if (it == node->values.end()) return ERROR_FILE_NOT_FOUND;
  const RegValue& value = it->second;
  DWORD length = static_cast<DWORD>(value.data.size());
  if (type) *type = value.type;
  if (data) {
    if (*size < length) {
      *size = length;
      return ERROR_MORE_DATA;
    }
    if (length) std::memcpy(data, value.data.data(), length);
  }
  if (size) *size = length;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                              DWORD size) {
  Machine& m = M();
  OpenKey open;
  if (!m.Lookup(key, open)) return kErrorInvalidHandle;
  if (m.registryReadOnly || !(open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && size) return kErrorInvalidParameter;
  RegKey* node = m.FindKey(open.root, open.path);
  if (!node) return kErrorKeyDeleted;
  node->values[FoldName(name)] = {type, std::vector<BYTE>(data, data + size)};
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
  Machine& m = M();
  OpenKey open;
  if (!m.Lookup(key, open)) return kErrorInvalidHandle;
  if (m.registryReadOnly || !(open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  RegKey* node = m.FindKey(open.root, open.path);
  if (!node) return kErrorKeyDeleted;
  return node->values.erase(FoldName(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// As on the NT family: only a key without subkeys can be deleted.
LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  Machine& m = M();
  OpenKey open;
  if (!m.Lookup(key, open)) return kErrorInvalidHandle;
  std::vector<std::string> path = Machine::SplitAndFold(subKey);
  if (path.empty() || subKey[0] == '\\') return kErrorBadPathname;
  if (m.registryReadOnly) return ERROR_ACCESS_DENIED;
  std::string leaf = path.back();
  path.pop_back();
  path.insert(path.begin(), open.path.begin(), open.path.end());
  RegKey* parent = m.FindKey(open.root, path);
  if (!parent) return ERROR_FILE_NOT_FOUND;
  auto it = parent->subKeys.find(leaf);
  if (it == parent->subKeys.end()) return ERROR_FILE_NOT_FOUND;
  if (!it->second->subKeys.empty() || it->second->protectedKey) return ERROR_ACCESS_DENIED;
  parent->subKeys.erase(it);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (IsPredefinedKey(key)) return ERROR_SUCCESS;
  return M().openKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                               : kErrorInvalidHandle;
}

// --- Keyboard API ----------------------------------------------------------------------------

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  Machine& m = M();
  if (idHook != WH_KEYBOARD || !proc || m.hookFails) return nullptr;
  m.hook = proc;
  m.hookHandle = reinterpret_cast<HHOOK>(m.nextHookHandle);
  m.nextHookHandle += 4;
  return m.hookHandle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  Machine& m = M();
  if (!hook || hook != m.hookHandle) return FALSE;
  m.hook = nullptr;
  m.hookHandle = nullptr;
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  M().nextHookCalls.push_back({hook, code, wParam, lParam});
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

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Machine& m = M();
  m.messageBoxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  if (m.boxAnswers.empty()) return IDOK;
  int answer = m.boxAnswers.front();
  m.boxAnswers.pop_front();
  return answer;
}

// --- Version API -----------------------------------------------------------------------------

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

// --- File API --------------------------------------------------------------------------------

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD,
                          HANDLE) {
  Machine& m = M();
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty()) return INVALID_HANDLE_VALUE;

  bool reads = access & GENERIC_READ;
  bool writes = access & GENERIC_WRITE;
  bool appends = !writes && (access & FILE_APPEND_DATA);
  int flags = O_CLOEXEC;
  if (reads && (writes || appends)) {
    flags |= O_RDWR;
  } else if (writes || appends) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (appends) flags |= O_APPEND;
  switch (disposition) {
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: return INVALID_HANDLE_VALUE;
  }
  if ((writes || appends) && m.inUse.count(host)) {
    m.lastError = ERROR_SHARING_VIOLATION;
    return INVALID_HANDLE_VALUE;
  }

  int fd = open(host.c_str(), flags, 0644);
  if (fd < 0) {
    m.lastError = ErrorOfMissing(host);
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  uintptr_t handle = m.nextFileHandle;
  m.nextFileHandle += 4;
  m.openFiles[handle] = fd;
  return reinterpret_cast<HANDLE>(handle);
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, void* overlapped) {
  Machine& m = M();
  auto it = m.openFiles.find(reinterpret_cast<uintptr_t>(file));
  // Without overlapped I/O the real call needs somewhere to report the count.
  if (it == m.openFiles.end() || (!written && !overlapped) || (!data && size)) return FALSE;
  const char* bytes = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < size) {
    ssize_t n = write(it->second, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return done == size;
}

namespace {

int FileDescriptor(HANDLE file) {
  auto it = M().openFiles.find(reinterpret_cast<uintptr_t>(file));
  return it == M().openFiles.end() ? -1 : it->second;
}

BOOL RangeLock(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh,
               short type) {
  int fd = FileDescriptor(file);
  if (fd < 0) return FALSE;
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>((static_cast<uint64_t>(offsetHigh) << 32) | offsetLow);
  range.l_len = static_cast<off_t>((static_cast<uint64_t>(bytesHigh) << 32) | bytesLow);
  // Open file description locks belong to the handle, as on Windows, not to the process.
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

}  // namespace

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  int fd = FileDescriptor(file);
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (fd < 0 || method > FILE_END) return INVALID_SET_FILE_POINTER;
  int64_t offset = distanceHigh ? (static_cast<int64_t>(*distanceHigh) << 32) |
                                      static_cast<uint32_t>(distance)
                                : distance;
  off_t at = lseek(fd, static_cast<off_t>(offset), kWhence[method]);
  if (at < 0) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
  return static_cast<DWORD>(at);
}

BOOL WINAPI LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow,
                     DWORD bytesHigh) {
  return RangeLock(file, offsetLow, offsetHigh, bytesLow, bytesHigh, F_WRLCK);
}

BOOL WINAPI UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow,
                       DWORD bytesHigh) {
  return RangeLock(file, offsetLow, offsetHigh, bytesLow, bytesHigh, F_UNLCK);
}

void WINAPI Sleep(DWORD milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

BOOL WINAPI CloseHandle(HANDLE handle) {
  Machine& m = M();
  auto it = m.openFiles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == m.openFiles.end()) return FALSE;
  close(it->second);
  m.openFiles.erase(it);
  return TRUE;
}

// --- Test controls ---------------------------------------------------------------------------

namespace winstub {

void Reset() {
  M().ResetAll();
  ResetGdi();
}

void SetRegistryReadOnly(bool readOnly) { M().registryReadOnly = readOnly; }

bool KeyExists(HKEY root, const char* subKey) {
  return IsPredefinedKey(root) &&
         M().FindKey(reinterpret_cast<uintptr_t>(root), Machine::SplitAndFold(subKey));
}

size_t OpenKeyCount() { return M().openKeys.size(); }

void SetKeyProtected(HKEY root, const char* subKey) {
  RegKey* key = M().FindKey(reinterpret_cast<uintptr_t>(root), Machine::SplitAndFold(subKey));
  if (key) key->protectedKey = true;
}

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
void SetVersionFails(bool fails) { M().versionFails = fails; }
void SetTickCount(DWORD tick) { M().tick = tick; }
void SetKeyboardSubtype(int subtype) { M().keyboardSubtype = subtype; }
void SetInputThread(DWORD threadId) { M().inputThread = threadId; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return M().messageBoxes; }

std::string DriveRoot() { return M().driveRoot; }

// "." and ".." are resolved as Windows does; ".." never climbs above the drive.
std::string HostPath(const std::string& windowsPath) {
  if (!IsDrivePath(windowsPath) || M().driveRoot.empty()) return {};
  std::vector<std::string> parts;
  for (const std::string& part : SplitPath(windowsPath.substr(2), true)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  char drive = windowsPath[0];
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  std::string host = M().driveRoot + "/" + drive;
  for (const std::string& part : parts) host += "/" + part;
  return host;
}

std::string ReadFile(const std::string& windowsPath) {
  std::string host = HostPath(windowsPath);
  if (host.empty()) return {};
  std::ifstream in(host, std::ios::binary);
  if (!in) return {};
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool FileExists(const std::string& windowsPath) {
  std::string host = HostPath(windowsPath);
  struct stat info;
  return !host.empty() && stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

size_t OpenFileCount() { return M().openFiles.size(); }

}  // namespace winstub

// --- Setup program: module, folders, profile files, file system, windows ---------------------

namespace {

bool IsFolder(const std::string& host) {
  struct stat info;
  return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& host) {
  struct stat info;
  return stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Copies text as the platform's string getters do: the length without the terminator on
// success, the size needed with it when the buffer is short.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

BOOL Fail(DWORD error) {
  M().lastError = error;
  return FALSE;
}

// A change of the path that a test made fail.
bool ForcedError(const std::string& host) {
  auto it = M().pathErrors.find(host);
  if (it == M().pathErrors.end()) return false;
  M().lastError = it->second;
  return true;
}

DWORD AttributesOf(const std::string& host) {
  if (IsFolder(host)) return FILE_ATTRIBUTE_DIRECTORY;
  auto it = M().attributes.find(host);
  return it == M().attributes.end() ? FILE_ATTRIBUTE_ARCHIVE : it->second;
}

// --- Profile files: "[section]" lines and "key=value" lines, names without case.

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

struct Profile {
  std::vector<std::string> lines;  // without line ends
  bool endsWithLineEnd = true;

  static bool Load(const std::string& host, Profile& profile) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    std::string text = contents.str();
    profile.endsWithLineEnd = text.empty() || text.back() == '\n';
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      profile.lines.push_back(line);
    }
    return true;
  }

  // Rewrites the file in place, so that handles open on it see the new contents.
  void Save(const std::string& host) const {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < lines.size(); ++i) {
      out << lines[i];
      if (i + 1 < lines.size() || endsWithLineEnd) out << "\r\n";
    }
  }

  static bool IsSection(const std::string& line, std::string* name) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] != '[') return false;
    size_t close = trimmed.find(']');
    if (name) *name = Trim(trimmed.substr(1, close == std::string::npos ? close : close - 1));
    return true;
  }

  // The header line of a section and the end of its lines; false when it is absent.
  bool Section(const char* section, size_t& header, size_t& end) const {
    std::string wanted = FoldName(section), name;
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!IsSection(lines[i], &name)) continue;
      if (found) {
        end = i;
        return true;
      }
      if (FoldName(name.c_str()) == wanted) {
        found = true;
        header = i;
      }
    }
    end = lines.size();
    return found;
  }

  static bool SplitEntry(const std::string& line, std::string& key, std::string& value) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return true;
  }

  // The line index of a key in a section, or lines.size().
  size_t Find(const char* section, const char* key) const {
    size_t header, end;
    if (!Section(section, header, end)) return lines.size();
    std::string k, v;
    for (size_t i = header + 1; i < end; ++i) {
      if (SplitEntry(lines[i], k, v) && FoldName(k.c_str()) == FoldName(key)) return i;
    }
    return lines.size();
  }
};

}  // namespace

DWORD WINAPI GetLastError(void) { return M().lastError; }
void WINAPI SetLastError(DWORD error) { M().lastError = error; }

DWORD WINAPI GetModuleFileNameA(HMODULE, LPSTR path, DWORD size) {
  const std::string& own = M().modulePath;
  if (!path || size == 0) return 0;
  // As the platform does: a short buffer gets the path cut, terminated, and the size.
  size_t length = std::min<size_t>(own.size(), size - 1);
  std::memcpy(path, own.data(), length);
  path[length] = '\0';
  return length < own.size() ? size : static_cast<DWORD>(length);
}

DWORD WINAPI GetVersion(void) {
  const VersionRecord& v = M().version;
  DWORD version = v.major | (v.minor << 8);
  return v.ntFamily ? version | ((v.build & 0x7FFF) << 16) : version | 0x80000000u;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR path, UINT size) {
  return CopyOut(M().windowsFolder, path, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR path, UINT size) {
  return CopyOut(M().systemFolder, path, size);
}

// Quotes around a value are dropped when it begins and ends with the same one; a value is cut
// to the buffer size less one byte.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                      LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || size == 0) return 0;
  std::string value = defaultText ? defaultText : "";
  Profile profile;
  if (section && key && file && Profile::Load(winstub::HostPath(file), profile)) {
    size_t line = profile.Find(section, key);
    std::string k;
    if (line < profile.lines.size() && Profile::SplitEntry(profile.lines[line], k, value) &&
        value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
        value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
  }
  size_t length = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

// Every non-blank line of the section, each ending with a zero, and one zero more.
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || size < 2) return 0;
  std::string block;
  Profile profile;
  if (section && file && Profile::Load(winstub::HostPath(file), profile)) {
    size_t header, end;
    bool found = profile.Section(section, header, end);
    for (size_t i = header + 1; found && i < end; ++i) {
      std::string line = Trim(profile.lines[i]);
      if (!line.empty()) block += line + '\0';
    }
  }
  if (block.size() > size - 2) {
    std::memcpy(buffer, block.data(), size - 2);
    buffer[size - 2] = buffer[size - 1] = '\0';
    return size - 2;
  }
  std::memcpy(buffer, block.data(), block.size());
  buffer[block.size()] = buffer[block.size() + 1] = '\0';
  return static_cast<DWORD>(block.size());
}

// No key removes the section, no value the key; all three absent flushes the cache.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  Machine& m = M();
  if (!section && !key && !value) {
    ++m.profileFlushes;
    return TRUE;
  }
  std::string host = file ? winstub::HostPath(file) : std::string();
  if (!section || host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  Profile profile;
  if (!Profile::Load(host, profile) && (!key || !value)) return TRUE;
  size_t header = 0, end = 0;
  bool found = profile.Section(section, header, end);
  auto at = [&](size_t i) { return profile.lines.begin() + static_cast<long>(i); };
  if (!key) {
    if (found) profile.lines.erase(at(header), at(end));
  } else {
    size_t line = profile.Find(section, key);
    if (line < profile.lines.size()) {
      if (value) {
        profile.lines[line] = std::string(key) + "=" + value;
      } else {
        profile.lines.erase(at(line));
      }
    } else if (value) {
      if (!found) {
        profile.lines.push_back("[" + std::string(section) + "]");
        end = profile.lines.size();
      }
      profile.lines.insert(at(end), std::string(key) + "=" + value);
    }
  }
  if (!IsFolder(host.substr(0, host.rfind('/')))) return Fail(ERROR_PATH_NOT_FOUND);
  profile.Save(host);
  return TRUE;
}

namespace {

bool MatchesPattern(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  for (; *pattern; ++pattern, ++name) {
    if (*pattern == '*') {
      for (const char* rest = name;; ++rest) {
        if (MatchesPattern(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*name) return false;
    char p = *pattern, n = *name;
    if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 'a' + 'A');
    if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
    if (p != '?' && p != n) return false;
  }
  return !*name;
}

WIN32_FIND_DATAA FoundEntry(const std::string& host, const std::string& name) {
  WIN32_FIND_DATAA data = {};
  data.dwFileAttributes = AttributesOf(host);
  struct stat info;
  if (stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    data.nFileSizeLow = static_cast<DWORD>(info.st_size);
  }
  std::snprintf(data.cFileName, sizeof data.cFileName, "%s", name.c_str());
  return data;
}

}  // namespace

// A pattern with wildcards in its last part lists that folder in name order ("." and ".."
// first, below a drive root); any other pattern finds the one entry of that name.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  Machine& m = M();
  std::string host = pattern ? winstub::HostPath(pattern) : std::string();
  if (host.empty() || !data) return Fail(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
  size_t slash = host.rfind('/');
  std::string folder = host.substr(0, slash), last = host.substr(slash + 1);
  Machine::Find find{{}, 0};
  if (last.find_first_of("*?") == std::string::npos) {
    if (!IsFolder(host) && !IsFile(host)) {
      m.lastError = ErrorOfMissing(host);
      return INVALID_HANDLE_VALUE;
    }
    find.found.push_back(FoundEntry(host, last));
  } else {
    if (!IsFolder(folder)) return Fail(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (folder.size() > m.driveRoot.size() + 2) names.insert(names.begin(), {".", ".."});
    for (const std::string& name : names) {
      if (MatchesPattern(last.c_str(), name.c_str())) {
        find.found.push_back(FoundEntry(folder + "/" + name, name));
      }
    }
    if (find.found.empty()) return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  }
  *data = find.found[0];
  find.next = 1;
  uintptr_t handle = m.nextFindHandle;
  m.nextFindHandle += 4;
  m.finds[handle] = find;
  return reinterpret_cast<HANDLE>(handle);
}

BOOL WINAPI FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  auto it = M().finds.find(reinterpret_cast<uintptr_t>(handle));
  if (it == M().finds.end() || !data) return Fail(kErrorInvalidHandle);
  Machine::Find& find = it->second;
  if (find.next >= find.found.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = find.found[find.next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE handle) {
  return M().finds.erase(reinterpret_cast<uintptr_t>(handle)) ? TRUE : Fail(kErrorInvalidHandle);
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, void*) {
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (ForcedError(host)) return FALSE;
  if (IsFolder(host) || IsFile(host)) return Fail(ERROR_ALREADY_EXISTS);
  if (mkdir(host.c_str(), 0755) != 0) return Fail(ErrorOfMissing(host));
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (ForcedError(host)) return FALSE;
  if (!IsFolder(host)) return Fail(IsFile(host) ? 267 /* ERROR_DIRECTORY */ : ErrorOfMissing(host));
  if (rmdir(host.c_str()) != 0) return Fail(ERROR_DIR_NOT_EMPTY);
  return TRUE;
}

// The copy takes the source's attributes, as on the platform.
BOOL WINAPI CopyFileA(LPCSTR source, LPCSTR target, BOOL failIfExists) {
  Machine& m = M();
  std::string from = source ? winstub::HostPath(source) : std::string();
  std::string to = target ? winstub::HostPath(target) : std::string();
  if (from.empty() || to.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (ForcedError(to)) return FALSE;
  if (!IsFile(from)) return Fail(ErrorOfMissing(from));
  if (IsFolder(to)) return Fail(ERROR_ACCESS_DENIED);
  if (IsFile(to)) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (m.inUse.count(to)) return Fail(ERROR_SHARING_VIOLATION);
    if (AttributesOf(to) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
  }
  std::error_code error;
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                  error)) {
    return Fail(ErrorOfMissing(to));
  }
  m.attributes[to] = AttributesOf(from);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  Machine& m = M();
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (ForcedError(host)) return FALSE;
  if (IsFolder(host)) return Fail(ERROR_ACCESS_DENIED);
  if (!IsFile(host)) return Fail(ErrorOfMissing(host));
  if (m.inUse.count(host) || (AttributesOf(host) & FILE_ATTRIBUTE_READONLY)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  unlink(host.c_str());
  m.attributes.erase(host);
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND), INVALID_FILE_ATTRIBUTES;
  if (!IsFolder(host) && !IsFile(host)) {
    M().lastError = ErrorOfMissing(host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(host);
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (IsFolder(host)) return TRUE;
  if (!IsFile(host)) return Fail(ErrorOfMissing(host));
  attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
  M().attributes[host] = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD read, void*) {
  int fd = FileDescriptor(file);
  if (fd < 0 || !read) return Fail(kErrorInvalidHandle);
  ssize_t n = ::read(fd, data, size);
  if (n < 0) return Fail(ERROR_ACCESS_DENIED);
  *read = static_cast<DWORD>(n);
  return TRUE;
}

// Only the delayed deletion (no new name), and only on the NT family.
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  Machine& m = M();
  if (!m.version.ntFamily) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
  if (!existing || newName || !(flags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
    return Fail(kErrorInvalidParameter);
  }
  m.pendingDeletions.push_back(existing);
  return TRUE;
}

DWORD WINAPI GetShortPathNameA(LPCSTR path, LPSTR shortPath, DWORD size) {
  std::string host = path ? winstub::HostPath(path) : std::string();
  if (host.empty() || (!IsFile(host) && !IsFolder(host))) {
    M().lastError = host.empty() ? ERROR_PATH_NOT_FOUND : ErrorOfMissing(host);
    return 0;
  }
  std::string upper = path;
  for (size_t i = 0; i < upper.size(); ++i) {
    unsigned char c = upper[i];
    if (IsLeadByte(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      upper[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return CopyOut(upper, shortPath, size);
}

LSTATUS WINAPI RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD size) {
  Machine& m = M();
  OpenKey open;
  if (!m.Lookup(key, open)) return kErrorInvalidHandle;
  RegKey* node = m.FindKey(open.root, open.path);
  if (!node) return kErrorKeyDeleted;
  if (index >= node->subKeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = node->subKeys.begin();
  std::advance(it, index);
  if (!name || size <= it->first.size()) return ERROR_MORE_DATA;
  std::memcpy(name, it->first.c_str(), it->first.size() + 1);
  return ERROR_SUCCESS;
}

HWND WINAPI GetDlgItem(HWND dialog, int item) { return winstub::DialogItem(dialog, item); }

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  M().windowCalls.push_back({winstub::DialogItem(dialog, item), message, wParam, lParam, "", false});
  return 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int item, LPCSTR text) {
  M().windowCalls.push_back({winstub::DialogItem(dialog, item), 0x000C, 0, 0, text ? text : "",
                             false});
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  M().windowCalls.push_back({window, 0, static_cast<WPARAM>(command), 0, "", false});
  return TRUE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  M().windowCalls.push_back({window, message, wParam, lParam, "", true});
  return TRUE;
}

// The setup program's shell link calls (shelllink.cpp on the platform).
void BeginShellLinks() { ++M().shellLinkDepth; }
void EndShellLinks() { --M().shellLinkDepth; }

int SaveShellLink(const char* linkPath, const char* target, const char* arguments,
                  const char* description, const char* workingFolder) {
  Machine& m = M();
  if (m.shellLinkFails || m.shellLinkDepth <= 0) return 0;
  std::string host = winstub::HostPath(linkPath);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  if (host.empty() || !out) return 0;
  out << target;
  m.shellLinks.push_back({linkPath, target, arguments ? arguments : "", description,
                          workingFolder});
  return 1;
}

namespace winstub {

void SetModulePath(const std::string& path) { M().modulePath = path; }
void SetWindowsFolder(const std::string& path) { M().windowsFolder = path; }
void SetSystemFolder(const std::string& path) { M().systemFolder = path; }
void SetMessageBoxAnswers(std::vector<int> answers) {
  M().boxAnswers.assign(answers.begin(), answers.end());
}

void PutFile(const std::string& windowsPath, const std::string& contents) {
  std::string host = HostPath(windowsPath);
  std::error_code error;
  std::filesystem::create_directories(host.substr(0, host.rfind('/')), error);
  std::ofstream(host, std::ios::binary | std::ios::trunc) << contents;
  M().attributes.erase(host);
}

void MakeFolder(const std::string& windowsPath) {
  std::error_code error;
  std::filesystem::create_directories(HostPath(windowsPath), error);
}

bool FolderExists(const std::string& windowsPath) {
  std::string host = HostPath(windowsPath);
  return !host.empty() && IsFolder(host);
}

void SetFileInUse(const std::string& windowsPath, bool inUse) {
  if (inUse) {
    M().inUse[HostPath(windowsPath)] = true;
  } else {
    M().inUse.erase(HostPath(windowsPath));
  }
}

void SetPathError(const std::string& windowsPath, DWORD error) {
  if (error) {
    M().pathErrors[HostPath(windowsPath)] = error;
  } else {
    M().pathErrors.erase(HostPath(windowsPath));
  }
}

size_t OpenFindCount() { return M().finds.size(); }
const std::vector<std::string>& PendingDeletions() { return M().pendingDeletions; }
size_t ProfileFlushes() { return M().profileFlushes; }

HWND DialogItem(HWND dialog, int item) {
  return reinterpret_cast<HWND>((reinterpret_cast<uintptr_t>(dialog) << 16) +
                                static_cast<uintptr_t>(item));
}

const std::vector<WindowCall>& WindowCalls() { return M().windowCalls; }
const std::vector<ShellLink>& ShellLinks() { return M().shellLinks; }
int ShellLinkBatchDepth() { return M().shellLinkDepth; }
void SetShellLinkFails(bool fails) { M().shellLinkFails = fails; }

}  // namespace winstub
