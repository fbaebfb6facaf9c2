// Native stand-in: the hook chain of 64-bit Windows (winstub_hookchain.h).
#include "winstub_hookchain.h"

#include <map>

#include "winstub_machine.h"

using namespace winstub_machine;
using winstub::NextHookReading;
using winstub::ProcessKind;

namespace {

struct ChainHook {
  HHOOK handle;
  HOOKPROC proc;
  DWORD installer;
  ProcessKind kind;
};

// One hook call in progress: where it stands in the chain and on which thread it runs.
struct Frame {
  size_t index;
  DWORD inputThread;
  DWORD runningThread;
};

struct ThreadRecord {
  DWORD process;  // the id of the process's first thread
  ProcessKind kind;
  bool pumps;
};

struct Chain {
  std::map<DWORD, ThreadRecord> threads;
  DWORD nextThread = 100;
  bool routes = true;
  NextHookReading reading = NextHookReading::RunningThread;
  std::vector<ChainHook> hooks;  // the newest first
  std::vector<Frame> frames;
  std::function<void(DWORD)> switched;
  DWORD runningProcess = 0;
  std::vector<winstub::HookCall> calls;
};

Chain& C() {
  static Chain chain;
  return chain;
}

DWORD ProcessOf(DWORD thread) {
  auto it = C().threads.find(thread);
  return it == C().threads.end() ? 0 : it->second.process;
}

void SwitchProcess(DWORD process) {
  Chain& c = C();
  if (process == c.runningProcess) return;
  c.runningProcess = process;
  if (c.switched) c.switched(process);
}

// Runs code as `thread` of its process, then returns to the thread and process that ran.
template <typename Code>
auto RunOnThreadOf(DWORD thread, Code code) {
  const DWORD threadBefore = M().currentThread;
  const DWORD processBefore = C().runningProcess;
  M().currentThread = thread;
  SwitchProcess(ProcessOf(thread));
  auto result = code();
  M().currentThread = threadBefore;
  SwitchProcess(processBefore);
  return result;
}

// Calls the hooks from `index` on for a key that `inputThread` took, the call being made from
// `callingThread`: the first hook that can run is run, and its answer is the answer.
LRESULT CallFrom(size_t index, DWORD inputThread, DWORD callingThread, int code, WPARAM wParam,
                 LPARAM lParam) {
  Chain& c = C();
  for (; index < c.hooks.size(); ++index) {
    const ChainHook hook = c.hooks[index];  // a copy: the hook may be removed while it runs
    DWORD runOn = callingThread;
    if (c.threads.at(callingThread).kind != hook.kind) {
      if (!c.routes) return 0;  // its library cannot load here: the chain ends
      if (!c.threads.at(hook.installer).pumps) continue;
      runOn = hook.installer;
    }
    c.calls.push_back({hook.handle, hook.installer, runOn, wParam});
    c.frames.push_back({index, inputThread, runOn});
    const LRESULT result = RunOnThreadOf(runOn, [&] { return hook.proc(code, wParam, lParam); });
    c.frames.pop_back();
    return result;
  }
  return 0;  // past the last hook the key goes on
}

}  // namespace

namespace winstub_machine {

bool HookChainActive() { return !C().threads.empty(); }

HHOOK InstallInChain(HOOKPROC proc) {
  Chain& c = C();
  Machine& m = M();
  const HHOOK handle = reinterpret_cast<HHOOK>(m.nextHookHandle);
  m.nextHookHandle += 4;
  c.hooks.insert(c.hooks.begin(),
                 {handle, proc, m.currentThread, c.threads.at(m.currentThread).kind});
  // The pump calls this on the input thread, outside every process's code.
  m.hook = [](int code, WPARAM wParam, LPARAM lParam) {
    const DWORD input = M().currentThread;
    return CallFrom(0, input, input, code, wParam, lParam);
  };
  return handle;
}

BOOL RemoveFromChain(HHOOK hook) {
  std::vector<ChainHook>& hooks = C().hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->handle != hook) continue;
    hooks.erase(it);
    if (hooks.empty()) M().hook = nullptr;
    return TRUE;
  }
  return FALSE;
}

LRESULT CallNextInChain(int code, WPARAM wParam, LPARAM lParam) {
  Chain& c = C();
  if (c.frames.empty()) return 0;
  const Frame frame = c.frames.back();
  const DWORD judgedFrom =
      c.reading == NextHookReading::RunningThread ? frame.runningThread : frame.inputThread;
  return CallFrom(frame.index + 1, frame.inputThread, judgedFrom, code, wParam, lParam);
}

void ResetHookChain() { C() = Chain(); }

}  // namespace winstub_machine

namespace winstub {

DWORD AddProcess(ProcessKind kind) {
  Chain& c = C();
  const DWORD thread = c.nextThread++;
  c.threads[thread] = {thread, kind, true};
  return thread;
}

DWORD AddThread(DWORD sameProcessAs) {
  Chain& c = C();
  const DWORD thread = c.nextThread++;
  c.threads[thread] = c.threads.at(sameProcessAs);
  c.threads[thread].pumps = true;
  return thread;
}

void SetPumping(DWORD thread, bool pumps) { C().threads.at(thread).pumps = pumps; }

void SetNextHookReading(NextHookReading reading) { C().reading = reading; }

void SetRouting(bool routes) { C().routes = routes; }

void RunOnThread(DWORD thread, const std::function<void()>& code) {
  RunOnThreadOf(thread, [&] {
    code();
    return 0;
  });
}

void SetProcessSwitch(std::function<void(DWORD process)> switched) {
  C().switched = std::move(switched);
}

const std::vector<HookCall>& HookCalls() { return C().calls; }

}  // namespace winstub
