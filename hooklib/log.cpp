// Mapped into every process that takes keyboard input: plain code only, no C++ runtime.
#include "log.h"

#include "library.h"
#include "mbcs.h"
#include "settings.h"

namespace {

const char kLogName[] = "\\Numora.log";
const char kInstallDefault[] = "C:\\";
constexpr DWORD kInstallSize = 260;

const char kDashes[] =
    "----------------------------------------------------------------------------";
static_assert(sizeof kDashes == 76 + 1, "76 hyphen-minus characters");

// The field block of the event header: each label is followed by a value in upper-case
// hexadecimal, zero-filled to the width.
struct HeaderField {
  const char* label;
  int digits;
};
const HeaderField kHeaderFields[] = {
    {" WPARAM:", 8},   {"\n LPARAM:", 8}, {"\n 回数:", 4},     {"\n CODE:", 2},
    {"\n 拡張キー:", 1}, {"\n 予約:", 2},   {"\n ALT:", 1},      {"\n 前回キー:", 1},
    {"\n 現在ｷｰ:", 1},
};
constexpr int kHeaderFieldCount = sizeof kHeaderFields / sizeof kHeaderFields[0];

size_t Length(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

// Writes the digits of value in the base, most significant first, at least minDigits of
// them; returns their count (at most 32).
size_t FormatNumber(char* out, DWORD value, DWORD base, size_t minDigits) {
  static const char kDigits[] = "0123456789ABCDEF";
  char reversed[32];
  size_t count = 0;
  do {
    reversed[count++] = kDigits[value % base];
    value /= base;
  } while (value != 0);
  while (count < minDigits) reversed[count++] = '0';
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// A byte of lParam taken as a signed byte and widened, as the field block shows it.
DWORD WidenedByte(DWORD bits, int shift) {
  return static_cast<DWORD>(static_cast<LONG>(static_cast<signed char>((bits >> shift) & 0xFF)));
}

// True when the text is the folder of this library's own file, spelt as the loader gives it
// (the resident program writes "install" from the same loader's path).
bool IsLibraryFolder(const char* folder) {
  char own[kInstallSize];
  DWORD length = GetModuleFileNameA(LibraryModule(), own, sizeof own);
  if (length == 0 || length >= sizeof own) return false;
  const char* separator = FindLastBackslash(own);
  if (!separator) return false;
  size_t folderLength = static_cast<size_t>(separator - own);
  for (size_t i = 0; i < folderLength; ++i)
    if (folder[i] != own[i]) return false;
  return folder[folderLength] == '\0';
}

HANDLE OpenForAppending(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The log of a user who may not write the install folder: "Numora.log" in that user's own
// temporary folder.
HANDLE OpenUsersOwnLog() {
  char path[kInstallSize];
  DWORD length = GetTempPathA(sizeof path, path);
  if (length == 0 || length + sizeof kLogName - 1 > sizeof path) return INVALID_HANDLE_VALUE;
  CopyBounded(path + length, sizeof path - length, kLogName + 1);  // the folder ends in "\"
  return OpenForAppending(path);
}

}  // namespace

// Every user may write the settings key: "install" names the log's folder only when it is this
// library's own folder, so that no one can point other users' programs at a file elsewhere.
bool BuildLogPath(char* path, size_t size) {
  char install[kInstallSize];
  RegReadString(SettingsKey, InstallValue, install, sizeof install, kInstallDefault);
  if (!IsLibraryFolder(install)) CopyBounded(install, sizeof install, kInstallDefault);
  if (Length(install) + sizeof kLogName > size) return false;
  size_t length = CopyBounded(path, size, install);
  CopyBounded(path + length, size - length, kLogName);
  return true;
}

void LogStream::Open() {
  if (IsOpen() || logEnabled_ == 0) return;
  char path[kInstallSize];
  if (BuildLogPath(path, sizeof path)) file_ = OpenForAppending(path);
  if (!IsOpen()) file_ = OpenUsersOwnLog();
  used_ = 0;
}

void LogStream::Close() {
  if (!IsOpen()) return;
  Flush();
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

// Text mode: a line feed goes out as CR LF. A full buffer is written out and refilled.
void LogStream::Append(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      if (used_ + 2 > sizeof line_) Flush();
      line_[used_++] = '\r';
      line_[used_++] = '\n';
    } else {
      if (used_ == sizeof line_) Flush();
      line_[used_++] = bytes[i];
    }
  }
}

// Every process appends to the same file. An append is not one step everywhere (Wine finds the
// end, then writes), so each writer takes a lock on one byte far beyond any log's end, then
// writes at the end. A writer that waits too long writes without the lock: the hook must not
// hold up the keyboard for a diagnostic line.
void LogStream::Flush() {
  if (used_ != 0 && IsOpen()) {
    constexpr DWORD kLockOffset = 0xFFFFFFF0;
    constexpr int kLockTries = 200;
    bool locked = false;
    for (int tries = 0; !(locked = LockFile(file_, kLockOffset, 0, 1, 0)) && tries < kLockTries;
         ++tries)
      Sleep(1);
    SetFilePointer(file_, 0, nullptr, FILE_END);
    DWORD written;
    WriteFile(file_, line_, static_cast<DWORD>(used_), &written, nullptr);
    if (locked) UnlockFile(file_, kLockOffset, 0, 1, 0);
  }
  used_ = 0;
}

LogStream& LogStream::Text(const char* text) {
  if (Enabled()) Append(text, Length(text));
  return *this;
}

LogStream& LogStream::Signed(LONG value) {
  if (Enabled()) {
    char digits[12];
    size_t count = 0;
    DWORD magnitude = static_cast<DWORD>(value);
    if (value < 0) {
      digits[count++] = '-';
      magnitude = 0u - magnitude;
    }
    count += FormatNumber(digits + count, magnitude, 10, 1);
    Append(digits, count);
  }
  return *this;
}

LogStream& LogStream::Unsigned(DWORD value) {
  if (Enabled()) {
    char digits[10];
    Append(digits, FormatNumber(digits, value, 10, 1));
  }
  return *this;
}

LogStream& LogStream::Char(DWORD value) {
  if (Enabled()) {
    char byte = static_cast<char>(value & 0xFF);
    Append(&byte, 1);
  }
  return *this;
}

LogStream& LogStream::EndLine() {
  if (Enabled()) {
    Append("\n", 1);
    Flush();
  }
  return *this;
}

void LogStream::Dashes() { Line(kDashes); }

void LogStream::AlwaysLine(const char* text) {
  if (!IsOpen()) return;
  Append(text, Length(text));
  Append("\n", 1);
  Flush();
}

void LogStream::EventHeader(int code, WPARAM wParam, LPARAM lParam) {
  if (!Enabled()) return;
  // The lParam of the 32-bit system: a release shows as a negative number.
  DWORD bits = static_cast<DWORD>(lParam);
  Dashes();
  Text("RecodeCheck(").Signed(code).Text(",").Unsigned(static_cast<DWORD>(wParam)).Text(",");
  Signed(static_cast<LONG>(bits)).Text(")").EndLine();
  Line("キーボード入力情報を受け取る");

  const DWORD values[kHeaderFieldCount] = {
      static_cast<DWORD>(wParam),
      bits,
      WidenedByte(bits, 0),   // low byte of the repeat count
      WidenedByte(bits, 16),  // scan code
      (bits >> 24) & 1,       // extended key
      (bits >> 25) & 0xF,     // reserved
      (bits >> 29) & 1,       // context code (Alt)
      (bits >> 30) & 1,       // previous key state
      (bits >> 31) & 1,       // transition state
  };
  for (int i = 0; i < kHeaderFieldCount; ++i) {
    char digits[8];
    Text(kHeaderFields[i].label);
    Append(digits, FormatNumber(digits, values[i], 16, kHeaderFields[i].digits));
  }
  EndLine();
}
