// Random setup scripts, command lines, program paths, platform folders and earlier installations
// through the start of setup.exe and its entry rules. Checks after every entry that a destination
// stays below its base folder and fits its field, and that refused entries have none. Then a
// crafted script installed and removed on a machine of sentinels (the platform's folders and
// keys, another product's installation and entry, links, a user's files and shortcuts), with
// random entries, folders, Reg entries and answers: every sentinel stays as it was. And the
// rename file's rewrite: the file before, with one line added in a Rename section.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// This check's own reading of code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC.
bool Lead(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
}

// The parts of a path at its backslashes, stepping over double-byte characters.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    if (Lead(path[i]) && i + 1 < path.size()) {
      parts.back() += path.substr(i++, 2);
    } else if (path[i] == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  return parts;
}

// A part that stays where it is: not empty, not dots and blanks only, no drive colon, wildcard,
// quote, angle bracket or slash.
bool StaysPut(const std::string& part) {
  if (part.find_first_not_of(". ") == std::string::npos) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (Lead(part[i])) {
      ++i;
    } else if (std::strchr(":*?\"<>/", part[i])) {
      return false;
    }
  }
  return true;
}

// The base folder of a destination and the path below it, whose parts all stay put.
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
  Check(fate == EntryFate::Removed || base != s.InstallFolder);
  for (const std::string& part : Parts(s.EntryTarget + s.EntryBaseEnd)) Check(StaysPut(part));
}

// What an installation finds on the machine, none of it its own: files (each holding "kept"),
// the platform's folders, another product's installation and entry, links, and keys (each with
// a value) that are the platform's or were there before.
const char* const SentinelFiles[] = {
    "C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\SYSTEM\\kernel.dll",
    "C:\\WINDOWS\\system32\\drivers\\etc\\hosts",
    "C:\\Program Files\\Internet Explorer\\iexplore.exe",
    "C:\\Program Files\\Internet Explorer\\help.gid", "C:\\Program Files\\other.txt",
    "C:\\Apps\\Other\\other.exe", "C:\\Apps\\Other\\Sub\\other.dll", "C:\\other.gid",
    "C:\\Data\\precious.txt", "C:\\Data\\index.gid", "C:\\Menu\\Programs\\StartUp\\own.lnk",
    "C:\\Menu\\Programs\\T.lnk",
};
const char* const SentinelFolders[] = {"C:\\Menu\\Programs\\StartUp", "C:\\Menu\\Desktop",
                                       "C:\\Program Files\\Internet Explorer", "C:\\Data"};
struct Key {
  HKEY root;
  const char* path;
};
const Key SentinelKeys[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Velarion"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Someone\\Product"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\x"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Velarion\\Numora1"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Velarion\\Numora1"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\Driver"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\StartMenuInternet\\Browser"},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\x"},
    {HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\Source"},
    {HKEY_CURRENT_USER, "Software\\Classes\\x\\y"},
    {HKEY_CURRENT_USER, "Control Panel\\Desktop"},
    {HKEY_CLASSES_ROOT, "exefile\\shell"},
};
const char* const RegPieces[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                                 "\\", "/", "SOFTWARE", "Software", "Velarion", "Numora1",
                                 "Microsoft", "Classes", "Policies", "Wow6432Node", "SYSTEM",
                                 "CurrentControlSet", "Control", "x", "y", "exefile", "shell",
                                 "CLSID", "Run", "Windows", "CurrentVersion", " ", ".", "ODBC",
                                 "ODBCINST.INI", "ODBC.INI", "Clients", "StartMenuInternet",
                                 "Someone", "Product", "Uninstall", "Other"};
// Script Folders and folder-page folders: each crafted case of the last review and plain ones.
const char* const ScriptFolders[] = {"Numora", "\\Numora", "Other", "\\Apps", "\\Linked",
                                     "\\Data", "\\WINDOWS\\system32\\drivers\\etc",
                                     "\\Program Files\\Internet Explorer", "T", "\\WINDOWS",
                                     "StartUp"};
const char* const PageFolders[] = {
    "C:\\Program Files\\Numora\\", "C:\\WINDOWS\\system32\\drivers\\etc\\",
    "C:\\Program Files\\Internet Explorer\\", "C:\\Apps\\", "C:\\Apps\\Other\\",
    "C:\\Linked\\Numora\\", "C:\\Linked\\Internet Explorer\\", "C:\\Data\\", "C:\\PROGRA~1\\New\\",
    "C:\\Program Files\\Numora\\..\\Internet Explorer\\", "C:\\Menu\\Programs\\StartUp\\"};
const char* const InstallEntries[] = {"a.exe", "hosts", "iexplore.exe", "help.gid",
                                      "w.ini,w!WIN.INI", "k.dll,s!kernel.dll", "b.dll,sub\\b.dll",
                                      "own.lnk", "precious.txt", "other.exe,Other\\other.exe"};
const char* const GroupEntries[] = {"T,a.exe", "own,a.exe", "Help,help.gid,x"};
const char* const Titles[] = {"T", "StartUp", "Other"};

std::string RegText(FuzzedDataProvider& input) {
  std::string text;
  int pieces = input.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < pieces; ++i) text += input.PickValueInArray(RegPieces);
  return text;
}

void SetString(HKEY root, const char* path, const char* name, const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == 0) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
}

bool HasValue(HKEY root, const char* path) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != 0) return false;
  char value[8];
  DWORD size = sizeof value;
  bool kept = RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == 0;
  RegCloseKey(key);
  return kept;
}

// A crafted script installed, used and removed, with random entries, folders, shortcuts, Reg
// entries and answers: everything that was there before is there after, as it was.
void Removal(FuzzedDataProvider& input) {
  winstub::Reset();
  winstub::MakeFolder("C:\\WINDOWS\\SYSTEM");
  for (const char* folder : SentinelFolders) winstub::MakeFolder(folder);
  for (const char* file : SentinelFiles) winstub::PutFile(file, "kept");
  for (const Key& key : SentinelKeys) SetString(key.root, key.path, "v", "1");
  SetString(HKEY_LOCAL_MACHINE, (std::string(UninstallKeyBase) + "Other").c_str(), "DisplayName",
            "Other");
  SetString(HKEY_LOCAL_MACHINE, (std::string(UninstallKeyBase) + "Other").c_str(),
            "UninstallString", "\"C:\\Apps\\Other\\setup.exe\" /r");
  SetString(HKEY_CURRENT_USER, ShellFoldersKey, "Programs", "C:\\Menu\\Programs");
  SetString(HKEY_CURRENT_USER, ShellFoldersKey, "Startup", "C:\\Menu\\Programs\\StartUp");
  SetString(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop", "C:\\Menu\\Desktop");
  winstub::MakeJunction("C:\\Linked", "C:\\Program Files");

  std::string script = std::string("[Install]\r\nTitle=") + input.PickValueInArray(Titles) +
                       "\r\nFolder=" + input.PickValueInArray(ScriptFolders) + "\r\n";
  for (int n = 1, entries = input.ConsumeIntegralInRange<int>(1, 4); n <= entries; ++n) {
    script += std::to_string(n) + "=" + input.PickValueInArray(InstallEntries) + "\r\n";
  }
  script += "[Group]\r\n";
  for (int n = 1, entries = input.ConsumeIntegralInRange<int>(0, 2); n <= entries; ++n) {
    script += std::to_string(n) + "=" + input.PickValueInArray(GroupEntries) + "\r\n";
  }
  script += "[Reg]\r\n";
  for (int n = 1, entries = input.ConsumeIntegralInRange<int>(0, 4); n <= entries; ++n) {
    script += std::to_string(n) + "=" + RegText(input) + "\r\n";
  }
  winstub::PutFile("C:\\setup\\SETUP.EXE", "setup");
  winstub::PutFile("C:\\setup\\SETUP.INF", script);
  for (const char* name : {"a.exe", "hosts", "iexplore.exe", "help.gid", "w.ini", "k.dll",
                           "b.dll", "own.lnk", "precious.txt", "other.exe"}) {
    winstub::PutFile(std::string("C:\\setup\\") + name, "ours");
  }
  std::vector<int> answers;
  for (int i = input.ConsumeIntegralInRange<int>(0, 4); i > 0; --i) {
    answers.push_back(input.PickValueInArray({IDYES, IDNO, IDCANCEL}));
  }
  winstub::SetMessageBoxAnswers(answers);

  SetupSession install;
  if (StartSession(install, "")) {
    // The folder page takes the default or the user's folder, as the wizard checks it.
    if (input.ConsumeBool()) {
      std::strcpy(install.InstallFolder, input.PickValueInArray(PageFolders));
    }
    install.ProgramsShortcut = 1;
    install.StartupShortcut = input.ConsumeBool();
    install.DesktopShortcut = input.ConsumeBool();
    if (CheckInstallFolder(install, install.InstallFolder) == FolderVerdict::Allowed) {
      while (install.StepCounter <= install.InstallCount + 3) RunInstallStep(install, nullptr);
      // What the program makes at run time.
      winstub::PutFile(std::string(install.InstallFolder) + "Numora.log", "log");
      winstub::PutFile(std::string(install.InstallFolder) + "Numora.GID", "index");
      SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velarion\\Numora1", "install", "x");
    }
  }
  // The launcher's start, or a start with any of the folders.
  std::string given = input.ConsumeBool() ? std::string(install.InstallFolder)
                                          : input.PickValueInArray(PageFolders);
  SetupSession s;
  if (StartSession(s, ("x \"" + given + "SETUP.EXE\"").c_str())) UninstallAll(s);

  for (const char* file : SentinelFiles) Check(winstub::ReadFile(file) == "kept");
  for (const char* folder : SentinelFolders) Check(winstub::FolderExists(folder));
  for (const Key& key : SentinelKeys) Check(HasValue(key.root, key.path));
}

// The line a rename file's line reading ends at: its "\n", or the end.
size_t LineEnd(const std::string& text, size_t at) {
  size_t end = text.find('\n', at);
  return end == std::string::npos ? text.size() : end + 1;
}

// Whether the line at offset lies in a Rename section before any end-of-file mark, by this
// check's own reading: headers are lines whose first non-blank is "[", named without blanks
// around the name and in any case.
bool InRenameSection(const std::string& text, size_t offset) {
  if (text.find('\x1A') < offset) return false;
  bool inRename = false;
  for (size_t at = 0; at < offset; at = LineEnd(text, at)) {
    std::string line = text.substr(at, LineEnd(text, at) - at);
    size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos || line[begin] != '[') continue;
    size_t close = line.find(']', begin);
    std::string name = line.substr(begin + 1, close == std::string::npos ? std::string::npos
                                                                          : close - begin - 1);
    while (!name.empty() && std::strchr(" \t\r\n", name.back())) name.pop_back();
    name.erase(0, name.find_first_not_of(" \t"));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    inRename = name == "rename";
  }
  return inRename;
}

// The rename file after: the file before with one piece added at a line start, every byte of
// the file kept, and the piece's "NUL=" line inside a Rename section.
void CheckRenameInsertion(const std::string& before, const std::string& after,
                          const std::string& line) {
  Check(after.size() > before.size());
  size_t added = after.size() - before.size();
  size_t prefix = 0, suffix = 0;
  while (prefix < before.size() && before[prefix] == after[prefix]) ++prefix;
  while (suffix < before.size() && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  bool found = false;
  for (size_t at = before.size() - std::min(suffix, before.size()); at <= prefix && !found; ++at) {
    std::string piece = after.substr(at, added);
    for (const std::string& form : {line, "\r\n" + line, "[Rename]\r\n" + line,
                                    "\r\n[Rename]\r\n" + line}) {
      if (piece == form && (at == 0 || after[at - 1] == '\n' || form[0] == '\r') &&
          InRenameSection(after, at + added - line.size())) {
        found = true;
      }
    }
  }
  Check(found);
}

void RenameRewrite(FuzzedDataProvider& input) {
  winstub::Reset();
  winstub::SetWindows(winstub::Windows::Win98);
  winstub::PutFile("C:\\WINDOWS\\SYSTEM\\setup.exe", "x");
  std::string before;
  for (int i = input.ConsumeIntegralInRange<int>(0, 8); i > 0; --i) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: before += input.PickValueInArray({"[Rename]", "[ rename ]", "[boot]", "["}); break;
      case 1: before += "NUL=" + Text(input); break;
      default: before += Text(input); break;
    }
    static const std::string Ends[] = {"\r\n", "\n", "", "\x1A", std::string(1, '\0')};
    before += input.PickValueInArray(Ends);
  }
  bool present = input.ConsumeBool();
  if (present) winstub::PutFile("C:\\WINDOWS\\WININIT.INI", before);
  if (input.ConsumeBool()) winstub::SetPathError("C:\\WINDOWS\\WININIT.NEW", ERROR_ACCESS_DENIED);
  SetupSession s;
  std::memset(&s, 0, sizeof s);
  std::strcpy(s.WindowsFolder, "C:\\WINDOWS");
  int scheduled = ScheduleDeleteAtReboot(s, "C:\\WINDOWS\\SYSTEM\\setup.exe");
  std::string after = winstub::ReadFile("C:\\WINDOWS\\WININIT.INI");
  if (!scheduled) {
    Check(present ? after == before : !winstub::FileExists("C:\\WINDOWS\\WININIT.INI"));
    return;
  }
  CheckRenameInsertion(present ? before : "", after, "NUL=C:\\WINDOWS\\SYSTEM\\SETUP.EXE\r\n");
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
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 1:
      Removal(input);
      return 0;
    case 2:
      RenameRewrite(input);
      return 0;
  }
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
  Check(Parts(s.Folder).size() == 1 && StaysPut(s.Folder) && Fits(s.Title, sizeof s.Title));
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
