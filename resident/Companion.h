// The 64-bit companion Numora64.exe. Where the system runs a global hook only in processes of
// its own kind and never calls it on the installing thread for the others (Wine on a 64-bit
// system), this 32-bit program's hook does not reach 64-bit processes: there the companion
// installs Numora64.DLL's hook, in step with this one. Everywhere else nothing is started.
//
// The companion's process and thread handles are kept while it runs, so that its thread id can
// never name a thread of another program; once it has ended it is forgotten. Every method takes
// the object's own lock: the mode follower and the window thread both call it.
#pragma once
#include <windows.h>

class Companion {
 public:
  Companion();
  ~Companion();
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  // Starts the companion from this program's folder where it is needed. Returns at once: the
  // companion installs the current mode's hook by itself once it is ready.
  void Start();
  // Has the running companion replace its hook by the selector's procedure. Posts only.
  void Follow(int selector);
  // Called often (on each pass of the mode follower): a companion that has ended is started
  // again, a few times in a row at most; then the user is told once that it cannot run.
  void KeepRunning();
  // Ends the companion, which removes its hook first; one that does not end within a few
  // seconds is ended by force (the system then removes its hook). Nothing is started again.
  // Safe to call again.
  void Stop();

 private:
  void Launch();
  bool Running() const;
  void Forget();

  CRITICAL_SECTION lock_;
  bool wanted_ = false;  // from Start to Stop, where the system needs the companion
  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  DWORD startedAt_ = 0;  // tick of the last start
  int restartsLeft_;
  bool told_ = false;
};
