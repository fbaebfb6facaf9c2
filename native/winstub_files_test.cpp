// The stand-in file system and profile files.
#include "winstub_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Opens with OPEN_ALWAYS, so a missing file is created and an existing one is kept. Read and write
// sharing lets a second handle open the same file while the first is still open.
HANDLE OpenForAppend(const char* path) {
  return CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Succeeds only when WriteFile reports success and the reported count equals the whole text. It
// passes a real count pointer because a null one makes the call fail, as the truncation test below
// shows.
bool Write(HANDLE file, const std::string& text) {
  DWORD written = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

TEST_F(WinstubTest, DrivePathsMapIntoTheDriveFolder) {
  std::string root = winstub::DriveRoot();
  EXPECT_EQ(root + "/C/Numora.log", winstub::HostPath("C:\\\\Numora.log"));
  // The lowercase drive letter becomes "C". The "." part is dropped, and "x" is cancelled by the
  // ".." after it, leaving a/b.
  EXPECT_EQ(root + "/C/a/b", winstub::HostPath("c:\\a\\.\\x\\..\\b"));
  // A ".." at the drive root stays at the root, so any number of them cannot climb above C.
  EXPECT_EQ(root + "/C/b", winstub::HostPath("C:\\..\\..\\b"));
  EXPECT_EQ(root + "/D/\x95\x5C", winstub::HostPath("D:/\x95\x5C"));
  // Relative paths and server-share paths have no drive letter and map to an empty string.
  EXPECT_EQ("", winstub::HostPath("relative\\file"));
  EXPECT_EQ("", winstub::HostPath("\\\\server\\share"));
}

// Every spelling the platform resolves to one existing entry.
TEST_F(WinstubTest, NamesFollowThePlatformsRules) {
  winstub::PutFile("C:\\Program Files\\Common Files\\a.txt", "a");
  winstub::MakeFolder("C:\\Program Data");
  winstub::PutFile("C:\\WINDOWS\\win.ini", "w");
  const std::string files = winstub::DriveRoot() + "/C/Program Files";
  // Short names are numbered in name order. "Program Data" sorts before "Program Files", so
  // PROGRA~1 is the data folder and PROGRA~2 is the files folder.
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\program files", files},
      {"C:\\PROGRA~1", winstub::DriveRoot() + "/C/Program Data"},  // the first in name order
      {"C:\\PROGRA~2", files},
      {"C:\\Program Files.", files},
      {"C:\\Program Files . .\\", files},
      {"C:\\PROGRA~2\\COMMON~1\\A.TXT", files + "/Common Files/a.txt"},
      {"c:\\windows\\WIN.INI", winstub::DriveRoot() + "/C/WINDOWS/win.ini"},
      {"C:\\Program Files\\...\\x", files + "/x"},
      {"C:\\New Folder.\\b", winstub::DriveRoot() + "/C/New Folder/b"},  // a missing part
  };
  // Streaming the input spelling names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(c.second, winstub::HostPath(c.first)) << c.first;

  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA("C:\\progra~2", &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  // The find data was already filled in by FindFirstFileA, so closing the handle first does not
  // affect the checks below.
  FindClose(find);
  EXPECT_STREQ("Program Files", found.cFileName);
  EXPECT_STREQ("PROGRA~2", found.cAlternateFileName);
  char shortPath[MAX_PATH];
  // The 26 returned is the length of "C:\PROGRA~2\COMMON~1\A.TXT" without its terminator: 3 + 8 +
  // 1 + 8 + 1 + 5.
  EXPECT_EQ(26u, GetShortPathNameA("C:\\Program Files\\Common Files\\a.txt", shortPath,
                                   sizeof shortPath));
  EXPECT_STREQ("C:\\PROGRA~2\\COMMON~1\\A.TXT", shortPath);
}

// A junction reads through to its target's contents. DeleteFileA refuses it, and RemoveDirectoryA
// deletes only the link, leaving the target's file in place.
TEST_F(WinstubTest, AJunctionIsAReparsePointThatRemovesAlone) {
  winstub::PutFile("C:\\target\\kept.txt", "kept");
  winstub::MakeJunction("C:\\inst\\link", "C:\\target");
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            GetFileAttributesA("C:\\inst\\link"));
  EXPECT_EQ("kept", winstub::ReadFile("C:\\inst\\link\\kept.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\inst\\link"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\inst\\link"));
  EXPECT_FALSE(winstub::FolderExists("C:\\inst\\link"));
  EXPECT_EQ("kept", winstub::ReadFile("C:\\target\\kept.txt"));
}

// Each append handle writes at the current end of the file rather than at its own position.
// Interleaved writes from two handles therefore land in call order.
TEST_F(WinstubTest, AppendingHandlesAlwaysWriteAtTheEnd) {
  HANDLE first = OpenForAppend("C:\\Numora.log");
  HANDLE second = OpenForAppend("C:\\Numora.log");
  ASSERT_NE(INVALID_HANDLE_VALUE, first);
  ASSERT_NE(INVALID_HANDLE_VALUE, second);
  EXPECT_TRUE(Write(first, "one\r\n"));
  EXPECT_TRUE(Write(second, "two\r\n"));
  EXPECT_TRUE(Write(first, "three\r\n"));
  EXPECT_EQ(2u, winstub::OpenFileCount());
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  // A handle that is already closed cannot be closed again.
  EXPECT_FALSE(CloseHandle(second));
  EXPECT_EQ(0u, winstub::OpenFileCount());
  EXPECT_EQ("one\r\ntwo\r\nthree\r\n", winstub::ReadFile("C:\\Numora.log"));
}

// These opens fail for a missing folder, a drive that does not exist, a drive root, and
// OPEN_EXISTING on a missing file. A failed open creates no file and leaves no handle counted as
// open.
TEST_F(WinstubTest, OpeningFailsWithoutTheFolderOrOnAFolder) {
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppend("C:\\Missing\\Numora.log"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppend("D:\\Numora.log"));  // no drive D
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppend("C:\\"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("C:\\new.txt", GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(winstub::FileExists("C:\\Missing\\Numora.log"));
  EXPECT_EQ(0u, winstub::OpenFileCount());
}

TEST_F(WinstubTest, CreateAlwaysTruncatesAndWriteNeedsACountPointer) {
  HANDLE file = OpenForAppend("C:\\f.txt");
  ASSERT_TRUE(Write(file, "old text"));
  CloseHandle(file);
  // CREATE_ALWAYS empties the existing "old text". After the write below, the file holds only
  // "new".
  file = CreateFileA("C:\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // A null written-count pointer makes WriteFile fail without writing, which is why the file ends
  // as "new" and not "xnew".
  EXPECT_FALSE(WriteFile(file, "x", 1, nullptr, nullptr));
  EXPECT_TRUE(Write(file, "new"));
  CloseHandle(file);
  EXPECT_EQ("new", winstub::ReadFile("C:\\f.txt"));
}

// --- Setup program services -------------------------------------------------------------------

TEST_F(WinstubTest, FileChangesFailWithThePlatformsErrors) {
  winstub::PutFile("C:\\dir\\a.txt", "a");
  winstub::PutFile("C:\\dir\\held.exe", "running");
  winstub::SetFileInUse("C:\\dir\\held.exe", true);
  // The read-only attribute on a.txt is what the access-denied copy and delete cases below depend
  // on.
  ASSERT_TRUE(SetFileAttributesA("C:\\dir\\a.txt", FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char* what;
    // Each case's call returns its success flag; for CreateFileA that flag is whether the handle
    // is valid. GetLastError is checked right after each call.
    std::function<BOOL()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"copy from a missing file", [] { return CopyFileA("C:\\none.txt", "C:\\b.txt", FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"copy into a missing folder",
       [] { return CopyFileA("C:\\dir\\a.txt", "C:\\no\\b.txt", FALSE); }, ERROR_PATH_NOT_FOUND},
      {"copy over a held file",
       [] { return CopyFileA("C:\\dir\\a.txt", "C:\\dir\\held.exe", FALSE); },
       ERROR_SHARING_VIOLATION},
      {"open a held file for writing",
       [] {
         return CreateFileA("C:\\dir\\held.exe", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr) != INVALID_HANDLE_VALUE;
       },
       ERROR_SHARING_VIOLATION},
      {"copy over a read-only file",
       [] { return CopyFileA("C:\\dir\\held.exe", "C:\\dir\\a.txt", FALSE); }, ERROR_ACCESS_DENIED},
      {"copy that must not replace",
       [] { return CopyFileA("C:\\dir\\held.exe", "C:\\dir\\a.txt", TRUE); }, ERROR_FILE_EXISTS},
      {"delete a read-only file", [] { return DeleteFileA("C:\\dir\\a.txt"); }, ERROR_ACCESS_DENIED},
      {"delete a held file", [] { return DeleteFileA("C:\\dir\\held.exe"); }, ERROR_ACCESS_DENIED},
      {"delete a missing file", [] { return DeleteFileA("C:\\dir\\none"); }, ERROR_FILE_NOT_FOUND},
      {"make an existing folder", [] { return CreateDirectoryA("C:\\dir", nullptr); },
       ERROR_ALREADY_EXISTS},
      {"make a folder without its parent", [] { return CreateDirectoryA("C:\\x\\y", nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"remove a folder with files", [] { return RemoveDirectoryA("C:\\dir"); },
       ERROR_DIR_NOT_EMPTY},
  };
  // Every case must fail and leave its own error code.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
  // None of the failed calls may leave a handle open or change either file's contents.
  EXPECT_EQ(0u, winstub::OpenFileCount());
  EXPECT_EQ("a", winstub::ReadFile("C:\\dir\\a.txt"));
  EXPECT_EQ("running", winstub::ReadFile("C:\\dir\\held.exe"));
}

TEST_F(WinstubTest, FindingListsAFolderInNameOrderOrOneEntry) {
  winstub::PutFile("C:\\dir\\b.txt", "b");
  winstub::PutFile("C:\\dir\\A.GID", "a");
  winstub::MakeFolder("C:\\dir\\sub");
  WIN32_FIND_DATAA found;
  // The "*.*" pattern lists "." and ".." first, then the folder's entries in name order, folders
  // included.
  HANDLE find = FindFirstFileA("C:\\dir\\*.*", &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  std::vector<std::string> names{found.cFileName};
  while (FindNextFileA(find, &found)) names.push_back(found.cFileName);
  // The walk ends when FindNextFileA fails with ERROR_NO_MORE_FILES.
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  EXPECT_EQ((std::vector<std::string>{".", "..", "A.GID", "b.txt", "sub"}), names);
  EXPECT_EQ(1u, winstub::OpenFindCount());
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(0u, winstub::OpenFindCount());

  // A pattern without wildcards finds only that one entry, here a folder with just the directory
  // attribute.
  find = FindFirstFileA("C:\\dir\\sub", &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), found.dwFileAttributes);
  FindClose(find);
  // A missing name or a missing folder fails, and neither leaves a find handle open.
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA("C:\\dir\\none", &found));
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA("C:\\none\\*.*", &found));
  EXPECT_EQ(0u, winstub::OpenFindCount());
}

TEST_F(WinstubTest, TheProfileWriterRemovesSectionsKeysAndKeepsTheRest) {
  winstub::PutFile("C:\\W.INI", "[a]\r\nx=1\r\n[Rename]\r\nNUL=C:\\A\r\nNUL=C:\\B\r\n[b]\r\ny=2");
  char block[64];
  // Section names match regardless of case, and both duplicate NUL keys are kept. The 18 returned
  // excludes the final null: "NUL=C:\A" plus null is 9, and "NUL=C:\B" plus null is 9 more.
  // Reading 19 bytes therefore includes the double null.
  DWORD length = GetPrivateProfileSectionA("rename", block, sizeof block, "C:\\W.INI");
  EXPECT_EQ(std::string("NUL=C:\\A\0NUL=C:\\B\0\0", 19), std::string(block, length + 1));
  // A null key removes the whole section, header and lines, and keeps the surrounding sections.
  EXPECT_TRUE(WritePrivateProfileStringA("Rename", nullptr, nullptr, "C:\\W.INI"));
  EXPECT_EQ("[a]\r\nx=1\r\n[b]\r\ny=2", winstub::ReadFile("C:\\W.INI"));
  // The key matches "x" in "[a]" regardless of case, and the line is rewritten with the new
  // spelling "X=3".
  EXPECT_TRUE(WritePrivateProfileStringA("A", "X", "3", "C:\\W.INI"));
  // A missing section is appended after the last line, with a CRLF added because the file had no
  // trailing one.
  EXPECT_TRUE(WritePrivateProfileStringA("c", "z", "4", "C:\\W.INI"));
  EXPECT_EQ("[a]\r\nX=3\r\n[b]\r\ny=2\r\n[c]\r\nz=4", winstub::ReadFile("C:\\W.INI"));
  // All-null arguments write nothing and only count a flush.
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\W.INI"));
  EXPECT_EQ(1u, winstub::ProfileFlushes());

  char value[4];
  EXPECT_EQ(1u, GetPrivateProfileStringA("C", "Z", "", value, sizeof value, "C:\\W.INI"));
  EXPECT_STREQ("4", value);
  winstub::PutFile("C:\\W.INI", "[c]\r\nz = \"12345\" \r\n");
  // The quotes and surrounding blanks are dropped, and the value is cut to fit the 4-byte buffer.
  // Three characters plus the null fit, so 3 is returned.
  EXPECT_EQ(3u, GetPrivateProfileStringA("c", "z", "", value, sizeof value, "C:\\W.INI"));
  EXPECT_STREQ("123", value);
}

TEST_F(WinstubTest, TheProfileReaderDropsQuotesAndBlanksAndIgnoresCase) {
  // The line starting with ";" is skipped. Keys are matched after trimming blanks, and single
  // quotes are dropped as double quotes are.
  winstub::PutFile("C:\\S.INF",
                   "; a script\r\n[install]\r\n  TITLE =  \"ヌモラ 1\"  \r\nfolder='Numora'\r\n");
  char value[32];
  GetPrivateProfileStringA("Install", "Title", "", value, sizeof value, "C:\\S.INF");
  EXPECT_STREQ("ヌモラ 1", value);
  GetPrivateProfileStringA("INSTALL", "Folder", "", value, sizeof value, "C:\\S.INF");
  EXPECT_STREQ("Numora", value);
}

TEST_F(WinstubTest, DelayedDeletionExistsOnTheNtFamilyOnly) {
  // On the default NT-family system, a null target with MOVEFILE_DELAY_UNTIL_REBOOT queues the
  // path for deletion even though no such file exists.
  EXPECT_TRUE(MoveFileExA("C:\\a.exe", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  winstub::SetWindows(winstub::Windows::Win95);
  // The Win95 setting rejects delayed deletion and queues nothing, so only a.exe is pending.
  EXPECT_FALSE(MoveFileExA("C:\\b.exe", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
  EXPECT_EQ(std::vector<std::string>{"C:\\a.exe"}, winstub::PendingDeletions());
}

}  // namespace
