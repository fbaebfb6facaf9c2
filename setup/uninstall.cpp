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
constexpr size_t RenameFileLimit = 65536;  // a larger rename file is left alone
constexpr char RenameFreshEnding[] = ".NEW";
constexpr char RenamePreviousEnding[] = ".OLD";
constexpr char EndOfFileMark = 0x1A;

// Paths: the same parts, ignoring case.
bool SamePath(const char* a, const char* b) { return PathCovers(a, b) && PathCovers(b, a); }

// The vendor key goes with its last product: only when nothing is left in it.
void DeleteVendorKeyIfEmpty(HKEY root, const char* vendorKey) {
  HKEY key;
  if (RegOpenKeyExA(root, vendorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char name[256];
  DWORD nameLength = sizeof name;
  bool empty = RegEnumKeyA(key, 0, name, sizeof name) == ERROR_NO_MORE_ITEMS &&
               RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr) ==
                   ERROR_NO_MORE_ITEMS;
  RegCloseKey(key);
  if (empty) RegDeleteKeyA(root, vendorKey);
}

// With a record, only the keys that it names as made by the installation.
bool MayDeleteKey(const SetupSession& s, bool recorded, const char* text) {
  RecordKind kind;
  return !recorded || (FindRecord(s, text, &kind) && kind == RecordKind::NewKey);
}

void RemoveRegEntries(SetupSession& s, bool recorded) {
  char value[EntrySize];
  for (int n = 1;; ++n) {
    DWORD length = ReadNumberedEntry(s, "Reg", n, value, sizeof value);
    if (!value[0]) return;
    HKEY root;
    const char* path;
    size_t vendorEnd = 0;
    if (length >= sizeof value - 1 || !ParseRegEntry(value, &root, &path, &vendorEnd)) {
      ShowErrorBox(s.OwnerWindow, BadRegEntryText);
      continue;
    }
    if (!MayDeleteKey(s, recorded, value)) continue;
    DeleteRegistryTree(root, path);
    // The vendor key as a Reg entry would name it, and as a path below the root.
    char vendorEntry[EntrySize];
    CopyBounded(vendorEntry, static_cast<size_t>(path - value) + vendorEnd + 1, value);
    if (MayDeleteKey(s, recorded, vendorEntry)) {
      DeleteVendorKeyIfEmpty(root, vendorEntry + (path - value));
    }
  }
}

// The install folder must be the one this product's uninstall entry registers, and one that an
// installation may use.
bool IsThisInstallation(const SetupSession& s) {
  return IsAbsoluteFolder(s.InstallFolder) && IsEarlierInstallation(s, s.InstallFolder) &&
         CheckInstallFolder(s, s.InstallFolder) == FolderVerdict::Allowed;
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
    if (SamePath(pending.paths + at, path)) return true;
  }
  return false;
}

// Deletes the destination of Install entry n when the installation made it (with a record, one
// that it names as made; without, one below the install folder); one that is still in use
// elsewhere is remembered as pending.
int DeleteEntryFile(SetupSession& s, int n, PendingFiles& pending, bool recorded) {
  EntryFate fate = ResolveInstallEntry(s, n);
  RecordKind kind;
  bool ours = recorded ? fate != EntryFate::Kept && fate != EntryFate::Refused &&
                             FindRecord(s, s.EntryTarget, &kind) && kind == RecordKind::File
                       : fate == EntryFate::Removed;
  if (!ours) return 1;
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
  // A junction or another reparse point: the link goes, never what it leads to.
  if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder ? RemoveDirectoryA(path) : DeleteFileA(path)) return TreeResult::Done;
    ShowErrorBox(s.OwnerWindow, path, folder ? FolderFailedText : DeleteFailedText);
    return TreeResult::Failed;
  }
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
    if (pending && !kept && result == TreeResult::Done && ScheduleDeleteAtReboot(s, self)) {
      // goes with its files at the next start
    } else {
      ShowErrorBox(s.OwnerWindow, self, FolderFailedText);
      result = TreeResult::Failed;
    }
  }
  return result;
}

void RemoveRecordedShortcuts(const char* record) {
  RecordKind kind;
  char link[2 * MAX_PATH];
  for (const char* at = record; (at = NextRecordLine(at, &kind, link, sizeof link));) {
    if (kind == RecordKind::Shortcut) DeleteFileA(link);
  }
}

// The folders the installation made, the latest first: the install folder with what the program
// made in it at run time (asked about as the files the script does not name), the others only
// when they are empty.
bool RemoveRecordedFolders(SetupSession& s, const char* record, const PendingFiles& pending) {
  constexpr size_t MaxFolders = 256;  // folders past these stay
  static char folders[MaxFolders][MAX_PATH];
  size_t count = 0;
  RecordKind kind;
  char folder[2 * MAX_PATH];
  for (const char* at = record;
       count < MaxFolders && (at = NextRecordLine(at, &kind, folder, sizeof folder));) {
    if (kind == RecordKind::Folder) CopyBounded(folders[count++], MAX_PATH, folder);
  }
  bool removed = true;
  char installFolder[MAX_PATH];
  if (!ResolvePath(s.InstallFolder, installFolder, sizeof installFolder)) return false;
  while (count-- > 0) {
    char* made = folders[count];
    if (SamePath(made, installFolder)) {
      bool pendingAtReboot = false;
      removed = RemoveTree(s, s.InstallFolder, pending, pendingAtReboot) == TreeResult::Done;
    } else {
      CutTrailingBackslash(made);
      RemoveDirectoryA(made);
    }
  }
  return removed;
}

}  // namespace

int UninstallAll(SetupSession& s) {
  if (!IsThisInstallation(s)) {
    ShowErrorBox(s.OwnerWindow, s.InstallFolder, NotThisInstallationText, s.Title,
                 NotThisInstallationText2);
    s.UninstallRefused = 1;
    return 0;
  }
  // While the first program runs nothing is removed, so that a second run completes the work.
  if (ResolveInstallEntry(s, 1) == EntryFate::Removed && IsFileInUse(s.EntryTarget)) {
    ShowErrorBox(s.OwnerWindow, s.EntryTarget, FirstProgramInUseText, s.Title, EndAndRetryText);
    s.UninstallRefused = 1;
    return 0;
  }

  // An installation made before the record was kept is removed by the script alone.
  static char record[RecordLimit];
  bool recorded = ReadRecord(s, record, sizeof record);
  int result = 1;
  RemoveRegEntries(s, recorded);
  PendingFiles pending;
  pending.used = 0;
  for (int n = s.InstallCount; n >= 1; --n) {
    if (DeleteEntryFile(s, n, pending, recorded)) continue;
    result = 0;
    if (n == 1) {
      ShowErrorBox(s.OwnerWindow, s.EntryTarget, FirstProgramFailedText, s.Title,
                   EndAndRetryText);
      return 0;
    }
  }
  if (recorded) {
    RemoveRecordedShortcuts(record);
  } else {
    // The shortcuts' names come from the script, which goes next with the setup program.
    RemoveShortcuts(s, ShellFolderKind::Programs);
    RemoveShortcuts(s, ShellFolderKind::Desktop);
    RemoveShortcuts(s, ShellFolderKind::Startup);
  }
  for (int n = 0; n >= -1; --n) {
    if (!DeleteEntryFile(s, n, pending, recorded)) result = 0;
  }
  if (recorded) {
    DeleteRecord(s);
    if (!RemoveRecordedFolders(s, record, pending)) result = 0;
  } else {
    bool pendingAtReboot = false;
    if (RemoveTree(s, s.InstallFolder, pending, pendingAtReboot) != TreeResult::Done) result = 0;
  }

  char uninstallKey[MAX_PATH];
  if (UninstallKeyPath(s, uninstallKey, sizeof uninstallKey)) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, uninstallKey);
  }
  return result;
}

// A file that another process has loaded cannot be deleted yet: it goes at the next start.
int DeleteInstalledFile(SetupSession& s, const char* path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 1;
  if (DeleteFileA(path)) return 1;
  if (GetLastError() == ERROR_ACCESS_DENIED && IsFileInUse(path) && ScheduleDeleteAtReboot(s, path)) {
    return 1;
  }
  ShowErrorBox(s.OwnerWindow, path, DeleteFailedText);
  return 0;
}

// The launcher's copy: in the system folder, named as the program or with a number before its
// ending. A setup program started with "x" by hand elsewhere (a medium's) is not deleted.
int IsLaunchersCopy(const SetupSession& s) {
  char folder[MAX_PATH], resolvedFolder[MAX_PATH], system[MAX_PATH];
  CopyBounded(folder, sizeof folder, s.OwnPath);
  const char* lastBackslash = FindLastBackslash(folder);
  if (!lastBackslash) return 0;
  const char* name = s.OwnPath + (lastBackslash - folder) + 1;
  folder[lastBackslash - folder] = '\0';
  if (!ResolvePath(folder, resolvedFolder, sizeof resolvedFolder) ||
      !ResolvePath(s.SystemFolder, system, sizeof system) || !SamePath(resolvedFolder, system)) {
    return 0;
  }
  const char* programDot = std::strrchr(s.ProgramFileName, '.');
  const char* nameDot = std::strrchr(name, '.');
  size_t stem = programDot ? static_cast<size_t>(programDot - s.ProgramFileName)
                           : std::strlen(s.ProgramFileName);
  size_t nameStem = nameDot ? static_cast<size_t>(nameDot - name) : std::strlen(name);
  char programStem[MAX_PATH], ownStem[MAX_PATH];
  CopyBounded(programStem, stem + 1 < sizeof programStem ? stem + 1 : sizeof programStem,
              s.ProgramFileName);
  CopyBounded(ownStem, stem + 1 < sizeof ownStem ? stem + 1 : sizeof ownStem, name);
  if (nameStem < stem || !SameName(programStem, ownStem) ||
      !SameName(programDot ? programDot : "", nameDot ? nameDot : "")) {
    return 0;
  }
  for (size_t i = stem; i < nameStem; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
  }
  return 1;
}

int RemoveFolderTree(SetupSession& s, char* folder) {
  static const PendingFiles none = {};
  bool pendingAtReboot = false;
  return RemoveTree(s, folder, none, pendingAtReboot) == TreeResult::Done;
}

namespace {

// A symbolic link key, opened as itself: it holds its target in a REG_LINK value.
bool IsKeyLink(HKEY key) {
  DWORD type = 0;
  return RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) ==
             ERROR_SUCCESS &&
         type == REG_LINK;
}

}  // namespace

// Depth first: a key with subkeys cannot be deleted on the NT family. A subkey that stays is
// stepped over. A symbolic link is never followed and stays.
void DeleteRegistryTree(HKEY key, const char* path) {
  HKEY opened;
  if (RegOpenKeyExA(key, path, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
    if (IsKeyLink(opened)) {
      RegCloseKey(opened);
      return;
    }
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

namespace {

// "[Rename]" in any case, with blanks inside the brackets.
bool IsRenameHeader(const char* line) {
  char name[sizeof RenameSection + 1];
  const char* begin = line + 1;
  while (*begin == ' ' || *begin == '\t') ++begin;
  const char* end = FindChar(begin, ']');
  if (!end) end = begin + std::strlen(begin);
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  size_t length = static_cast<size_t>(end - begin);
  if (length >= sizeof name) return false;
  std::memcpy(name, begin, length);
  name[length] = '\0';
  return SameName(name, RenameSection);
}

// The rename file with the line added and every byte it held kept: the line goes at the end of
// its last Rename section (before an end-of-file mark), or a new section with it goes before the
// mark or at the end. False when the Rename sections with the line pass the block limit or the
// result does not fit.
bool AddRenameLine(const char* text, size_t length, const char* line, char* out, size_t outSize,
                   size_t* outLength) {
  size_t contentEnd = 0;
  while (contentEnd < length && text[contentEnd] != EndOfFileMark) ++contentEnd;
  bool inRename = false, found = false;
  size_t sectionBytes = 0, insertAt = contentEnd;
  for (size_t at = 0; at < contentEnd;) {
    size_t end = at;
    while (end < contentEnd && text[end] != '\n') ++end;
    if (end < contentEnd) ++end;  // with its line end
    size_t start = at;
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    if (start < end && text[start] == '[') {
      char header[2 * sizeof RenameSection + 8];  // a longer header is no Rename header
      size_t headerLength = end - start < sizeof header - 1 ? end - start : sizeof header - 1;
      std::memcpy(header, text + start, headerLength);
      header[headerLength] = '\0';
      inRename = IsRenameHeader(header);
    }
    if (inRename) {
      found = true;
      sectionBytes += end - at;
      insertAt = end;
    }
    at = end;
  }
  const bool lineStart = insertAt == 0 || text[insertAt - 1] == '\n';
  char added[RenameBlockSize] = "";
  if (!lineStart) AppendBounded(added, sizeof added, "\r\n");
  if (!found) AppendBounded(added, sizeof added, "[Rename]\r\n");
  if (!AppendBounded(added, sizeof added, line)) return false;
  size_t addedLength = std::strlen(added);
  if (sectionBytes + addedLength - (lineStart ? 0 : 2) > RenameBlockLimit ||
      length + addedLength > outSize) {
    return false;
  }
  std::memcpy(out, text, insertAt);
  std::memcpy(out + insertAt, added, addedLength);
  std::memcpy(out + insertAt + addedLength, text + insertAt, length - insertAt);
  *outLength = length + addedLength;
  return true;
}

// Writes the whole text to a new file beside path and puts it in the place of path only when
// that write succeeded; the old file stays until then.
bool ReplaceWithNewFile(const char* path, const char* text, size_t length) {
  // Beside it under the same name with another ending (8.3 names on the 95 family's FAT).
  char fresh[MAX_PATH], previous[MAX_PATH];
  const char* dot = std::strrchr(path, '.');
  size_t stem = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
  if (stem + sizeof RenameFreshEnding > sizeof fresh) return false;
  CopyBounded(fresh, stem + 1, path);
  CopyBounded(previous, stem + 1, path);
  AppendBounded(fresh, sizeof fresh, RenameFreshEnding);
  AppendBounded(previous, sizeof previous, RenamePreviousEnding);
  HANDLE file = CreateFileA(fresh, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool complete = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) &&
                  written == length;
  complete = CloseHandle(file) && complete;
  bool hadPrevious = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
  DeleteFileA(previous);
  if (!complete || (hadPrevious && !MoveFileA(path, previous))) {
    DeleteFileA(fresh);
    return false;
  }
  if (!MoveFileA(fresh, path)) {
    if (hadPrevious) MoveFileA(previous, path);
    DeleteFileA(fresh);
    return false;
  }
  DeleteFileA(previous);
  return true;
}

}  // namespace

// Without delayed deletion (the 95 family) a "NUL=" line in the rename file's Rename section
// does it. The file is written anew beside the old one with the line added and every other byte
// as it was, so that neither a failed write nor a line this reading does not understand loses
// another program's pending renames.
int ScheduleDeleteAtReboot(SetupSession& s, const char* path) {
  if (MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    ++s.ScheduledDeletions;
    return 1;
  }

  char renameFile[MAX_PATH];
  char shortPath[MAX_PATH];
  CopyBounded(renameFile, sizeof renameFile, s.WindowsFolder);
  DWORD shortLength = GetShortPathNameA(path, shortPath, sizeof shortPath);
  if (!AppendBounded(renameFile, sizeof renameFile, RenameFileName) || shortLength == 0 ||
      shortLength >= sizeof shortPath) {
    return 0;
  }

  // The profile cache is written out before the file is read.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, renameFile);
  static char old[RenameFileLimit + 1];
  static char fresh[RenameFileLimit + RenameBlockSize];
  DWORD oldLength = 0;
  HANDLE file = CreateFileA(renameFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    bool read = ReadFile(file, old, sizeof old, &oldLength, nullptr) != 0;
    CloseHandle(file);
    if (!read || oldLength > RenameFileLimit) return 0;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return 0;
  }
  char line[MAX_PATH + 8] = "NUL=";
  size_t freshLength = 0;
  if (!AppendBounded(line, sizeof line, shortPath) || !AppendBounded(line, sizeof line, "\r\n") ||
      !AddRenameLine(old, oldLength, line, fresh, sizeof fresh, &freshLength) ||
      !ReplaceWithNewFile(renameFile, fresh, freshLength)) {
    return 0;
  }
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, renameFile);
  ++s.ScheduledDeletions;
  return 1;
}
