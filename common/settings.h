// The settings store: one registry key under HKEY_LOCAL_MACHINE, opened, used once and closed
// by every call. Each helper returns 1 on success, 0 on failure (reads then yield the default).
#pragma once
#include <windows.h>

extern const char SettingsKey[];  // "SOFTWARE\Velarion\Numora1"

// The values of the settings key.
constexpr char InputValue[] = "input";      // DWORD: the current InputMode
constexpr char InstallValue[] = "install";  // string: the program's folder, which holds the log
constexpr char LogValue[] = "log";          // DWORD: nonzero writes the diagnostic log
constexpr char StateValue[] = "state";      // DWORD: the letter mode installed last (InputMode)

// The input modes, as "input" and "state" hold them.
enum InputMode : DWORD { NumericInput = 0, PhoneKanaInput = 1, AlphabetInput = 2 };

int RegReadDword(const char* subKey, const char* name, DWORD* result, DWORD defaultValue);
int RegReadString(const char* subKey, const char* name, char* buffer, DWORD bufferSize,
                  const char* defaultText);
int RegWriteDword(const char* subKey, const char* name, DWORD value);
int RegWriteString(const char* subKey, const char* name, const char* text);
