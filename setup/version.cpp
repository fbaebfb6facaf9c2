// Version resources: the fixed version that the replacement rule compares, and the strings
// that the list of installed programs shows.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mbcs.h"
#include "session.h"

namespace {

constexpr size_t VersionInfoLimit = 16384;  // a larger version block counts as none

// The file's version block, in storage that the next call reuses; nullptr when there is none.
const char* LoadVersionBlock(const char* path) {
  static char info[VersionInfoLimit];
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0 || size > sizeof info || !GetFileVersionInfoA(path, 0, size, info)) return nullptr;
  return info;
}

void WriteString(HKEY key, const char* name, const char* value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>(std::strlen(value) + 1));
}

}  // namespace

int ReadFileVersion(const char* path, unsigned long long* version) {
  const char* info = LoadVersionBlock(path);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!info || !VerQueryValueA(info, "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof *fixed) {
    return 0;
  }
  *version = (static_cast<unsigned long long>(fixed->dwFileVersionMS) << 32) |
             fixed->dwFileVersionLS;
  return 1;
}

int ReadVersionString(const char* path, const char* name, char* value, size_t size) {
  const char* info = LoadVersionBlock(path);
  WORD* translation = nullptr;
  UINT length = 0;
  if (!info ||
      !VerQueryValueA(info, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                      &length) ||
      !translation || length < 2 * sizeof(WORD)) {
    return 0;
  }
  char subBlock[64 + EntrySize];
  int written = std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\%s",
                              translation[0], translation[1], name);
  char* text = nullptr;
  if (written < 0 || static_cast<size_t>(written) >= sizeof subBlock ||
      !VerQueryValueA(info, subBlock, reinterpret_cast<void**>(&text), &length) || !text ||
      !length) {
    return 0;
  }
  CopyBounded(value, length < size ? length + 1 : size, text);  // the text may lack its terminator
  return value[0] != '\0';
}

void WriteProgramDetails(SetupSession& s, HKEY uninstallKey) {
  if (ResolveInstallEntry(s, 1) == EntryFate::Refused) return;
  unsigned long long version;
  if (ReadFileVersion(s.EntryTarget, &version)) {
    char text[64];
    unsigned parts[] = {static_cast<unsigned>(version >> 48),
                        static_cast<unsigned>(version >> 32 & 0xFFFF),
                        static_cast<unsigned>(version >> 16 & 0xFFFF),
                        static_cast<unsigned>(version & 0xFFFF)};
    // "1.1" for 1.1.0.0: the lower parts only when they say something.
    if (parts[2] || parts[3]) {
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    } else {
      std::snprintf(text, sizeof text, "%u.%u", parts[0], parts[1]);
    }
    WriteString(uninstallKey, "DisplayVersion", text);
  }
  char publisher[256];
  if (ReadVersionString(s.EntryTarget, "CompanyName", publisher, sizeof publisher)) {
    WriteString(uninstallKey, "Publisher", publisher);
  }
}
