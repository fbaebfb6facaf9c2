// What an installation changes on the machine: folders, copies, shortcuts and the uninstall
// entry, and the step sequence that the copy page runs one step at a time.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "mbcs.h"
#include "session.h"

namespace {

constexpr int ProgressBarId = 1003;
constexpr int CopyStatusId = 1008;

// Value names under ShellFoldersKey, by ShellFolderKind.
constexpr const char* ShellFolderNames[] = {"Programs", "Desktop", "Startup"};

constexpr char DoneText[] = "インストールが完了しました。「完了」を押すと起動します。";
constexpr char IncompleteText[] =
    "一部のファイルをインストールできませんでした。";
constexpr char FileInTheWayText[] =
    " - 同じ名前のファイルが既に存在するのでフォルダが作成できません。";
constexpr char FolderFailedText[] = " のフォルダ作成に失敗しました。";
constexpr char InUseText[] = " は他で使用中のため上書きできません。";
constexpr char CopyFailedText[] = " のコピーに失敗しました。";
constexpr char RefusedEntryText[] =
    " - 設定ファイルのこの指定ではインストールできません。このファイルをスキップします。";

bool IsDriveRoot(const char* path) {
  char letter = path[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path[1] == ':' && path[2] == '\\' && !path[3];
}

// CreateFolderLevel for every backslash in path from `from` on, each on the path up to and
// including it; stops at the first failure.
int CreateLevelsFrom(SetupSession& s, char* path, char* from) {
  for (char* backslash = FindChar(from, '\\'); backslash; backslash = FindChar(backslash + 1, '\\')) {
    char kept = backslash[1];
    backslash[1] = '\0';
    int made = CreateFolderLevel(s, path);
    backslash[1] = kept;
    if (!made) return 0;
  }
  return 1;
}

void MakeShortcut(const SetupSession& s, const char* folder, const char* name, const char* target,
                  const char* arguments) {
  char link[MAX_PATH];
  CopyBounded(link, sizeof link, folder);
  if (!IsPlainFileName(name) || !AppendBounded(link, sizeof link, name) ||
      !AppendBounded(link, sizeof link, ".lnk")) {
    return;
  }
  SaveShellLink(link, target, arguments, name, s.InstallFolder);
}

// The Group entries' shortcuts in the folder named Title: the text after an entry's first comma
// is the target below the install folder, up to a further comma that starts the arguments.
void MakeGroupShortcuts(SetupSession& s, char* folder) {
  if (!IsPlainFileName(s.Title) || !AppendBounded(folder, MAX_PATH, s.Title) ||
      !AppendBounded(folder, MAX_PATH, "\\")) {
    return;
  }
  CreateFolderLevel(s, folder);
  for (int n = 1; n <= s.GroupCount; ++n) {
    ReadGroupEntry(s, n);
    char* arguments = FindChar(s.EntryTarget + s.EntryBaseEnd, ',');
    if (arguments) *arguments++ = '\0';
    MakeShortcut(s, folder, s.EntryName, s.EntryTarget, arguments);
  }
}

}  // namespace

int CreateFolderLevel(SetupSession& s, char* path) {
  if (IsDriveRoot(path)) return 1;
  const char* lastBackslash = FindLastBackslash(path);
  char* trailing = lastBackslash && !lastBackslash[1] ? path + (lastBackslash - path) : nullptr;
  if (trailing) *trailing = '\0';

  int made;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(path, &found);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    made = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!made) ShowErrorBox(s.OwnerWindow, path, FileInTheWayText);
  } else {
    made = CreateDirectoryA(path, nullptr) != 0;
    if (!made) ShowErrorBox(s.OwnerWindow, path, FolderFailedText);
  }

  if (trailing) *trailing = '\\';
  return made;
}

int CreateFolderChain(SetupSession& s, char* path) {
  bool hasDrive = path[0] && path[1] == ':' && path[2] == '\\';
  return hasDrive ? CreateLevelsFrom(s, path, path + 3) : CreateFolderLevel(s, path);
}

// A refused entry (empty EntryTarget) is reported and skipped.
int CopyInstallEntry(SetupSession& s) {
  if (!s.EntryTarget[0]) {
    ShowErrorBox(s.OwnerWindow, s.EntryName, RefusedEntryText);
    return 0;
  }
  if (!CreateLevelsFrom(s, s.EntryTarget, s.EntryTarget + s.EntryBaseEnd)) return 0;

  char source[MAX_PATH];
  CopyBounded(source, sizeof source, s.SourceFolder);
  if (AppendBounded(source, sizeof source, s.EntryName) &&
      CopyFileA(source, s.EntryTarget, FALSE)) {
    SetFileAttributesA(s.EntryTarget, FILE_ATTRIBUTE_NORMAL);
    return 1;
  }
  switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
      ShowErrorBox(s.OwnerWindow, s.EntryTarget, InUseText);
      return 0;
    case ERROR_FILE_EXISTS:
      return 1;
  }
  ShowErrorBox(s.OwnerWindow, s.EntryName, CopyFailedText);
  return 0;
}

// Step 0 makes the install folder, steps 1 to n + 2 copy entries -1 to n, step n + 3 makes the
// shortcuts and the uninstall entry. A failed folder or copy is counted, never stops the run.
void RunInstallStep(SetupSession& s, HWND copyPage) {
  const int lastStep = s.InstallCount + 3;
  if (s.StepCounter > lastStep) return;
  if (s.StepCounter == 0) {
    SendDlgItemMessageA(copyPage, ProgressBarId, PBM_SETRANGE, 0, MAKELPARAM(0, lastStep));
    if (!CreateFolderChain(s, s.InstallFolder)) ++s.FailedSteps;
  } else if (s.StepCounter < lastStep) {
    ResolveInstallEntry(s, s.StepCounter - 2);
    if (!CopyInstallEntry(s)) ++s.FailedSteps;
  } else {
    if (s.StartupShortcut) MakeShortcuts(s, ShellFolderKind::Startup);
    if (s.ProgramsShortcut) MakeShortcuts(s, ShellFolderKind::Programs);
    if (s.DesktopShortcut) MakeShortcuts(s, ShellFolderKind::Desktop);
    WriteUninstallEntry(s);
  }
  SendDlgItemMessageA(copyPage, ProgressBarId, PBM_DELTAPOS, 1, 0);
  ++s.StepCounter;

  if (s.StepCounter > lastStep) {
    ShowWindow(GetDlgItem(copyPage, ProgressBarId), SW_HIDE);
    SetDlgItemTextA(copyPage, CopyStatusId, s.FailedSteps ? IncompleteText : DoneText);
    PostMessageA(s.WizardFrame, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH);
  } else {
    PostMessageA(copyPage, WM_COMMAND, IDOK, 0);
  }
}

int ReadShellFolder(ShellFolderKind kind, char* folder, size_t size) {
  HKEY key;
  if (size < 2 ||
      RegOpenKeyExA(HKEY_CURRENT_USER, ShellFoldersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD length = static_cast<DWORD>(size - 1);  // room for a terminator the data may lack
  LSTATUS status = RegQueryValueExA(key, ShellFolderNames[static_cast<int>(kind)], nullptr,
                                    nullptr, reinterpret_cast<BYTE*>(folder), &length);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return 0;
  folder[length] = '\0';
  return folder[0] && EnsureTrailingBackslash(folder, size);
}

// Programs with Group entries: a folder named Title holding one shortcut per entry. Otherwise
// one shortcut named Title to Install entry 1.
void MakeShortcuts(SetupSession& s, ShellFolderKind kind) {
  char folder[MAX_PATH];
  if (!ReadShellFolder(kind, folder, sizeof folder)) return;
  BeginShellLinks();
  if (kind == ShellFolderKind::Programs && s.GroupCount > 0) {
    MakeGroupShortcuts(s, folder);
  } else if (ResolveInstallEntry(s, 1) != EntryFate::Refused) {
    MakeShortcut(s, folder, s.Title, s.EntryTarget, nullptr);
  }
  EndShellLinks();
}

void WriteUninstallEntry(SetupSession& s) {
  char keyPath[MAX_PATH];
  CopyBounded(keyPath, sizeof keyPath, UninstallKeyBase);
  if (!AppendBounded(keyPath, sizeof keyPath, s.Folder)) return;
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  char command[2 * MAX_PATH + 8] = "\"";
  AppendBounded(command, sizeof command, s.InstallFolder);
  AppendBounded(command, sizeof command, s.ProgramFileName);
  AppendBounded(command, sizeof command, "\" /r");
  RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.Title),
                 static_cast<DWORD>(std::strlen(s.Title) + 1));
  RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                 static_cast<DWORD>(std::strlen(command) + 1));
  RegCloseKey(key);
}
