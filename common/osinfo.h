// NumLock control and Windows family detection, shared by the hook library and the resident
// program.
#pragma once
#include <windows.h>

// The two programs name an NT 5.0 system differently.
enum class OsNaming { HookLibrary, ResidentProgram };

constexpr int OsNameSize = 39;  // the longest name with its terminator

// Synthesizes a NumLock press and release unless the whole key state already matches `on`.
int SetNumLock(int on);
int GetOsName(char* buffer, OsNaming naming);  // buffer of at least OsNameSize bytes
int IsNtFamily(const char* name);
