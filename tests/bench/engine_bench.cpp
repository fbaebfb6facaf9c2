// The engine's own cost per keypad event on the stand-in: a press and release of keypad 8
// through each hook procedure, including the keys it synthesizes coming back through the hook.
// The stand-in's registry is in memory, so this is the engine without the platform's cost.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine.h"
#include "hookstate.h"
#include "settings.h"
#include "winstub.h"

namespace {

using Procedure = LRESULT (*)(HookState&, int, WPARAM, LPARAM);

void KeypadEvent(benchmark::State& run, Procedure procedure, bool logging) {
  winstub::Reset();
  winstub::SetToggled(VK_NUMLOCK, true);
  RegWriteString(SettingsKey, InstallValue, "C:\\Numora");
  std::filesystem::create_directories(winstub::HostPath("C:\\Numora"));
  winstub::SetModulePath("C:\\Numora\\Numora.DLL");  // the log's folder is the library's own
  RegWriteDword(SettingsKey, LogValue, logging ? 1 : 0);
  HookState state;
  winstub::SetHook([&](int code, WPARAM w, LPARAM l) { return procedure(state, code, w, l); });
  for (auto _ : run) {
    winstub::Press(VK_NUMPAD8);
    winstub::Release(VK_NUMPAD8);
    winstub::ClearRecords();
  }
  run.SetItemsProcessed(run.iterations());
  if (logging && !winstub::FileExists("C:\\Numora\\Numora.log"))
    run.SkipWithError("the log was not written");
  winstub::Reset();
}

void BM_Alphabet(benchmark::State& run) { KeypadEvent(run, KeyboardProcEn, run.range(0)); }
void BM_PhoneKana(benchmark::State& run) { KeypadEvent(run, KeyboardProcJp, run.range(0)); }
void BM_Numeric(benchmark::State& run) { KeypadEvent(run, KeyboardProcNum, run.range(0)); }

// Argument: 0 log off, 1 log on.
BENCHMARK(BM_Alphabet)->Arg(0)->Arg(1);
BENCHMARK(BM_PhoneKana)->Arg(0)->Arg(1);
BENCHMARK(BM_Numeric)->Arg(0)->Arg(1);

}  // namespace
