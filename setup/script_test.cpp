#include <gtest/gtest.h>
#include <winstub.h>

#include <cstring>
#include <string>
#include <vector>

#include "session.h"

namespace {

const char ScriptBroken[] = "設定ファイルが壊れているか、または見つかりません。";
const char Hyou[] = "\x95\x5C";      // 表: its trail byte is a backslash
const char WideComma[] = "\x81\x2C";  // a lead byte followed by a comma

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }
  void TearDown() override {
    EXPECT_EQ(0u, winstub::OpenKeyCount()) << "a key was left open";
    EXPECT_EQ(0u, winstub::OpenFileCount()) << "a file was left open";
  }

  // The script beside the default program path C:\setup\SETUP.EXE.
  static void WriteScript(const std::string& text, const std::string& path = "C:\\setup\\SETUP.INF") {
    winstub::PutFile(path, text);
  }
  static std::string Header(const std::string& folder = "Numora") {
    return "[Install]\r\nTitle=ヌモラ\r\nFolder=" + folder + "\r\n";
  }
  static void SetString(HKEY root, const char* path, const char* name, const std::string& value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  // An uninstall entry of this product (its Title), or of another.
  static void RegisterUninstallString(const std::string& value, const char* folder = "Numora",
                                      const std::string& title = "ヌモラ") {
    std::string path = std::string(UninstallKeyBase) + folder;
    SetString(HKEY_LOCAL_MACHINE, path.c_str(), "UninstallString", value);
    SetString(HKEY_LOCAL_MACHINE, path.c_str(), "DisplayName", title);
  }
  int Start(const char* commandLine = "") { return StartSession(s, commandLine); }

  SetupSession s;
};

// --- Byte-string helpers ------------------------------------------------------------------------

TEST_F(ScriptTest, FindCharStepsOverDoubleByteCharacters) {
  struct Case {
    std::string text;
    char c;
    int at;  // -1: none
  };
  const Case cases[] = {
      {"Numora.exe,sub\\a.txt", ',', 10},
      {"", ',', -1},
      {"\\", '\\', 0},
      {std::string(Hyou) + "\\x", '\\', 2},           // the trail byte is no backslash
      {std::string(Hyou) + "a", '\\', -1},
      {std::string(WideComma) + ",b", ',', 2},       // nor is a trail byte a comma
      {std::string("ab") + WideComma, ',', -1},
      {"ab\x81", ',', -1},                           // a lead byte cut off by the terminator
      {"a\x81", '\0', -1},
  };
  for (const Case& c : cases) {
    const char* found = FindChar(c.text.c_str(), c.c);
    EXPECT_EQ(c.at, found ? found - c.text.c_str() : -1) << c.text;
  }
}

TEST_F(ScriptTest, EnsureTrailingBackslashCountsOnlyARealBackslash) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"C:\\Soft", "C:\\Soft\\"},
      {"C:\\Soft\\", "C:\\Soft\\"},
      {std::string("C:\\") + Hyou, std::string("C:\\") + Hyou + "\\"},
      {std::string("C:\\") + Hyou + "\\", std::string("C:\\") + Hyou + "\\"},
      {std::string("C:\\") + WideComma, std::string("C:\\") + WideComma + "\\"},
      {"C:", "C:\\"},
      {"", "\\"},
  };
  for (const Case& c : cases) {
    char path[MAX_PATH];
    std::strcpy(path, c.path.c_str());
    EXPECT_EQ(1, EnsureTrailingBackslash(path, sizeof path)) << c.path;
    EXPECT_EQ(c.expected, path);
  }
}

TEST_F(ScriptTest, EnsureTrailingBackslashNeverOverrunsItsBuffer) {
  char path[8] = "C:\\abcd";  // 7 bytes and the terminator: no room left
  EXPECT_EQ(0, EnsureTrailingBackslash(path, sizeof path));
  EXPECT_STREQ("C:\\abcd", path);
  char roomy[9] = "C:\\abcd";
  EXPECT_EQ(1, EnsureTrailingBackslash(roomy, sizeof roomy));
  EXPECT_STREQ("C:\\abcd\\", roomy);
}

// --- The start ----------------------------------------------------------------------------------

TEST_F(ScriptTest, TheCommandLineChoosesTheMode) {
  WriteScript(Header());
  WriteScript(Header(), "C:\\inst\\setup.INF");
  WriteScript(Header(), "C:\\Program Files\\Numora\\setup.INF");
  struct Case {
    const char* commandLine;
    SetupMode mode;
    const char* sourceFolder;
  };
  const Case cases[] = {
      {"", SetupMode::Install, "C:\\setup\\"},
      {"/r", SetupMode::UninstallLauncher, "C:\\setup\\"},
      {"r", SetupMode::UninstallLauncher, "C:\\setup\\"},
      {"/R", SetupMode::UninstallLauncher, "C:\\setup\\"},
      {"R", SetupMode::UninstallLauncher, "C:\\setup\\"},
      {" /r", SetupMode::UninstallLauncher, "C:\\setup\\"},
      {"x C:\\inst\\setup.exe", SetupMode::Uninstaller, "C:\\inst\\"},
      {"/x C:\\inst\\setup.exe", SetupMode::Uninstaller, "C:\\inst\\"},
      {"x \"C:\\Program Files\\Numora\\setup.exe\"", SetupMode::Uninstaller,
       "C:\\Program Files\\Numora\\"},
      {"X C:\\inst\\setup.exe", SetupMode::Install, "C:\\setup\\"},
      {"x", SetupMode::Install, "C:\\setup\\"},
      {"/s", SetupMode::Install, "C:\\setup\\"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(1, Start(c.commandLine)) << c.commandLine;
    EXPECT_EQ(c.mode, s.Mode) << c.commandLine;
    EXPECT_STREQ(c.sourceFolder, s.SourceFolder) << c.commandLine;
  }
  EXPECT_TRUE(winstub::MessageBoxes().empty());
}

TEST_F(ScriptTest, TheScriptIsTheProgramNameEndingInInf) {
  winstub::SetModulePath("D:\\Medium\\Setup.exe");
  WriteScript(Header(), "D:\\Medium\\Setup.INF");
  ASSERT_EQ(1, Start());
  EXPECT_STREQ("D:\\Medium\\Setup.exe", s.OwnPath);
  EXPECT_STREQ("Setup.exe", s.ProgramFileName);
  EXPECT_STREQ("Setup.INF", s.ScriptFileName);
  EXPECT_STREQ("D:\\Medium\\Setup.INF", s.ScriptPath);
  EXPECT_STREQ("ヌモラ", s.Title);
  EXPECT_STREQ("C:\\WINDOWS", s.WindowsFolder);
  EXPECT_STREQ("C:\\WINDOWS\\SYSTEM", s.SystemFolder);
}

TEST_F(ScriptTest, ModernShellFollowsTheMajorVersion) {
  WriteScript(Header());
  const std::pair<winstub::Windows, int> cases[] = {
      {winstub::Windows::Win32s, 0}, {winstub::Windows::Win95, 1}, {winstub::Windows::Nt4, 1},
      {winstub::Windows::Win2000, 1}};
  for (const auto& c : cases) {
    winstub::SetWindows(c.first);
    ASSERT_EQ(1, Start());
    EXPECT_EQ(c.second, s.ModernShell);
  }
}

TEST_F(ScriptTest, AMissingOrBrokenScriptShowsTheBoxAndFails) {
  const std::string cases[] = {
      "",                                         // no script at all
      "[Install]\r\nTitle=ヌモラ\r\n",           // no Folder
      "[Install]\r\nFolder=Numora\r\n",           // no Title
      "[Install]\r\nTitle=\r\nFolder=Numora\r\n",
      Header("\\"),                               // nothing left after the backslash
      Header("..\\WINDOWS"),                      // the uninstall key and folder leave their base
      Header("\\\\Numora"),
      Header("D:\\Numora"),
  };
  for (const std::string& script : cases) {
    winstub::Reset();
    if (!script.empty()) WriteScript(script);
    EXPECT_EQ(0, Start()) << script;
    ASSERT_EQ(1u, winstub::MessageBoxes().size()) << script;
    const winstub::MessageBoxRecord& box = winstub::MessageBoxes()[0];
    EXPECT_EQ(ScriptBroken, box.text);
    EXPECT_EQ(nullptr, box.owner);
    EXPECT_EQ("", box.caption);  // the platform's default
    EXPECT_EQ(MB_ICONERROR, box.type & 0xF0);
  }
}

// The spellings the platform resolves to a folder it or the user owns, or to a folder above one.
TEST_F(ScriptTest, AFolderAtOrAboveAProtectedFolderIsABrokenScript) {
  const std::string refused[] = {
      "\\PROGRA~1", "\\Program Files.", "\\Program Files . ", "\\program files",
      "\\Program Files\\Common Files", "\\PROGRA~1\\COMMON~1", "\\WINDOWS", "\\WINDOWS.\\SYSTEM",
      "\\Users", "\\Users\\bob", "\\Users\\bob\\Desktop", "\\All\\Start Menu",
      "\\Apps",  // the Program Files folder that the platform registers lies below
  };
  for (const std::string& folder : refused) {
    winstub::Reset();
    winstub::MakeFolder("C:\\Program Files\\Common Files");
    winstub::MakeFolder("C:\\Users\\bob\\Desktop");
    SetString(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop", "C:\\Users\\bob\\Desktop");
    SetString(HKEY_LOCAL_MACHINE,
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
              "Common Start Menu", "C:\\All\\Start Menu");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
              "ProgramFilesDir", "C:\\Apps\\x");
    WriteScript(Header(folder));
    EXPECT_EQ(0, Start()) << folder;
    EXPECT_EQ(std::vector<std::string>{ScriptBroken}, [] {
      std::vector<std::string> texts;
      for (const auto& box : winstub::MessageBoxes()) texts.push_back(box.text);
      return texts;
    }()) << folder;
  }
  // Below them is fine.
  winstub::Reset();
  winstub::MakeFolder("C:\\Program Files\\Common Files");
  for (const char* folder : {"Numora", "\\Numora"}) {
    WriteScript(Header(folder));
    EXPECT_EQ(1, Start()) << folder;
  }
}

// The script's Folder: one level (its uninstall key below another would never show in the
// system's list), never another product's uninstall entry, never a path through a link or
// inside the Windows folder, never at or above another product's registered installation.
TEST_F(ScriptTest, AFolderThatAnInstallationMustNotUseIsABrokenScript) {
  struct Case {
    const char* folder;
    const char* why;
  };
  const Case refused[] = {
      {"Velarion\\Numora", "a second level"},
      {"\\Program Files\\Numora", "a second level"},
      {"Other", "another product's uninstall entry"},
      {"NoName", "an uninstall entry without a name"},
      {"\\WINDOWS\\Sub", "inside the Windows folder"},
      {"\\Linked", "a link"},
      {"\\Apps", "above another product's installation"},
  };
  auto prepare = [] {
    winstub::Reset();
    winstub::MakeFolder("C:\\WINDOWS\\Sub");
    winstub::MakeFolder("C:\\Program Files");
    winstub::MakeJunction("C:\\Linked", "C:\\Program Files");
    RegisterUninstallString("\"C:\\Apps\\Other\\setup.exe\" /r", "Other", "Other");
    SetString(HKEY_LOCAL_MACHINE, (std::string(UninstallKeyBase) + "NoName").c_str(),
              "UninstallString", "\"C:\\NoName\\setup.exe\" /r");
  };
  for (const Case& c : refused) {
    prepare();
    WriteScript(Header(c.folder));
    EXPECT_EQ(0, Start()) << c.why;
    ASSERT_EQ(1u, winstub::MessageBoxes().size()) << c.why;
    EXPECT_EQ(ScriptBroken, winstub::MessageBoxes()[0].text) << c.why;
  }
  // An existing folder with contents is left to the folder page.
  prepare();
  winstub::PutFile("C:\\Program Files\\Numora\\someone's.txt", "x");
  WriteScript(Header("Numora"));
  EXPECT_EQ(1, Start());
}

TEST_F(ScriptTest, ResolvePathAppliesThePlatformsRules) {
  winstub::MakeFolder("C:\\Program Files\\Common Files");
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\PROGRA~1\\", "C:\\Program Files"},
      {"c:\\program files.\\common files . ", "C:\\Program Files\\Common Files"},
      {"C:\\Numora\\..\\WINDOWS\\.\\", "C:\\WINDOWS"},
      {"C:\\..\\..", "C:\\"},
      {"C:/PROGRA~1/x", "C:\\Program Files\\x"},
      {"C:\\", "C:\\"},
  };
  for (const auto& c : cases) {
    char resolved[MAX_PATH];
    ASSERT_EQ(1, ResolvePath(c.first, resolved, sizeof resolved)) << c.first;
    EXPECT_STREQ(c.second, resolved) << c.first;
  }
  char resolved[MAX_PATH];
  for (const char* path : {"Numora", "\\\\server\\share", "C:Numora", "C:\\a*\\b", ""}) {
    EXPECT_EQ(0, ResolvePath(path, resolved, sizeof resolved)) << path;
  }
}

TEST_F(ScriptTest, TitleAndFolderAreCutToTheirFields) {
  WriteScript("[Install]\r\nTitle=" + std::string(150, 'T') + "\r\nFolder=" +
              std::string(120, 'F') + "\r\n");
  ASSERT_EQ(1, Start());
  EXPECT_EQ(std::string(TitleSize - 1, 'T'), s.Title);
  EXPECT_EQ(std::string(FolderSize - 1, 'F'), s.Folder);
}

TEST_F(ScriptTest, DefaultInstallFolders) {
  struct Case {
    const char* windowsFolder;
    const char* folder;
    const char* installFolder;
    const char* keptFolder;
  };
  const Case cases[] = {
      {"C:\\WINDOWS", "Numora", "C:\\Program Files\\Numora\\", "Numora"},
      {"D:\\WINNT", "Numora", "D:\\Program Files\\Numora\\", "Numora"},
      {"C:\\WINDOWS", "\\Numora", "C:\\Numora\\", "Numora"},
      {"\\\\server\\windows", "Numora", "c:\\Numora\\", "Numora"},  // no drive letter
      {"\\WINDOWS", "\\Numora", "c:\\Numora\\", "Numora"},
  };
  for (const Case& c : cases) {
    winstub::SetWindowsFolder(c.windowsFolder);
    WriteScript(Header(c.folder));
    ASSERT_EQ(1, Start()) << c.folder;
    EXPECT_STREQ(c.installFolder, s.InstallFolder) << c.windowsFolder << " " << c.folder;
    EXPECT_STREQ(c.keptFolder, s.Folder);
  }
}

TEST_F(ScriptTest, AnEarlierInstallationsFolderIsTakenWhenItIsAnAbsoluteFolder) {
  const std::string d = "D:\\Apps\\";
  struct Case {
    std::string uninstallString, installFolder;
  };
  const Case cases[] = {
      {"\"D:\\Apps\\Numora\\setup.exe\" /r", "D:\\Apps\\Numora\\"},
      {"D:\\Apps\\Numora\\setup.exe /r", "D:\\Apps\\Numora\\"},
      {"\"D:\\Apps\\My Numora\\setup.exe\" /r", "D:\\Apps\\My Numora\\"},
      {"\"D:\\" + std::string(Hyou) + "\\setup.exe\" /r", "D:\\" + std::string(Hyou) + "\\"},
      {"D:\\Apps\\Numora\\setup.exe", "D:\\Apps\\Numora\\"},  // no delimiter: cut all the same
      {"\"D:\\Apps\\Numora\\", "D:\\Apps\\Numora\\"},
      // These keep the default:
      {"setup.exe /r", "C:\\Program Files\\Numora\\"},
      {"\"setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"\"\\\\server\\share\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"\"D:\\Apps\\..\\..\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"\"D:Numora\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"", "C:\\Program Files\\Numora\\"},
      {"\"D:\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},  // a root
      {"D:\\setup.exe", "C:\\Program Files\\Numora\\"},
      {"\"C:\\PROGRA~1\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"\"C:\\Program Files.\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"\"C:\\windows\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
      {"\"D:\\" + std::string(300, 'a') + "\\setup.exe\" /r", "C:\\Program Files\\Numora\\"},
  };
  WriteScript(Header());
  winstub::MakeFolder("C:\\Program Files");
  for (const Case& c : cases) {
    RegisterUninstallString(c.uninstallString);
    ASSERT_EQ(1, Start()) << c.uninstallString;
    EXPECT_EQ(c.installFolder, s.InstallFolder) << c.uninstallString;
  }
  // Another product's entry is not looked at.
  winstub::Reset();
  WriteScript(Header());
  RegisterUninstallString("\"D:\\Other\\setup.exe\" /r", "Other");
  ASSERT_EQ(1, Start());
  EXPECT_STREQ("C:\\Program Files\\Numora\\", s.InstallFolder);
}

// --- Entries ------------------------------------------------------------------------------------

TEST_F(ScriptTest, InstallEntriesResolveToTheirDestinations) {
  const std::string install = "C:\\Program Files\\Numora\\";
  const std::string windows = "C:\\WINDOWS\\";
  const std::string system = "C:\\WINDOWS\\SYSTEM\\";
  struct Case {
    std::string value;
    EntryFate fate;
    std::string name, base, belowBase;
  };
  const Case cases[] = {
      {"Numora.exe", EntryFate::Removed, "Numora.exe", install, "Numora.exe"},
      {"Numora.hlp,help\\Numora.hlp", EntryFate::Removed, "Numora.hlp", install,
       "help\\Numora.hlp"},
      {"a.dll,w!a.dll", EntryFate::Shared, "a.dll", windows, "a.dll"},
      {"a.dll,W!sub\\a.dll", EntryFate::Shared, "a.dll", windows, "sub\\a.dll"},
      {"a.dll,w!SYSTEMS\\a.dll", EntryFate::Shared, "a.dll", windows, "SYSTEMS\\a.dll"},
      {"a.dll,s!a.dll", EntryFate::Kept, "a.dll", system, "a.dll"},
      {"a.dll,S!a.dll", EntryFate::Kept, "a.dll", system, "a.dll"},
      {"a.dll,x!a.dll", EntryFate::Kept, "a.dll", system, "a.dll"},
      {"a.dll,!w", EntryFate::Removed, "a.dll", install, "!w"},
      {"a.dll,w", EntryFate::Removed, "a.dll", install, "w"},  // the marker's "!" is absent
      {"sub\\a.txt", EntryFate::Removed, "sub\\a.txt", install, "sub\\a.txt"},
      {std::string(Hyou) + ".txt", EntryFate::Removed, std::string(Hyou) + ".txt", install,
       std::string(Hyou) + ".txt"},
      {std::string(WideComma) + ".txt", EntryFate::Removed, std::string(WideComma) + ".txt",
       install, std::string(WideComma) + ".txt"},
      {std::string(250, 'n') + ",a.txt", EntryFate::Removed, std::string(250, 'n'), install,
       "a.txt"},
  };
  for (const Case& c : cases) {
    WriteScript(Header() + "1=" + c.value + "\r\n");
    ASSERT_EQ(1, Start()) << c.value;
    EXPECT_EQ(c.fate, ResolveInstallEntry(s, 1)) << c.value;
    EXPECT_EQ(c.name, s.EntryName) << c.value;
    EXPECT_EQ(c.base + c.belowBase, s.EntryTarget) << c.value;
    EXPECT_EQ(c.base.size(), s.EntryBaseEnd) << c.value;
  }
}

TEST_F(ScriptTest, EntriesThatWereCutOrLeaveTheirBaseFolderAreRefused) {
  const std::string cases[] = {
      std::string(EntrySize - 1, 'a'),                   // cut by the profile reader
      std::string(400, 'a'),
      std::string(240, 'n') + ",a.txt" + std::string(50, 'z'),  // cut, its destination fits
      "a.txt," + std::string(300, 'b'),                 // cut with a comma in it
      "a.dll,w!" + std::string(250, 'b'),               // does not fit below its base
      "..\\a.txt", "a.txt,..\\a.txt", "a.txt,sub\\..\\..\\a.txt", "a.txt,sub/../../a.txt",
      "a.txt,...\\a.txt", "a.txt,w!..\\a.txt", "a.txt,s!..\\system.ini", "a.txt,C:\\a.txt",
      "a.txt,\\a.txt", "C:a.txt", "a.txt,w!\\a.txt", "a.txt,sub\\\\a.txt", "a.txt,sub\\",
      "a.txt,", "a.txt,w!", "a.txt,w! ", "\\\\server\\a.txt",
      // Sources outside the medium's folder.
      "..\\..\\x", "..\\..\\x,a.txt", "sub\\..\\..\\x,a.txt", "C:\\x,a.txt", "\\x,a.txt",
      // The Windows-folder marker into the platform's own folders.
      "x.dll,w!SYSTEM\\COMCTL32.DLL", "x.dll,w!system32\\comctl32.dll", "x.dll,w!System.\\x.dll",
      "x.dll,w!SYSTEM \\x.dll", "x.dll,w!SYSTEM\\sub\\x.dll", "x.dll,w!Fonts\\x.ttf",
      "x.dll,w!WinSxS\\x.dll", "x.dll,w!SysWOW64\\x.dll",
  };
  for (const std::string& value : cases) {
    WriteScript(Header() + "1=" + value + "\r\n");
    ASSERT_EQ(1, Start()) << value;
    EXPECT_EQ(1, s.InstallCount) << value;  // still an entry of the list
    EXPECT_EQ(EntryFate::Refused, ResolveInstallEntry(s, 1)) << value;
    EXPECT_STREQ("", s.EntryTarget) << value;
    EXPECT_NE('\0', s.EntryName[0]) << value;
  }
}

// The entry field still holds the bytes of a longer value read before.
TEST_F(ScriptTest, MarkerCharactersPastTheEndOfAValueCountAsAbsent) {
  WriteScript(Header() + "1=abcdefg!xyz\r\n2=a.txt,\r\n");
  ASSERT_EQ(1, Start());
  ResolveInstallEntry(s, 1);
  EXPECT_EQ(EntryFate::Refused, ResolveInstallEntry(s, 2));
  EXPECT_STREQ("", s.EntryTarget);
}

TEST_F(ScriptTest, ThePseudoEntriesAreTheScriptAndTheProgram) {
  winstub::SetModulePath("C:\\setup\\set,w!up.exe");
  WriteScript(Header(), "C:\\setup\\set,w!up.INF");
  ASSERT_EQ(1, Start());
  EXPECT_EQ(EntryFate::Removed, ResolveInstallEntry(s, 0));
  EXPECT_STREQ("set,w!up.INF", s.EntryName);
  EXPECT_STREQ("C:\\Program Files\\Numora\\set,w!up.INF", s.EntryTarget);
  EXPECT_EQ(EntryFate::Removed, ResolveInstallEntry(s, -1));
  EXPECT_STREQ("set,w!up.exe", s.EntryName);
  EXPECT_STREQ("C:\\Program Files\\Numora\\set,w!up.exe", s.EntryTarget);
}

TEST_F(ScriptTest, ListsEndAtTheFirstGap) {
  WriteScript(Header() + "1=Numora.exe\r\n2=Numora.DLL\r\n4=Numora.hlp\r\n3=\r\n"
              "[Group]\r\n1=ヌモラ,Numora.exe\r\n2=ヘルプ,Numora.hlp\r\n4=x,y\r\n");
  ASSERT_EQ(1, Start());
  EXPECT_EQ(2, s.InstallCount);
  EXPECT_EQ(2, s.GroupCount);
}

TEST_F(ScriptTest, AGroupEntryWithoutACommaEndsTheGroupList) {
  const std::pair<std::string, int> cases[] = {
      {"1=ヌモラ\r\n2=a,b\r\n", 0},
      {"1=a,b\r\n2=" + std::string(Hyou) + WideComma + "\r\n3=c,d\r\n", 1},
      {"", 0},
  };
  for (const auto& c : cases) {
    WriteScript(Header() + "[Group]\r\n" + c.first);
    ASSERT_EQ(1, Start());
    EXPECT_EQ(c.second, s.GroupCount) << c.first;
  }
}

TEST_F(ScriptTest, GroupEntriesGiveNameAndTargetBelowTheInstallFolder) {
  WriteScript(Header() + "[Group]\r\n1=ヌモラ,Numora.exe\r\n2=ヘルプ,Numora.exe,/help x\r\n");
  ASSERT_EQ(1, Start());
  ReadGroupEntry(s, 1);
  EXPECT_STREQ("ヌモラ", s.EntryName);
  EXPECT_STREQ("C:\\Program Files\\Numora\\Numora.exe", s.EntryTarget);
  EXPECT_EQ(std::strlen(s.InstallFolder), s.EntryBaseEnd);
  ReadGroupEntry(s, 2);
  EXPECT_STREQ("ヘルプ", s.EntryName);
  EXPECT_STREQ("C:\\Program Files\\Numora\\Numora.exe,/help x", s.EntryTarget);
  ReadGroupEntry(s, 3);
  EXPECT_STREQ("", s.EntryName);
}

TEST_F(ScriptTest, PathRules) {
  struct Case {
    std::string path;
    int relative, fileName, absoluteFolder;
  };
  const Case cases[] = {
      {"a.txt", 1, 1, 0},        {"sub\\a.txt", 1, 0, 0},     {"sub/a.txt", 1, 0, 0},
      {"", 0, 0, 0},             {"..", 0, 0, 0},             {". .", 0, 0, 0},
      {"a\\", 0, 0, 0},          {"C:\\", 0, 0, 1},           {"C:\\Soft", 0, 0, 1},
      {"C:\\Soft\\", 0, 0, 1},   {"C:\\Soft\\\\", 0, 0, 0},   {"C:\\..\\", 0, 0, 0},
      {"C:Soft", 0, 0, 0},       {"\\\\srv\\x\\", 0, 0, 0},   {"1:\\Soft", 0, 0, 0},
      {std::string("C:\\") + Hyou + "\\", 0, 0, 1},
      {std::string(Hyou) + "\\a", 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.relative, IsPlainRelativePath(c.path.c_str())) << c.path;
    EXPECT_EQ(c.fileName, IsPlainFileName(c.path.c_str())) << c.path;
    EXPECT_EQ(c.absoluteFolder, IsAbsoluteFolder(c.path.c_str())) << c.path;
  }
  EXPECT_EQ(1, PathCovers("C:\\WINDOWS", "c:\\windows\\system\\"));
  EXPECT_EQ(1, PathCovers("C:\\", "C:\\WINDOWS"));
  EXPECT_EQ(1, PathCovers("C:\\WINDOWS\\", "C:\\WINDOWS"));
  EXPECT_EQ(0, PathCovers("C:\\WIN", "C:\\WINDOWS"));
  EXPECT_EQ(0, PathCovers("C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS"));
  // Double-byte characters compare exactly: 0x95 0x5C is no 0x95 0x7C.
  EXPECT_EQ(0, PathCovers("C:\\\x95\x5C", "C:\\\x95\x7C"));
}

}  // namespace
