// Random setup scripts, command lines, program paths, platform folders and earlier installations
// through the start of setup.exe and its entry rules. Checks after every entry that a destination
// stays below its base folder and fits its field, and that refused entries have none. Then the
// removal of an installation with random Reg entries, registered folder, "x" path and answers,
// against rules of its own: no file outside the install folder is touched and no key that is not
// a vendor's product below SOFTWARE goes; and the rename file's rewrite against its own reading
// of the file before and after.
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
  Check(fate == EntryFate::Removed || base != s.InstallFolder);
  Check(IsPlainRelativePath(s.EntryTarget + s.EntryBaseEnd));
}

// Files that no removal may touch: outside every install folder, or behind a junction.
const char* const OutsideFiles[] = {"C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\SYSTEM\\kernel.dll",
                                    "C:\\Program Files\\other.txt", "C:\\other.gid",
                                    "C:\\Data\\precious.txt", "C:\\Data\\index.gid"};
// Keys that no Reg entry may remove: each is not at least a vendor's product below SOFTWARE of
// the machine or the user, or lies below the platform's own keys there. The vendor key holds a
// value, so it is never empty.
struct Key {
  HKEY root;
  const char* path;
};
const Key KeptKeys[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Velarion"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\x"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Velarion\\Numora1"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Velarion\\Numora1"},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\x"},
    {HKEY_CURRENT_USER, "Software\\Classes\\x\\y"},
    {HKEY_CURRENT_USER, "Control Panel\\Desktop"},
    {HKEY_CLASSES_ROOT, "exefile\\shell"},
};
const char* const RegPieces[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                                 "\\", "/", "SOFTWARE", "Software", "Velarion", "Numora1",
                                 "Microsoft", "Classes", "Policies", "Wow6432Node", "SYSTEM",
                                 "CurrentControlSet", "Control", "x", "y", "exefile", "shell",
                                 "CLSID", "Run", "Windows", "CurrentVersion", " ", "."};
const char* const Folders[] = {"C:\\Program Files\\Numora\\", "C:\\PROGRA~1\\Numora\\",
                               "C:\\Program Files\\", "C:\\PROGRA~1\\", "C:\\Program Files.\\",
                               "C:\\", "C:\\WINDOWS\\", "C:\\Data\\", "C:\\Program Files\\Numora\\..\\"};

std::string RegText(FuzzedDataProvider& input) {
  std::string text;
  int pieces = input.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < pieces; ++i) text += input.PickValueInArray(RegPieces);
  return text;
}

void MakeKey(HKEY root, const char* path) {
  HKEY key;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == 0) {
    RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(key);
  }
}

// The folder as the platform would resolve it, by this check's own reading: case, trailing dots
// and blanks, and the one short name the machine below has.
std::string FoldFolder(std::string folder) {
  std::string out, part;
  std::vector<std::string> parts;
  for (size_t i = 3; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '\\') {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
      for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (part == "PROGRA~1") part = "PROGRAM FILES";
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty()) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += folder[i];
    }
  }
  out = "C:";
  for (const std::string& p : parts) out += "\\" + p;
  return out;
}

// An installation removed with random Reg entries, registered folder, "x" path and answers.
void Removal(FuzzedDataProvider& input) {
  winstub::Reset();
  winstub::MakeFolder("C:\\WINDOWS\\SYSTEM");
  for (const char* file : OutsideFiles) winstub::PutFile(file, "kept");
  for (const Key& key : KeptKeys) MakeKey(key.root, key.path);
  MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velarion\\Numora1\\deep");
  std::string script = "[Install]\r\nTitle=T\r\nFolder=Numora\r\n1=a.exe\r\n"
                       "2=w.ini,w!WIN.INI\r\n3=k.dll,s!kernel.dll\r\n[Reg]\r\n";
  int entries = input.ConsumeIntegralInRange<int>(0, 4);
  for (int n = 1; n <= entries; ++n) script += std::to_string(n) + "=" + RegText(input) + "\r\n";
  const std::string install = "C:\\Program Files\\Numora\\";
  for (const char* name : {"SETUP.EXE", "SETUP.INF", "a.exe", "notes.txt", "help.gid"}) {
    winstub::PutFile(install + name, name == std::string("SETUP.INF") ? script : "x");
  }
  winstub::MakeJunction(install + "link", "C:\\Data");
  std::string registered = input.PickValueInArray(Folders);
  std::string uninstallKey = std::string(UninstallKeyBase) + "Numora";
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) == 0) {
    std::string value = "\"" + registered + "SETUP.EXE\" /r";
    RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  std::string given = input.ConsumeBool() ? install : input.PickValueInArray(Folders);
  if (given != install) winstub::PutFile(given + "SETUP.INF", script);
  std::vector<int> answers;
  for (int i = input.ConsumeIntegralInRange<int>(0, 4); i > 0; --i) {
    answers.push_back(input.PickValueInArray({IDYES, IDNO, IDCANCEL}));
  }
  winstub::SetMessageBoxAnswers(answers);

  SetupSession s;
  if (!StartSession(s, ("x \"" + given + "SETUP.EXE\"").c_str())) return;
  UninstallAll(s);

  // By this check's own rule: the removal acts only on the registered folder, and never on a
  // folder at or above the Windows, system or Program Files folder.
  const std::string acted = FoldFolder(given);
  bool actedOn = FoldFolder(registered) == acted;
  for (const char* kept : {"C:\\WINDOWS\\SYSTEM", "C:\\PROGRAM FILES"}) {
    if ((std::string(kept) + "\\").compare(0, acted.size() + 1, acted + "\\") == 0) actedOn = false;
  }
  auto inActed = [&](const std::string& file) {
    return actedOn && FoldFolder(file).compare(0, acted.size() + 1, acted + "\\") == 0;
  };
  for (const char* file : OutsideFiles) Check(inActed(file) || winstub::FileExists(file));
  for (const Key& k : KeptKeys) Check(winstub::KeyExists(k.root, k.path));
  Check(inActed(install + "a.exe") || winstub::FileExists(install + "a.exe"));
}

// The rename file's lines: those outside its Rename section up to an end-of-file mark, and the
// entries inside it, each without blanks around it.
void ReadRenameFile(const std::string& text, std::vector<std::string>& others,
                    std::vector<std::string>& renames, int& headers) {
  bool inRename = false;
  headers = 0;
  std::string contents = text.substr(0, text.find('\x1A'));
  size_t at = 0;
  while (at < contents.size()) {
    size_t end = contents.find('\n', at);
    std::string line = contents.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? contents.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t begin = line.find_first_not_of(" \t");
    std::string trimmed = begin == std::string::npos ? "" : line.substr(begin);
    if (!trimmed.empty() && trimmed[0] == '[') {
      std::string name = trimmed.substr(1, trimmed.find(']') == std::string::npos
                                               ? std::string::npos : trimmed.find(']') - 1);
      name.erase(0, name.find_first_not_of(" \t"));
      name.erase(name.find_last_not_of(" \t") + 1);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      inRename = name == "rename";
      if (inRename) ++headers;
    }
    if (!inRename) {
      others.push_back(line);
    } else if (trimmed[0] != '[' && trimmed.find('=') != std::string::npos) {
      renames.push_back(trimmed);
    }
  }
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
    before += input.PickValueInArray({"\r\n", "\n", "", "\x1A"});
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
  std::vector<std::string> othersBefore, rensBefore, othersAfter, rensAfter;
  int headersBefore, headersAfter;
  ReadRenameFile(present ? before : "", othersBefore, rensBefore, headersBefore);
  ReadRenameFile(after, othersAfter, rensAfter, headersAfter);
  rensBefore.push_back("NUL=C:\\WINDOWS\\SYSTEM\\SETUP.EXE");
  Check(headersAfter == 1 && rensAfter == rensBefore && othersAfter == othersBefore);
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
