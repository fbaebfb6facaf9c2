// The global keyboard hook chain of 64-bit Windows, as SetWindowsHookEx documents it: processes
// of two kinds; a hook's library loads only into processes of its own kind; for a thread of the
// other kind the system sends the call to the thread that installed the hook, which runs it
// while it pumps messages. The newest hook is called first; CallNextHookEx calls the next one.
// Which process the next hook is judged from is not documented: both readings are modelled.
// Without routing (Wine), a hook whose library cannot load ends the chain there.
//
// Once a process is added, SetWindowsHookExA, UnhookWindowsHookEx and CallNextHookEx work on
// this chain, and the pump (winstub.h) calls its top hook from the input thread.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

namespace winstub {

enum class ProcessKind { Bits32, Bits64 };

// (A) the next hook is judged from the thread that runs the current one; (B) from the thread
// that took the key.
enum class NextHookReading { RunningThread, InputThread };

// A new process of that kind with one thread; returns that thread's id. Thread 1 (the test's
// own) belongs to no process of the model.
DWORD AddProcess(ProcessKind kind);
DWORD AddThread(DWORD sameProcessAs);
// A call sent to a thread that does not pump never runs (the platform may hold the other
// kind's input meanwhile): the model goes on without that hook.
void SetPumping(DWORD thread, bool pumps);
void SetNextHookReading(NextHookReading reading);
// Off: Wine, which runs every hook where the key was taken or ends the chain.
void SetRouting(bool routes);

// Runs code as that thread of its process (for example to install a hook from it).
void RunOnThread(DWORD thread, const std::function<void()>& code);
// Told the process (by the id of its first thread) whose library copy runs from now on, each
// time that changes, and 0 when the test's own code runs again; a test keeps each process's
// copy of a library's variables with it.
void SetProcessSwitch(std::function<void(DWORD process)> switched);

// Each hook call that ran, in order.
struct HookCall {
  HHOOK hook;
  DWORD installer;  // the thread that installed it
  DWORD ranOn;      // where it ran
  WPARAM wParam;
};
const std::vector<HookCall>& HookCalls();

}  // namespace winstub
