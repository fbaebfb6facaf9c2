// The hook library's per-process record. Every engine function works on an explicit HookState;
// the exported hook procedures bind the library's one static instance.
#pragma once
#include <windows.h>

struct HookState {
  DWORD LogEnabled = 0;         // last value read of "log"
  LONG PendingPosition = -1;    // alphabet: pending plus; kana: position typed last (or NotKeypad)
  DWORD PendingTick = 0;        // tick when a position went pending; logged only
  LONG AlphaHeldPosition = -1;  // alphabet: position whose key-up is awaited
  DWORD NtFamily = 0;
  HHOOK HookHandle = nullptr;   // set only in the resident program's copy
  // Kana multi-tap mode
  LONG TapIndex = -1;
  LONG SmallState = 0;
  LONG VoicedState = 0;
  LONG KanaModified = 0;
  LONG KanaHeldPosition = -1;
};
