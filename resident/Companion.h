// The 64-bit companion Numora64.exe. On 64-bit Windows this 32-bit program's hook does not reach
// 64-bit processes: the companion installs Numora64.DLL's hook there, in step with this one.
#pragma once
#include <windows.h>

class Companion {
 public:
  Companion() = default;
  ~Companion() { Stop(); }
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  // Starts the companion from this program's folder when this program runs on 64-bit Windows;
  // on a 32-bit system nothing is started.
  void Start();
  // Has the companion replace its hook by the selector's procedure. Posts only: never waits.
  void Follow(int selector);
  // Ends the companion, which removes its hook first; one that does not end within a few
  // seconds is ended by force (the system then removes its hook). Safe to call again.
  void Stop();

 private:
  HANDLE process_ = nullptr;
  DWORD threadId_ = 0;
};
