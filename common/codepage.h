// Every text of the programs is in the Japanese ANSI code page (932). Elsewhere they show as
// unreadable characters: the user is told, in plain ASCII English that every code page shows,
// what to change.
#pragma once
#include <windows.h>

constexpr UINT JapaneseCodePage = 932;

// Shows the notice, owned by owner, when the system's ANSI code page is not 932; 1 when shown.
int TellAboutCodePage(HWND owner);

// The same, only once per user: the code page told about is kept under the user's own key, so
// a later start says nothing until the code page changes again.
int TellAboutCodePageOnce(HWND owner);
