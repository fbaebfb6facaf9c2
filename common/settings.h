// The settings store: one registry key under HKEY_LOCAL_MACHINE, opened, used once and closed
// by every call. Each helper returns 1 on success, 0 on failure (reads then yield the default).
#pragma once
#include <windows.h>

extern const char SettingsKey[];  // "SOFTWARE\Velarion\Numora1"

int RegReadDword(const char* subKey, const char* name, DWORD* result, DWORD defaultValue);
int RegReadString(const char* subKey, const char* name, char* buffer, DWORD bufferSize,
                  const char* defaultText);
int RegWriteDword(const char* subKey, const char* name, DWORD value);
int RegWriteString(const char* subKey, const char* name, const char* text);
