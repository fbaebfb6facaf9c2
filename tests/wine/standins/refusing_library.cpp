// Numora.DLL as it behaves on a PC-9800 keyboard, which Wine cannot report: its entry point
// shows the refusal and fails the load.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  MessageBoxA(nullptr, "このアプリケーションはPC9800シリーズでは利用できません。", "実行エラー",
              MB_OK | MB_ICONWARNING);
  return FALSE;
}
