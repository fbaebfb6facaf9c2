// Which way setup starts the installed program at Finish: through the desktop's shell only when
// its token is the elevated half of a split one, else itself.
#include <gtest/gtest.h>
#include <winstub.h>
#include <winstub_processes.h>

#include <string>
#include <vector>

#include "session.h"

namespace {

// The desktop's shell, as setup asks it: the programs it was asked to start.
struct ShellStarts {
  std::vector<std::string> programs;
  bool starts = true;
};
ShellStarts shell;

const char Program[] = "C:\\Program Files\\Numora\\Numora.exe";
const char Folder[] = "C:\\Program Files\\Numora";

struct RouteCase {
  const char* name;
  winstub::Windows windows;
  bool wine;
  winstub::Account account;
  bool byShell;
};

const RouteCase RouteCases[] = {
    {"UacAdministrator", winstub::Windows::Win10, false, {"Ann", true, true, false, true}, true},
    {"UacOffAdministrator", winstub::Windows::Win10, false, {"Ann", true, true, false, false},
     false},
    {"StandardUser", winstub::Windows::Win10, false, {"Ann", false, false, false, false}, false},
    {"Wine", winstub::Windows::Win10, true, {"Ann", true, true, false, true}, false},
    {"WindowsXp", winstub::Windows::WinXp, false, {"Ann", true, true, false, true}, false},
    {"Windows98", winstub::Windows::Win98, false, {"Ann", true, true, false, true}, false},
};

class FirstStartTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  void SetUp() override {
    winstub::Reset();
    shell = ShellStarts();
    winstub::SetWindows(GetParam().windows);
    winstub::SetWine(GetParam().wine);
    winstub::RunAs(GetParam().account);
  }
  void TearDown() override { EXPECT_EQ(0u, winstub::OpenProcessHandleCount()); }
};

TEST_P(FirstStartTest, ShellOnlyForTheElevatedHalfOfASplitToken) {
  const bool byShell = GetParam().byShell;
  EXPECT_EQ(byShell ? FirstStart::ByShell : FirstStart::Directly,
            StartFirstProgram(Program, Folder));
  EXPECT_EQ(byShell ? std::vector<std::string>{Program} : std::vector<std::string>{},
            shell.programs);
  ASSERT_EQ(byShell ? 0u : 1u, winstub::StartedProcesses().size());
  if (!byShell) {
    EXPECT_EQ(std::string("\"") + Program + "\"", winstub::StartedProcesses()[0].commandLine);
  }
}

// Where the shell cannot be reached, setup starts the program itself after all.
TEST_P(FirstStartTest, DirectlyWhenTheShellFails) {
  shell.starts = false;
  EXPECT_EQ(FirstStart::Directly, StartFirstProgram(Program, Folder));
  ASSERT_EQ(1u, winstub::StartedProcesses().size());
  winstub::SetProcessStartFails(true);
  EXPECT_EQ(FirstStart::Failed, StartFirstProgram(Program, Folder));
}

INSTANTIATE_TEST_SUITE_P(Tokens, FirstStartTest, ::testing::ValuesIn(RouteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int StartAsShellUser(const char* program, const char*) {
  shell.programs.push_back(program);
  return shell.starts ? 1 : 0;
}
