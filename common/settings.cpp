#include "settings.h"

#include <cstring>

#include "mbcs.h"

const char SettingsKey[] = "SOFTWARE\\Velarion\\Numora1";

namespace {

// On 64-bit Windows a 32-bit program's HKLM\SOFTWARE is a view of its own. The 64-bit hook
// library works in that view too, so both sides share one set of settings; the 32-bit build
// asks for no view (systems before XP do not know the flag).
#ifdef _WIN64
constexpr REGSAM SettingsView = KEY_WOW64_32KEY;
#else
constexpr REGSAM SettingsView = 0;
#endif

// Opens an existing key for reading; a read never creates the key.
bool OpenForReading(const char* subKey, HKEY* key) {
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ | SettingsView, key) ==
         ERROR_SUCCESS;
}

// Opens the key for setting values, creating it when it does not exist yet. Only that right is
// asked for: it is all that setup grants the users who are not administrators.
bool OpenForWriting(const char* subKey, HKEY* key) {
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_SET_VALUE | SettingsView, key) ==
      ERROR_SUCCESS)
    return true;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_SET_VALUE | SettingsView, nullptr, key, nullptr) == ERROR_SUCCESS;
}

int WriteValue(const char* subKey, const char* name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key;
  if (!OpenForWriting(subKey, &key)) return 0;
  LSTATUS status = RegSetValueExA(key, name, 0, type, data, size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

// Whatever the stored type, up to 4 bytes land in the result as they are.
int RegReadDword(const char* subKey, const char* name, DWORD* result, DWORD defaultValue) {
  HKEY key;
  if (OpenForReading(subKey, &key)) {
    DWORD size = sizeof *result;
    LSTATUS status =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(result), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS) return 1;
  }
  *result = defaultValue;
  return 0;
}

// The stored bytes need not end in a terminator: a value that leaves no room for one
// counts as too long and yields the default.
int RegReadString(const char* subKey, const char* name, char* buffer, DWORD bufferSize,
                  const char* defaultText) {
  if (bufferSize == 0) return 0;
  HKEY key;
  if (OpenForReading(subKey, &key)) {
    DWORD size = bufferSize;
    LSTATUS status =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS) {
      if (size > 0 && buffer[size - 1] == '\0') return 1;
      if (size < bufferSize) {
        buffer[size] = '\0';
        return 1;
      }
    }
  }
  CopyBounded(buffer, bufferSize, defaultText);
  return 0;
}

int RegWriteDword(const char* subKey, const char* name, DWORD value) {
  return WriteValue(subKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

int RegWriteString(const char* subKey, const char* name, const char* text) {
  return WriteValue(subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(text),
                    static_cast<DWORD>(std::strlen(text) + 1));
}
