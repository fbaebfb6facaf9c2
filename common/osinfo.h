// NumLock control and Windows family detection, shared by the hook library and the resident
// program.
#pragma once
#include <windows.h>

// The two programs name an NT 5.0 system differently.
enum class OsNaming { HookLibrary, ResidentProgram };

constexpr int OsNameSize = 39;  // the longest name with its terminator

// Synthesizes a NumLock press and release unless the whole key state already matches `on`. Under
// Wine NumLock is left to X: Wine sets its own back to X's at the next key from X, and that change
// reaches the hooks as a press of the NumLock key, so the keypad is taken in whichever state it
// arrives.
int SetNumLock(int on);
int IsWine();  // 1 when the platform is Wine, whose ntdll exports wine_get_version
int GetOsName(char* buffer, OsNaming naming);  // buffer of at least OsNameSize bytes
int IsNtFamily(const char* name);
