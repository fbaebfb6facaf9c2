#include "log.h"

#include <gtest/gtest.h>
#include <winstub.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_text.h"
#include "settings.h"

namespace {

const char kDefaultLog[] = "C:\\Numora.log";

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }
  void TearDown() override {
    EXPECT_EQ(0u, winstub::OpenFileCount()) << "the log was left open";
    EXPECT_EQ(0u, winstub::OpenKeyCount());
  }
  static std::string Log() { return winstub::ReadFile(kDefaultLog); }

  DWORD enabled = 1;
};

TEST_F(LogTest, HeaderOfAKeypadPress) {
  {
    LogStream log(enabled);
    log.Open();
    log.EventHeader(0, 104, 0x00480001);
  }
  EXPECT_EQ(LogLines({LogDashes, "RecodeCheck(0,104,4718593)", "キーボード入力情報を受け取る",
                      " WPARAM:00000068", " LPARAM:00480001", " 回数:0001", " CODE:48",
                      " 拡張キー:0", " 予約:00", " ALT:0", " 前回キー:0", " 現在ｷｰ:0"}),
            Log());
}

#if defined(__GNUC__) && !defined(__clang__)
TEST_F(LogTest, TextsAreShiftJisBytes) {
  {
    LogStream log(enabled);
    log.Open();
    log.EventHeader(0, 104, 0x00480001);
  }
  // 現在ｷｰ: two double-byte kanji and two half-width katakana
  EXPECT_NE(std::string::npos, Log().find("\r\n \x8C\xBB\x8D\xDD\xB7\xB0:0\r\n"));
}
#endif

TEST_F(LogTest, FieldBlockOfOtherEvents) {
  struct Case {
    int code;
    WPARAM wParam;
    LPARAM lParam;
    const char* call;
    std::vector<std::string> fields;
  } cases[] = {
      {0, 104, winstub::MakeLParam({VK_NUMPAD8, 0x48, false, true}, true),
       "RecodeCheck(0,104,-1069023231)",
       {"00000068", "C0480001", "0001", "48", "0", "00", "0", "1", "1"}},
      {0, 'K', winstub::MakeLParam({'K', 0, false, false}, false), "RecodeCheck(0,75,1)",
       {"0000004B", "00000001", "0001", "00", "0", "00", "0", "0", "0"}},
      {-1, 33, 0x01E00080, "RecodeCheck(-1,33,31457408)",
       {"00000021", "01E00080", "FFFFFF80", "FFFFFFE0", "1", "00", "0", "0", "0"}},
      {3, 18, 0x3E000001, "RecodeCheck(3,18,1040187393)",
       {"00000012", "3E000001", "0001", "00", "0", "0F", "1", "0", "0"}},
      // A 64-bit lParam with bit 31 set shows as the 32-bit system's negative value.
      {0, 0, LPARAM{0x80000000}, "RecodeCheck(0,0,-2147483648)",
       {"00000000", "80000000", "0000", "00", "0", "00", "0", "0", "1"}},
  };
  const char* labels[] = {" WPARAM:", " LPARAM:", " 回数:", " CODE:", " 拡張キー:",
                          " 予約:",   " ALT:",    " 前回キー:", " 現在ｷｰ:"};
  for (const Case& c : cases) {
    winstub::Reset();
    {
      LogStream log(enabled);
      log.Open();
      log.EventHeader(c.code, c.wParam, c.lParam);
    }
    std::vector<std::string> expected{LogDashes, c.call, "キーボード入力情報を受け取る"};
    for (size_t i = 0; i < c.fields.size(); ++i) expected.push_back(labels[i] + c.fields[i]);
    EXPECT_EQ(LogLines(expected), Log()) << c.call;
  }
}

TEST_F(LogTest, NumbersAndCharacters) {
  {
    LogStream log(enabled);
    log.Open();
    log.Text("s").Signed(0).Text(" ").Signed(-1).Text(" ").Signed(2147483647).Text(" ");
    log.Signed(-2147483647 - 1).EndLine();
    log.Text("u").Unsigned(0).Text(" ").Unsigned(4294967295u).EndLine();
    log.Text("c").Char('K').Char(0x14B).Char(0x0A).EndLine();  // a line feed byte goes out as CR LF
    log.Line("i:", 20);
    log.Line("r:", -5);
  }
  EXPECT_EQ(LogLines({"s0 -1 2147483647 -2147483648", "u0 4294967295", "cKK", "", "i:20", "r:-5"}),
            Log());
}

TEST_F(LogTest, TextLineBreaksBecomeCrLfAndDashesAreOneLine) {
  {
    LogStream log(enabled);
    log.Open();
    log.Text("a\nb").EndLine();
    log.Dashes();
  }
  EXPECT_EQ(LogLines({"a", "b", LogDashes}), Log());
}

TEST_F(LogTest, EntriesAreWrittenOnlyWhileLoggingIsOn) {
  LogStream log(enabled);
  log.Open();
  log.Line("one");
  enabled = 0;
  log.Line("two");
  log.EventHeader(0, 104, 0x00480001);
  log.AlwaysLine("このマシンのＯＳは");
  enabled = 1;
  log.Line("three");
  log.Close();
  EXPECT_EQ(LogLines({"one", "このマシンのＯＳは", "three"}), Log());
}

TEST_F(LogTest, ALineReachesTheFileAtItsLineEndInOneWrite) {
  LogStream first(enabled), second(enabled);
  first.Open();
  second.Open();
  first.Text("first ").Signed(1);
  second.Line("second");
  EXPECT_EQ(LogLines({"second"}), Log());
  first.EndLine();
  second.Line("third");
  first.Text("unfinished");
  first.Close();  // flushes what is left
  second.Close();
  EXPECT_EQ(LogLines({"second", "first 1", "third"}) + "unfinished", Log());
}

// Writers take turns through a lock on a byte beyond the file's end; one that cannot get it
// in time writes all the same.
TEST_F(LogTest, ALockHeldElsewhereDelaysButNeverLosesALine) {
  HANDLE other = CreateFileA(kDefaultLog, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, other);
  ASSERT_TRUE(LockFile(other, 0xFFFFFFF0, 0, 1, 0));
  {
    LogStream log(enabled);
    log.Open();
    log.Line("waited");
  }
  EXPECT_EQ(LogLines({"waited"}), Log());
  UnlockFile(other, 0xFFFFFFF0, 0, 1, 0);
  CloseHandle(other);
}

TEST_F(LogTest, LinesLongerThanTheBufferAreWrittenWhole) {
  const std::string longLine(1000, 'x');
  const std::string fullLine(511, 'y');  // its CR LF does not fit behind it
  {
    LogStream log(enabled);
    log.Open();
    log.Line(longLine.c_str());
    log.Text(fullLine.c_str()).Text("\n").Text(fullLine.c_str()).EndLine();
  }
  EXPECT_EQ(LogLines({longLine, fullLine, fullLine}), Log());
}

TEST_F(LogTest, NoFileWhileLoggingIsOff) {
  DWORD log = 7;
  RegReadDword(SettingsKey, LogValue, &log, 0);  // absent: no log
  LogStream stream(log);
  stream.Open();
  EXPECT_FALSE(stream.IsOpen());
  stream.Line("nothing");
  stream.AlwaysLine("nothing");
  stream.Close();
  EXPECT_FALSE(winstub::FileExists(kDefaultLog));
}

TEST_F(LogTest, TheFileLivesInTheInstallFolder) {
  struct Case {
    const char* install;  // nullptr: absent
    const char* path;
  } cases[] = {
      {nullptr, "C:\\\\Numora.log"},
      {"C:\\Program Files\\Numora", "C:\\Program Files\\Numora\\Numora.log"},
      {"C:\\\x95\x5C", "C:\\\x95\x5C\\Numora.log"},  // 表, whose trail byte is a backslash
  };
  for (const Case& c : cases) {
    winstub::Reset();
    if (c.install) {
      RegWriteString(SettingsKey, InstallValue, c.install);
      PlaceLibraryIn(c.install);
    }
    char path[260];
    ASSERT_TRUE(BuildLogPath(path, sizeof path)) << c.path;
    EXPECT_STREQ(c.path, path);
    {
      LogStream log(enabled);
      log.Open();
      log.Line("entry");
    }
    EXPECT_EQ(LogLines({"entry"}), winstub::ReadFile(c.path)) << c.path;
  }
}

TEST_F(LogTest, AMissingFolderGivesAStreamThatIgnoresWrites) {
  RegWriteString(SettingsKey, InstallValue, "C:\\Gone");
  winstub::SetModulePath("C:\\Gone\\Numora.DLL");
  LogStream log(enabled);
  log.Open();
  EXPECT_FALSE(log.IsOpen());
  log.EventHeader(0, 104, 0x00480001);
  log.AlwaysLine("x");
  log.Close();
  EXPECT_FALSE(winstub::FileExists("C:\\Gone\\Numora.log"));
  EXPECT_FALSE(winstub::FileExists(kDefaultLog));
}

TEST_F(LogTest, AnInstallValueThatFillsThePathIsTheLongestTaken) {
  std::string fits = "C:\\" + std::string(245, 'a');  // 248 characters: the path takes 260 bytes
  RegWriteString(SettingsKey, InstallValue, fits.c_str());
  winstub::SetModulePath(fits + "\\Numora.DLL");
  char path[260];
  ASSERT_TRUE(BuildLogPath(path, sizeof path));
  EXPECT_EQ(fits + "\\Numora.log", path);

  std::memset(path, '#', sizeof path);
  EXPECT_FALSE(BuildLogPath(path, 12));

  // One character more, and the library's own path would not fit the loader's 260 bytes: such
  // a value names no library folder and reads as absent.
  std::string tooLong = fits + "b";
  RegWriteString(SettingsKey, InstallValue, tooLong.c_str());
  winstub::SetModulePath(tooLong + "\\Numora.DLL");
  ASSERT_TRUE(BuildLogPath(path, sizeof path));
  EXPECT_STREQ("C:\\\\Numora.log", path);

  // A value that does not even fit its 260-byte read buffer reads as absent.
  std::string unreadable = "C:\\" + std::string(300, 'c');
  RegWriteString(SettingsKey, InstallValue, unreadable.c_str());
  ASSERT_TRUE(BuildLogPath(path, sizeof path));
  EXPECT_STREQ("C:\\\\Numora.log", path);
}

TEST_F(LogTest, InstallIsTakenOnlyWhenItNamesTheLibrarysOwnFolder) {
  PlaceLibraryIn("C:\\Program Files\\Numora");
  const char* const others[] = {
      "C:\\Elsewhere",
      "C:\\Program Files",             // above it
      "C:\\Program Files\\Numora2",   // a longer name that starts the same
      "C:\\Program Files\\Numora\\",  // with a separator after it
      "C:\\Program Files\\Num",       // a shorter one
  };
  for (const char* other : others) {
    winstub::MakeFolder(other);
    RegWriteString(SettingsKey, InstallValue, other);
    char path[260];
    ASSERT_TRUE(BuildLogPath(path, sizeof path));
    EXPECT_STREQ("C:\\\\Numora.log", path) << other;
  }
}

// A user who may not write the library's folder (nor the drive's root) finds the log in a
// folder of that user's own.
TEST_F(LogTest, AUserWhoCannotWriteTheFolderLogsInTheirOwnTemporaryFolder) {
  winstub::SetWindows(winstub::Windows::Win10);
  PlaceLibraryIn("C:\\Program Files\\Numora");
  winstub::ProtectFolder("C:\\", false);
  winstub::ProtectFolder("C:\\Program Files", true);
  const std::string own = winstub::TempFolderOf("hanako") + "Numora.log";
  winstub::MakeFolder(winstub::TempFolderOf("hanako"));
  const char* const installs[] = {"C:\\Program Files\\Numora", nullptr};
  for (const char* install : installs) {
    winstub::RunAs({"Administrator", true, true, false});
    if (install) {
      RegWriteString(SettingsKey, InstallValue, install);
    } else {
      HKEY key;
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, KEY_SET_VALUE, &key));
      RegDeleteValueA(key, InstallValue);
      RegCloseKey(key);
    }
    winstub::RunAs({"hanako", false, false, false});
    {
      LogStream log(enabled);
      log.Open();
      log.Line(install ? "install" : "none");
    }
  }
  EXPECT_EQ(LogLines({"install", "none"}), winstub::ReadFile(own));
  EXPECT_FALSE(winstub::FileExists("C:\\Program Files\\Numora\\Numora.log"));
  EXPECT_FALSE(winstub::FileExists(kDefaultLog));

  // Whoever may write the install folder still logs there.
  winstub::RunAs({"Administrator", true, true, false});
  RegWriteString(SettingsKey, InstallValue, "C:\\Program Files\\Numora");
  {
    LogStream log(enabled);
    log.Open();
    log.Line("administrator");
  }
  EXPECT_EQ(LogLines({"administrator"}),
            winstub::ReadFile("C:\\Program Files\\Numora\\Numora.log"));
}

}  // namespace
