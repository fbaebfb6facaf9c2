// What Numora.exe and its 64-bit companion Numora64.exe agree on. The resident program starts
// the companion with an inheritable handle of its own process, in decimal, as the command
// line. Once ready, the companion installs the hook of the mode that the settings hold, then
// follows what is posted to its thread; it ends when that handle is signalled or when WM_QUIT is
// posted to its thread, removing its hook first.
#pragma once
#include <windows.h>

constexpr char CompanionProgram[] = "Numora64.exe";
constexpr char CompanionLibrary[] = "Numora64.DLL";
// Held by the running companion: never two at once.
constexpr char CompanionMutex[] = "NUMORA1_64";
// Posted to the companion's thread: remove the hook, then install wParam's HookSelector.
constexpr UINT WM_COMPANION_HOOK = WM_APP + 1;
// SetHookProc's ordinal in both hook libraries.
constexpr WORD SetHookProcOrdinal = 4;
