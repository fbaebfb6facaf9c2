// Exports of Numora.DLL. The resident program binds SetHookProc by ordinal 4.
#pragma once
#include <windows.h>

#include "hookstate.h"

enum HookSelector { SelectAlphabet = 1, SelectPhoneKana = 2, SelectNumeric = 3, SelectUnhook = 9 };

extern "C" {
LRESULT CALLBACK KeyboardProcEn(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK KeyboardProcJp(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK KeyboardProcNum(int code, WPARAM wParam, LPARAM lParam);
int WINAPI SetHookProc(int selector);
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
}

// The library's own per-process state (tests reach it natively).
HookState& LibraryState();
// The library's own module, as its entry point received it.
HMODULE LibraryModule();
