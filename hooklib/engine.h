// The keypad engine: recognition, mode shortcuts and the three hook procedures, each over an
// explicit HookState. library.cpp binds them to the library's static instance for export.
#pragma once
#include <windows.h>

#include "hookstate.h"

class LogStream;

int RecodeCheck(HookState& state, int code, WPARAM wParam, LPARAM lParam);

int ToggleLetterMode();
int ToggleNumericMode();
int IsCtrlDown();
// Refreshes NtFamily from the running system and logs the family on `log`.
void RefreshNtFamily(HookState& state, LogStream& log);

LRESULT KeyboardProcEn(HookState& state, int code, WPARAM wParam, LPARAM lParam);
LRESULT KeyboardProcJp(HookState& state, int code, WPARAM wParam, LPARAM lParam);
LRESULT KeyboardProcNum(HookState& state, int code, WPARAM wParam, LPARAM lParam);
