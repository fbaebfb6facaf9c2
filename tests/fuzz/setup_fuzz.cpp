// Random setup scripts, command lines, program paths, platform folders and earlier installations
// through the start of setup.exe and its entry rules. Checks after every entry that a destination
// stays below its base folder and fits its field, and that refused entries have none.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mbcs.h"
#include "session.h"
#include "winstub.h"

namespace {

const char* const WindowsFolders[] = {"C:\\WINDOWS", "D:\\WINNT", "\\\\server\\windows", "\\WINDOWS",
                                      "C:", "", "C:\\\x95\x5C"};
const char* const SystemFolders[] = {"C:\\WINDOWS\\SYSTEM", "C:\\WINNT\\system32", "", "SYSTEM"};
const char* const ModulePaths[] = {"C:\\setup\\SETUP.EXE", "setup.exe", "C:\\\x95\x5C\\setup.exe",
                                   "C:\\a,w!b\\s.exe", "C:\\"};
// Pieces that the rules look for: separators, markers, double-byte characters whose trail
// byte is a backslash or a comma, quotes, blanks, dots and drive letters.
const char* const Pieces[] = {"\\", ",", "!", "w", "W", "s", "\x95\x5C", "\x81\x2C", "\x81", "\"",
                              " ", ".", "..", ":", "C:", "/", "=", "[", "]", "\r\n", "a", "x "};
const char* const Keys[] = {"Title", "Folder", "Open", "1", "2", "3", "4", "0", "-1", "01"};
const char* const Sections[] = {"Install", "Group", "Reg", "install", "Other"};

// A text of random pieces and bytes, often near a field's size.
std::string Text(FuzzedDataProvider& input) {
  static const size_t Sizes[] = {0, 1, 2, 3, 98, 99, 100, 101, 258, 259, 260, 261, 400};
  size_t wanted = input.ConsumeBool() ? input.PickValueInArray(Sizes)
                                      : input.ConsumeIntegralInRange<size_t>(0, 40);
  std::string text;
  while (text.size() < wanted && input.remaining_bytes() > 0) {
    if (input.ConsumeBool()) {
      text += input.PickValueInArray(Pieces);
    } else {
      char c = input.ConsumeIntegral<char>();
      text += c ? c : 'z';
    }
  }
  return text.substr(0, wanted);
}

std::string Script(FuzzedDataProvider& input) {
  std::string script;
  int lines = input.ConsumeIntegralInRange<int>(0, 24);
  for (int i = 0; i < lines && input.remaining_bytes() > 0; ++i) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        script += std::string("[") + input.PickValueInArray(Sections) + "]\r\n";
        break;
      case 1:
      case 2:
        script += std::string(input.PickValueInArray(Keys)) + "=" + Text(input) + "\r\n";
        break;
      case 3:
        script += Text(input) + "\r\n";
        break;
    }
  }
  return script;
}

bool Fits(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void Check(bool ok) {
  if (!ok) std::abort();
}

// The base folder of a destination and the plain path below it.
void CheckEntry(const SetupSession& s, EntryFate fate) {
  Check(Fits(s.EntryName, sizeof s.EntryName) && Fits(s.EntryTarget, sizeof s.EntryTarget));
  if (fate == EntryFate::Refused) {
    Check(s.EntryTarget[0] == '\0');
    return;
  }
  size_t length = std::strlen(s.EntryTarget);
  Check(s.EntryBaseEnd > 0 && s.EntryBaseEnd < length);
  std::string base(s.EntryTarget, s.EntryBaseEnd);
  Check(base == s.InstallFolder || base == std::string(s.WindowsFolder) + "\\" ||
        base == std::string(s.SystemFolder) + "\\");
  Check(fate == EntryFate::Removed || base == std::string(s.SystemFolder) + "\\");
  Check(IsPlainRelativePath(s.EntryTarget + s.EntryBaseEnd));
}

}  // namespace

// Every input starts a fresh simulated machine, whose drive folder is made and removed each
// time: in memory, unless TMPDIR says otherwise.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TMPDIR", "/dev/shm", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  winstub::Reset();
  winstub::SetWindowsFolder(input.ConsumeBool() ? input.PickValueInArray(WindowsFolders)
                                                : Text(input));
  winstub::SetSystemFolder(input.PickValueInArray(SystemFolders));
  std::string modulePath = input.ConsumeBool() ? input.PickValueInArray(ModulePaths)
                                               : "C:\\" + Text(input);
  winstub::SetModulePath(modulePath);
  std::string commandLine = Text(input);
  if (input.ConsumeBool()) {
    commandLine = std::string(input.PickValueInArray(Pieces)) + commandLine;
  }
  if (input.ConsumeBool()) commandLine = "x " + commandLine;

  std::string script = Script(input);
  for (const char* scriptPath : {"C:\\setup\\SETUP.INF", "C:\\setup.INF"}) {
    winstub::PutFile(scriptPath, script);
  }
  if (input.ConsumeBool()) {
    HKEY key;
    std::string path = std::string(UninstallKeyBase) + Text(input);
    std::string value = Text(input);
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(key, "UninstallString", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.data()),
                     static_cast<DWORD>(value.size() + input.ConsumeIntegralInRange<int>(0, 1)));
      RegCloseKey(key);
    }
  }

  SetupSession s;
  if (!StartSession(s, commandLine.c_str())) return 0;
  Check(Fits(s.SourceFolder, sizeof s.SourceFolder) && Fits(s.ScriptPath, sizeof s.ScriptPath));
  Check(IsPlainRelativePath(s.Folder) && Fits(s.Title, sizeof s.Title));
  size_t installLength = std::strlen(s.InstallFolder);
  Check(installLength > 0 && s.InstallFolder[installLength - 1] == '\\');
  for (int n = -1; n <= s.InstallCount + 1; ++n) CheckEntry(s, ResolveInstallEntry(s, n));
  for (int n = 1; n <= s.GroupCount + 1; ++n) {
    ReadGroupEntry(s, n);
    Check(Fits(s.EntryName, sizeof s.EntryName) && Fits(s.EntryTarget, sizeof s.EntryTarget));
    Check((n > s.GroupCount) == (s.EntryName[0] == '\0'));
  }

  char path[16];
  CopyBounded(path, sizeof path, s.InstallFolder);
  EnsureTrailingBackslash(path, sizeof path);
  Check(Fits(path, sizeof path));
  return 0;
}
