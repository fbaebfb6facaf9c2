// Removal of an installation: the script's registry keys, the installed files, the install
// folder, the uninstall entry and the shortcuts, and deletion at the next start of the system.
#include <cstring>

#include "mbcs.h"
#include "session.h"

namespace {

constexpr char BadRegEntryText[] = "Regセクションがおかしいです。";
constexpr char DeleteFailedText[] =
    "の削除に失敗しました。このファイルをスキップして処理を続行します。";
constexpr char FirstProgramFailedText[] = " の削除に失敗しました。";
constexpr char FirstProgramInUseText[] = " は使用中のため削除できません。";
constexpr char EndAndRetryText[] = "を終了して、もう一度アンインストールをやり直してください。";
constexpr char NotThisInstallationText[] = " は";
constexpr char NotThisInstallationText2[] =
    "のインストール先として登録されたフォルダではないため、削除できません。";
constexpr char AskDeleteText[] = " - このファイルを削除してもいいですか？";
constexpr char FolderFailedText[] = " - ディレクトリの削除に失敗しました";

constexpr char RenameFileName[] = "\\WININIT.INI";
constexpr char RenameSection[] = "Rename";
constexpr size_t RenameBlockSize = 32768;
constexpr size_t RenameBlockLimit = 30000;
constexpr char EndOfFileMark = 0x1A;

// The roots a Reg entry may name, recognised by an exact prefix in this order.
struct RegRoot {
  const char* name;
  HKEY key;
};
const RegRoot RegRoots[] = {
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

// Keys that other programs share. A Reg entry never names one of them or a key above one (and
// never a root or a first-level key such as SOFTWARE or SYSTEM).
const char* const SharedKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    "SOFTWARE\\Classes\\CLSID",
    "SOFTWARE\\Policies\\Microsoft",
    "SYSTEM\\CurrentControlSet\\Control",
    "SYSTEM\\CurrentControlSet\\Services",
    "Control Panel\\Desktop",
};

bool SameName(const char* a, const char* b) { return PathCovers(a, b) && PathCovers(b, a); }

// At least two levels below the root, without empty levels (a trailing backslash aside).
bool IsDeepEnough(const char* path) {
  int levels = 0;
  for (const char* part = path;;) {
    const char* backslash = FindChar(part, '\\');
    if (backslash == part || !*part) return !backslash && levels >= 2;
    ++levels;
    if (!backslash) return levels >= 2;
    part = backslash + 1;
  }
}

// The root and key path of a Reg entry; false when it must not be acted on.
bool ParseRegEntry(const char* value, HKEY* root, const char** path) {
  for (const RegRoot& r : RegRoots) {
    size_t length = std::strlen(r.name);
    if (std::strncmp(value, r.name, length) != 0) continue;
    if (!value[length]) return false;  // the bare root
    *root = r.key;
    *path = value + length + 1;  // the separator is skipped whatever it is
    if (!IsDeepEnough(*path)) return false;
    for (const char* shared : SharedKeys) {
      if (PathCovers(*path, shared)) return false;
    }
    return true;
  }
  return false;
}

void RemoveRegEntries(SetupSession& s) {
  char value[EntrySize];
  for (int n = 1;; ++n) {
    DWORD length = ReadNumberedEntry(s, "Reg", n, value, sizeof value);
    if (!value[0]) return;
    HKEY root;
    const char* path;
    if (length >= sizeof value - 1 || !ParseRegEntry(value, &root, &path)) {
      ShowErrorBox(s.OwnerWindow, BadRegEntryText);
      continue;
    }
    DeleteRegistryTree(root, path);
  }
}

// Held by a running program: opening it for writing without sharing is refused.
bool IsInUse(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The install folder must be the one the uninstall entry registers for this product, and never a
// drive root or a folder at or above the Windows, system or Program Files folder.
bool IsThisInstallation(const SetupSession& s) {
  char registered[MAX_PATH];
  if (!ReadRegisteredFolder(s, registered, sizeof registered) ||
      !SameName(registered, s.InstallFolder) || !IsAbsoluteFolder(s.InstallFolder)) {
    return false;
  }
  // A drive root lies above its own Program Files folder.
  char programFiles[MAX_PATH];
  CopyBounded(programFiles, 4, s.InstallFolder);
  AppendBounded(programFiles, sizeof programFiles, "Program Files");
  const char* const kept[] = {s.WindowsFolder, s.SystemFolder, programFiles};
  for (const char* folder : kept) {
    if (*folder && PathCovers(s.InstallFolder, folder)) return false;
  }
  return true;
}

// The files of this removal left for deletion at the next start, each path ending with a zero.
struct PendingFiles {
  char paths[16 * MAX_PATH];
  size_t used;
};

void Remember(PendingFiles& pending, const char* path) {
  size_t length = std::strlen(path) + 1;
  if (pending.used + length >= sizeof pending.paths) return;
  std::memcpy(pending.paths + pending.used, path, length);
  pending.used += length;
}

bool Contains(const PendingFiles& pending, const char* path) {
  for (size_t at = 0; at < pending.used; at += std::strlen(pending.paths + at) + 1) {
    if (SameName(pending.paths + at, path)) return true;
  }
  return false;
}

// Deletes the destination of Install entry n unless it is kept; one that is still in use
// elsewhere is remembered as pending.
int DeleteEntryFile(SetupSession& s, int n, PendingFiles& pending) {
  if (ResolveInstallEntry(s, n) != EntryFate::Removed) return 1;
  if (!DeleteInstalledFile(s, s.EntryTarget)) return 0;
  if (GetFileAttributesA(s.EntryTarget) != INVALID_FILE_ATTRIBUTES) Remember(pending, s.EntryTarget);
  return 1;
}

// A help index file: its name reads "gid" after its first dot, in any case.
bool IsHelpIndex(const char* name) {
  const char* dot = FindChar(name, '.');
  return dot && SameName(dot + 1, "gid");
}

void CutTrailingBackslash(char* folder) {
  const char* last = FindLastBackslash(folder);
  if (last && !last[1] && last - folder > 2) folder[last - folder] = '\0';
}

void DeleteShortcut(const char* folder, const char* name) {
  char link[MAX_PATH];
  CopyBounded(link, sizeof link, folder);
  if (IsPlainFileName(name) && AppendBounded(link, sizeof link, name) &&
      AppendBounded(link, sizeof link, ".lnk")) {
    DeleteFileA(link);
  }
}

enum class TreeResult { Done, Failed, Stopped };

// A file that goes at the next start gets no question; its folder then goes with it.
TreeResult RemoveTree(SetupSession& s, char* folder, const PendingFiles& files,
                      bool& pendingAtReboot);

TreeResult RemoveEntry(SetupSession& s, const char* folder, const WIN32_FIND_DATAA& found,
                       const PendingFiles& files, bool& pending, bool& kept) {
  char path[MAX_PATH];
  CopyBounded(path, sizeof path, folder);
  if (!AppendBounded(path, sizeof path, found.cFileName)) return TreeResult::Failed;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    bool pendingBelow = false;
    TreeResult result = AppendBounded(path, sizeof path, "\\")
                            ? RemoveTree(s, path, files, pendingBelow)
                            : TreeResult::Stopped;
    pending = pending || pendingBelow;
    return result == TreeResult::Done ? result : TreeResult::Stopped;
  }
  if (IsHelpIndex(found.cFileName)) {
    return DeleteInstalledFile(s, path) ? TreeResult::Done : TreeResult::Failed;
  }
  if (Contains(files, path)) {
    pending = true;
    return TreeResult::Done;
  }
  char question[3 * MAX_PATH];
  CopyBounded(question, sizeof question, path);
  AppendBounded(question, sizeof question, AskDeleteText);
  switch (MessageBoxA(s.OwnerWindow, question, s.Title, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
      return TreeResult::Stopped;
    case IDYES:
      return DeleteInstalledFile(s, path) ? TreeResult::Done : TreeResult::Failed;
  }
  kept = true;
  return TreeResult::Done;
}

TreeResult RemoveTree(SetupSession& s, char* folder, const PendingFiles& files,
                      bool& pendingAtReboot) {
  char pattern[MAX_PATH];
  CopyBounded(pattern, sizeof pattern, folder);
  if (!AppendBounded(pattern, sizeof pattern, "*.*")) return TreeResult::Stopped;

  TreeResult result = TreeResult::Done;
  bool pending = false, kept = false;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, "..")) continue;
      TreeResult entry = RemoveEntry(s, folder, found, files, pending, kept);
      if (entry != TreeResult::Done) result = entry;
    } while (result != TreeResult::Stopped && FindNextFileA(find, &found));
    FindClose(find);
  }
  pendingAtReboot = pendingAtReboot || pending;
  if (result == TreeResult::Stopped) return result;

  char self[MAX_PATH];
  CopyBounded(self, sizeof self, folder);
  CutTrailingBackslash(self);
  if (GetFileAttributesA(self) != INVALID_FILE_ATTRIBUTES && !RemoveDirectoryA(self)) {
    if (pending && !kept && result == TreeResult::Done) {
      ScheduleDeleteAtReboot(s, self);
    } else {
      ShowErrorBox(s.OwnerWindow, self, FolderFailedText);
      result = TreeResult::Failed;
    }
  }
  return result;
}

}  // namespace

int UninstallAll(SetupSession& s) {
  if (!IsThisInstallation(s)) {
    ShowErrorBox(s.OwnerWindow, s.InstallFolder, NotThisInstallationText, s.Title,
                 NotThisInstallationText2);
    return 0;
  }
  // While the first program runs nothing is removed, so that a second run completes the work.
  if (ResolveInstallEntry(s, 1) == EntryFate::Removed && IsInUse(s.EntryTarget)) {
    ShowErrorBox(s.OwnerWindow, s.EntryTarget, FirstProgramInUseText, s.Title, EndAndRetryText);
    return 0;
  }

  int result = 1;
  RemoveRegEntries(s);
  PendingFiles pending;
  pending.used = 0;
  for (int n = s.InstallCount; n >= 1; --n) {
    if (DeleteEntryFile(s, n, pending)) continue;
    result = 0;
    if (n == 1) {
      ShowErrorBox(s.OwnerWindow, s.EntryTarget, FirstProgramFailedText, s.Title,
                   EndAndRetryText);
      return 0;
    }
  }
  // The shortcuts' names come from the script, which goes next with the setup program.
  RemoveShortcuts(s, ShellFolderKind::Programs);
  RemoveShortcuts(s, ShellFolderKind::Desktop);
  RemoveShortcuts(s, ShellFolderKind::Startup);
  for (int n = 0; n >= -1; --n) {
    if (!DeleteEntryFile(s, n, pending)) result = 0;
  }
  bool pendingAtReboot = false;
  if (RemoveTree(s, s.InstallFolder, pending, pendingAtReboot) != TreeResult::Done) result = 0;

  char uninstallKey[MAX_PATH];
  CopyBounded(uninstallKey, sizeof uninstallKey, UninstallKeyBase);
  if (AppendBounded(uninstallKey, sizeof uninstallKey, s.Folder)) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, uninstallKey);
  }
  return result;
}

// A file that another process has loaded cannot be deleted yet: it goes at the next start.
int DeleteInstalledFile(SetupSession& s, const char* path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 1;
  if (DeleteFileA(path)) return 1;
  if (GetLastError() == ERROR_ACCESS_DENIED && IsInUse(path)) {
    ScheduleDeleteAtReboot(s, path);
    return 1;
  }
  ShowErrorBox(s.OwnerWindow, path, DeleteFailedText);
  return 0;
}

int RemoveFolderTree(SetupSession& s, char* folder) {
  static const PendingFiles none = {};
  bool pendingAtReboot = false;
  return RemoveTree(s, folder, none, pendingAtReboot) == TreeResult::Done;
}

// Depth first: a key with subkeys cannot be deleted on the NT family. A subkey that stays is
// stepped over.
void DeleteRegistryTree(HKEY key, const char* path) {
  HKEY opened;
  if (RegOpenKeyExA(key, path, 0, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
    char previous[256] = "";
    char name[256];
    DWORD index = 0;
    while (RegEnumKeyA(opened, index, name, sizeof name) == ERROR_SUCCESS) {
      if (SameName(name, previous)) {
        ++index;
      } else {
        DeleteRegistryTree(opened, name);
        CopyBounded(previous, sizeof previous, name);
      }
    }
    RegCloseKey(opened);
  }
  RegDeleteKeyA(key, path);
}

// Only the shortcuts the installation made, and the group folder when that leaves it empty.
void RemoveShortcuts(SetupSession& s, ShellFolderKind kind) {
  char folder[MAX_PATH];
  if (!ReadShellFolder(kind, folder, sizeof folder)) return;
  if (kind != ShellFolderKind::Programs || s.GroupCount == 0) {
    DeleteShortcut(folder, s.Title);
    return;
  }
  if (!IsPlainFileName(s.Title) || !AppendBounded(folder, sizeof folder, s.Title) ||
      !AppendBounded(folder, sizeof folder, "\\")) {
    return;
  }
  for (int n = 1; n <= s.GroupCount; ++n) {
    ReadGroupEntry(s, n);
    DeleteShortcut(folder, s.EntryName);
  }
  CutTrailingBackslash(folder);
  RemoveDirectoryA(folder);
}

// Without delayed deletion (the 95 family) a "NUL=" line in the rename file's Rename section
// does it. The section is written back whole at the end of the file (over an end-of-file mark),
// after the profile writer has taken it out and flushed its cache.
void ScheduleDeleteAtReboot(SetupSession& s, const char* path) {
  if (MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return;

  char renameFile[MAX_PATH];
  char shortPath[MAX_PATH];
  CopyBounded(renameFile, sizeof renameFile, s.WindowsFolder);
  DWORD shortLength = GetShortPathNameA(path, shortPath, sizeof shortPath);
  if (!AppendBounded(renameFile, sizeof renameFile, RenameFileName) || shortLength == 0 ||
      shortLength >= sizeof shortPath) {
    return;
  }

  char lines[RenameBlockSize] = "";
  char block[RenameBlockSize] = "[Rename]\r\n";
  GetPrivateProfileSectionA(RenameSection, lines, sizeof lines, renameFile);
  bool fits = true;
  for (const char* line = lines; *line && fits; line += std::strlen(line) + 1) {
    if (!FindChar(line, '=')) continue;
    fits = AppendBounded(block, sizeof block, line) && AppendBounded(block, sizeof block, "\r\n");
  }
  fits = fits && AppendBounded(block, sizeof block, "NUL=") &&
         AppendBounded(block, sizeof block, shortPath) &&
         AppendBounded(block, sizeof block, "\r\n");
  size_t blockLength = std::strlen(block);
  if (!fits || blockLength > RenameBlockLimit) return;

  // Made when missing, before the section is taken out of it.
  HANDLE file = CreateFileA(renameFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  CloseHandle(file);
  WritePrivateProfileStringA(RenameSection, nullptr, nullptr, renameFile);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, renameFile);

  file = CreateFileA(renameFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char last = 0;
  DWORD read = 0;
  if (SetFilePointer(file, -1, nullptr, FILE_END) != INVALID_SET_FILE_POINTER) {
    ReadFile(file, &last, 1, &read, nullptr);
  }
  SetFilePointer(file, read == 1 && last == EndOfFileMark ? -1 : 0, nullptr, FILE_END);
  DWORD written;
  // The section header starts a line of its own.
  if (read == 1 && last != EndOfFileMark && last != '\n') WriteFile(file, "\r\n", 2, &written, nullptr);
  WriteFile(file, block, static_cast<DWORD>(blockLength), &written, nullptr);
  CloseHandle(file);
}
