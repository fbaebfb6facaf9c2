// The install mode: the navy background window with the banner and, in front of it, the
// four-page wizard (agreement, folder, shortcuts, copy).
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "codepage.h"
#include "mbcs.h"
#include "resource.h"
#include "session.h"

namespace {

// Fill under the banner: PaintBackground ORs the banner bitmap onto it with SRCPAINT, so black
// banner pixels show as navy and all others keep at least their own colour.
constexpr COLORREF Navy = RGB(0, 0, 128);
// One-shot timer of the copy page: it is set on PSN_SETACTIVE and killed on its first tick, which
// posts the IDOK that runs the first install step.
constexpr UINT CopyTimer = 1;
constexpr UINT CopyTimerMs = 300;
// Private message in the WM_APP range. The agreement page posts it to itself so that
// TellAboutCodePage runs after WM_INITDIALOG has returned.
constexpr UINT WM_TELL_CODE_PAGE = WM_APP + 1;
// Room for the joined agreement: every line's bytes plus two for each CR LF between lines, and the
// terminator. Each append is given this size as its bound.
constexpr size_t AgreementSize = 5120;
// A drive whose tenth of free space reaches this (about 100 MB free) passes without a question.
constexpr unsigned long long EnoughTenth = 10485760;
// About a tenth of a megabyte, so a tenth of the free space divided by it gives megabytes. For 50
// MB free: 5,242,880 / 104,448 = 50.
constexpr unsigned long long MegabyteOfTenth = 104448;  // T / this = free megabytes, roughly
// Preset in the file name box, so that the save dialog can be closed with OK. AcceptFolder's
// caller keeps only the folder part of the result.
constexpr char DummyFileName[] = "dummy";

constexpr char RootFolderText[] = "ルートディレクトリにはインストールできません。";
constexpr char DrivePathText[] =
    "「C:\\Soft」のように、ドライブ名も含めた正しいパス名を指定してください。";
constexpr char LongFolderText[] =
    "インストール先のフォルダ名が長すぎます。短いフォルダを指定してください。";
// This text and the next one start with a blank because ShowErrorBox joins them after the folder
// path.
constexpr char ProtectedFolderText[] = " にはインストールできません。別のフォルダを指定してください。";
constexpr char HoldsOtherText[] =
    " には他のファイルがあります。新しいフォルダか空のフォルダを指定してください。";
constexpr char BrowseTitle[] = "参照";
constexpr char FreeSpaceText[] =
    "指定されたドライブの残り容量が %uメガバイトしかありません。かまわずにインストールしますか？";

// The licence agreement (3,084 bytes in 69 lines), one line each; assembled with CR LF at page
// start-up.
constexpr const char* AgreementLines[] = {
    "ソフトウェア使用許諾契約書（2001年版）",
    "",
    "本契約は、お客様と株式会社ベラリオン（以下「当社」）との間の、"
    "ソフトウェア製品「ヌモラ」（以下「本ソフトウェア」）の使用に関する契約です。ご一読ください。",
    "",
    "第1条（使用許諾）",
    "当社は、お客様に対し、"
    "本契約の条項に従って本ソフトウェアを使用する非独占的な権利を許諾します。",
    "",
    "お客様は、本ソフトウェアを、"
    "お客様が所有または管理する1台のコンピュータにインストールして使用することができます。",
    "",
    "本ソフトウェアを2台以上のコンピュータで使用される場合は、"
    "その台数分の使用許諾をあらかじめ当社から受けてください。",
    "",
    "本ソフトウェアをインストールし、または使用された時点で、"
    "お客様は本契約に同意されたものとみなします。",
    "",
    "第2条（著作権）",
    "本ソフトウェアおよび付属の文書に関する著作権その他の知的財産権は、当社に帰属します。",
    "",
    "本ソフトウェアは、日本国の著作権法および国際条約によって保護されています。",
    "",
    "本契約は、"
    "本ソフトウェアに関する著作権その他のいかなる権利もお客様に譲渡するものではありません。",
    "",
    "お客様は、本ソフトウェアに付された著作権表示その他の表示を削除し、"
    "または変更してはなりません。",
    "",
    "第3条（禁止事項）",
    "お客様は、当社の書面による事前の承諾なしに、本ソフトウェアを第三者に譲渡、"
    "貸与してはなりません。",
    "",
    "お客様は、本ソフトウェアを逆コンパイル、逆アセンブルその他の方法で解析してはなりません。",
    "",
    "お客様は、本ソフトウェアの全部または一部を改変し、"
    "または他のソフトウェアに組み込んではなりません。",
    "",
    "お客様は、本ソフトウェアを法令または公序良俗に反する目的に使用し、"
    "または第三者に使用させてはなりません。",
    "",
    "第4条（複製）",
    "お客様は、バックアップの目的に限り、本ソフトウェアを1部複製することができます。",
    "",
    "複製物には、本ソフトウェアに付された著作権表示をそのまま付さなければなりません。",
    "",
    "複製物の保管および取り扱いについても、本ソフトウェアと同様に本契約の各条項が適用されます。",
    "",
    "前各項に定める場合を除き、お客様は本ソフトウェアの全部または一部を複製してはなりません。",
    "",
    "第5条（保証の否認）",
    "本ソフトウェアは現状のまま提供されます。当社は、"
    "本ソフトウェアの動作に誤りがないことを保証しません。",
    "",
    "当社は、本ソフトウェアがお客様の特定の目的に適合することを保証しません。",
    "",
    "当社は、"
    "本ソフトウェアがすべてのコンピュータおよびソフトウェアと共に動作することを保証しません。",
    "",
    "本ソフトウェアの選択、導入および使用の結果については、"
    "すべてお客様ご自身が責任を負うものとします。",
    "",
    "第6条（責任の制限）",
    "当社は、"
    "本ソフトウェアの使用または使用できないことによって生じた損害について責任を負いません。",
    "",
    "前項の損害には、データの消失、業務の中断、逸失利益その他の間接的な損害を含みます。",
    "",
    "当社が損害の可能性について事前に知らされていた場合であっても、前各項の定めは変わりません。",
    "",
    "ただし、当社の故意または重大な過失による損害については、この限りではありません。",
    "",
    "第7条（契約の終了）",
    "お客様が本契約のいずれかの条項に違反された場合、当社は直ちに本契約を終了することができます。",
    "",
    "お客様は、本ソフトウェアおよびその複製物のすべてを破棄することにより、本契約を終了できます。",
    "",
    "本契約が終了した場合、"
    "お客様は本ソフトウェアおよびその複製物のすべてを破棄しなければなりません。",
    "",
    "本契約に関する紛争については、日本国の法律を準拠法とし、"
    "当社の本店所在地を管轄する地方裁判所を第一審の専属的合意管轄裁判所とします。",
    "",
    "以上",
    "株式会社ベラリオン",
};

// Reads back the session pointer that TakeSession stored in the page's DWLP_USER slot during
// WM_INITDIALOG.
SetupSession& SessionOf(HWND page) {
  return *reinterpret_cast<SetupSession*>(GetWindowLongPtrA(page, DWLP_USER));
}

// For a property sheet page, WM_INITDIALOG's lParam points to the page's PROPSHEETPAGEA, and that
// structure's lParam is the session set by RunInstallWizard. The page's parent is the wizard
// frame, which is kept for button changes and centring.
SetupSession& TakeSession(HWND page, LPARAM initParam) {
  auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEA*>(initParam);
  SetWindowLongPtrA(page, DWLP_USER, sheetPage->lParam);
  auto& s = SessionOf(page);
  s.WizardFrame = GetParent(page);
  return s;
}

// Posted rather than sent, so the frame applies the button mask after the current notification has
// been handled.
void SetWizardButtons(SetupSession& s, DWORD buttons) {
  PostMessageA(s.WizardFrame, PSM_SETWIZBUTTONS, 0, buttons);
}

// Answers a wizard notification: 0 lets the page go on, -1 keeps it.
INT_PTR Answer(HWND page, LONG_PTR result) {
  // A dialog procedure returns a notification result through DWLP_MSGRESULT; returning TRUE tells
  // the sheet to read it.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
  return TRUE;
}

// For WM_NOTIFY, lParam points to an NMHDR header whose code names the notification.
UINT NotifyCode(LPARAM lParam) { return reinterpret_cast<const NMHDR*>(lParam)->code; }

// --- Agreement page --------------------------------------------------------------------------

void LoadAgreement(HWND edit) {
  // Static, so the 5,120 bytes stay off the stack. It is cleared on each call, so a second load
  // starts empty instead of appending.
  static char text[AgreementSize];
  text[0] = '\0';
  for (const char* line : AgreementLines) {
    // text[0] shows whether anything has been written yet. The first line is not empty, so every
    // later line, blank ones included, gets its CR LF, and the blank entries become paragraph
    // gaps.
    if (text[0]) AppendBounded(text, sizeof text, "\r\n");
    AppendBounded(text, sizeof text, line);
  }
  SetWindowTextA(edit, text);
}

INT_PTR CALLBACK AgreementPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto& s = TakeSession(page, lParam);
      CenterOnScreen(s.WizardFrame);
      LoadAgreement(GetDlgItem(page, IDC_AGREEMENT_TEXT));
      SetForegroundWindow(s.WizardFrame);
      PostMessageA(page, WM_TELL_CODE_PAGE, 0, 0);  // once the page shows
      return TRUE;
    }
    case WM_TELL_CODE_PAGE:
      TellAboutCodePage(SessionOf(page).WizardFrame);
      return TRUE;
    case WM_NOTIFY:
      // On every notification, not only on activation, the edit control's selection collapses to
      // the start of the text.
      SendDlgItemMessageA(page, IDC_AGREEMENT_TEXT, EM_SETSEL, 0, 0);
      // The first page offers only Next, with no Back.
      if (NotifyCode(lParam) == PSN_SETACTIVE) SetWizardButtons(SessionOf(page), PSWIZB_NEXT);
      return Answer(page, 0);
  }
  return FALSE;
}

// --- Folder page -----------------------------------------------------------------------------

// The folder in the edit box, or the nearest folder above it that exists.
void NearestExistingFolder(HWND page, char* folder, size_t size) {
  GetDlgItemTextA(page, IDC_FOLDER_EDIT, folder, static_cast<int>(size));
  for (;;) {
    // A trailing backslash is left on the path here, as in "C:\Soft\", when it is checked.
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // Trace for "C:\Soft\New" when only C:\Soft exists: the check fails, the path is cut after the
    // last backslash to "C:\Soft\", and the next pass finds that folder. A path with no backslash
    // ends empty, and the dialog then gets no start folder.
    const char* last = FindLastBackslash(folder);
    if (!last) {
      folder[0] = '\0';
      return;
    }
    if (!last[1]) {  // a trailing backslash: look at the part before it
      folder[last - folder] = '\0';
      last = FindLastBackslash(folder);
      if (!last) {
        folder[0] = '\0';
        return;
      }
    }
    folder[last - folder + 1] = '\0';
    // At index 2 or less the cut path is a root such as "C:\", which is returned without checking
    // whether it exists.
    if (last - folder <= 2) return;  // the drive root
  }
}

// The old-style dialog with the template's title, starting at the folder in the edit box.
void BrowseFolder(SetupSession& s, HWND page) {
  char start[MAX_PATH];
  NearestExistingFolder(page, start, sizeof start);
  char path[MAX_PATH];
  lstrcpynA(path, DummyFileName, sizeof path);
  OPENFILENAMEA dialog = {};
  // Without OFN_EXPLORER, OFN_ENABLETEMPLATE makes lpTemplateName replace the whole dialog. The
  // version-4.00 structure size leaves out the newer fields.
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  dialog.hwndOwner = page;
  dialog.hInstance = GetModuleHandleA(nullptr);
  // Filter pairs are double-terminated: the literal's own NUL supplies the final one.
  dialog.lpstrFilter = "*.*\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = sizeof path;
  dialog.lpstrInitialDir = start[0] ? start : nullptr;
  dialog.lpstrTitle = BrowseTitle;
  dialog.Flags = OFN_ENABLETEMPLATE | OFN_NOCHANGEDIR;
  dialog.lpTemplateName = MAKEINTRESOURCEA(IDD_BROWSE);
  // nFileOffset is where the file name begins. Cutting there keeps the chosen folder; the bound
  // check keeps the write inside path.
  if (GetSaveFileNameA(&dialog) && dialog.nFileOffset < sizeof path) {
    path[dialog.nFileOffset] = '\0';  // the folder with its trailing backslash
    SetDlgItemTextA(page, IDC_FOLDER_EDIT, path);
  }
  // The current directory is set back to the source folder whatever the dialog did to it.
  SetCurrentDirectoryA(s.SourceFolder);
}

// The tenth of the free space on the folder's drive, or 0 when it cannot be read.
unsigned long long FreeSpaceTenth(const char* folder) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(folder, sizeof full, full, nullptr);
  // Only drive-letter paths of the form "X:\..." are measured. A UNC path returns 0, so
  // AcceptFolder asks about a drive with 0 MB free.
  if (length == 0 || length >= sizeof full || full[1] != ':' || full[2] != '\\') return 0;
  char root[4];
  // A size of 4 copies three characters and the terminator, giving the root, such as "C:\".
  lstrcpynA(root, full, sizeof root);
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    return 0;
  // Dividing the cluster count first keeps the product small. For example, 30,000 free clusters of
  // 8 sectors of 512 bytes give 3,000 × 4,096 = 12,288,000, which is at least EnoughTenth, so no
  // question is asked.
  return static_cast<unsigned long long>(freeClusters / 10) * sectorsPerCluster * bytesPerSector;
}

bool HasWildcard(const char* path) { return FindChar(path, '*') || FindChar(path, '?'); }

// The folder page's check of the typed folder; true when the wizard may go on.
bool AcceptFolder(SetupSession& s, HWND page) {
  // The typed text goes straight into the session, so a refused folder is also what PSN_SETACTIVE
  // puts back into the box.
  char* folder = s.InstallFolder;
  GetDlgItemTextA(page, IDC_FOLDER_EDIT, folder, MAX_PATH);
  // If s.Folder is "Prog", "D:\Tools" becomes "D:\Tools\", then "D:\Tools\Prog", then
  // "D:\Tools\Prog\". But "D:\Program Files" already contains "Prog", so nothing is appended to
  // it. Any step that would overflow MAX_PATH makes fits false.
  bool fits = EnsureTrailingBackslash(folder, MAX_PATH) &&
              AppendFolderIfAbsent(s, folder, MAX_PATH) &&
              EnsureTrailingBackslash(folder, MAX_PATH);
  // Three characters or fewer after these steps is a drive root such as "C:\".
  if (fits && lstrlenA(folder) <= 3) {
    ShowErrorBox(page, RootFolderText);
    return false;
  }
  // "." and ".." parts, and parts of dots and blanks, are refused with the others.
  if (!fits || !IsAbsoluteFolder(folder) || HasWildcard(folder)) {
    ShowErrorBox(page, DrivePathText);
    return false;
  }
  if (InstallFolderTooLong(s, folder)) {
    ShowErrorBox(page, LongFolderText);
    return false;
  }
  // Every verdict other than Allowed and HoldsOther gets the protected-folder message.
  switch (CheckInstallFolder(s, folder)) {
    case FolderVerdict::Allowed:
      break;
    case FolderVerdict::HoldsOther:
      ShowErrorBox(page, folder, HoldsOtherText);
      return false;
    default:
      ShowErrorBox(page, folder, ProtectedFolderText);
      return false;
  }
  s.OwnerWindow = page;
  if (!ProbeFolderChain(s, folder)) return false;

  unsigned long long tenth = FreeSpaceTenth(folder);
  // Enough space passes silently. Otherwise the user decides, and the approximate megabytes are
  // shown in the question.
  if (tenth >= EnoughTenth) return true;
  char question[256];
  std::snprintf(question, sizeof question, FreeSpaceText,
                static_cast<unsigned>(tenth / MegabyteOfTenth));
  return MessageBoxA(page, question, s.Title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto& s = TakeSession(page, lParam);
      CenterOnScreen(s.WizardFrame);
      // The limit keeps the typed text within the MAX_PATH buffers that GetDlgItemTextA fills
      // elsewhere.
      SendDlgItemMessageA(page, IDC_FOLDER_EDIT, EM_LIMITTEXT, MAX_PATH - 1, 0);
      char prompt[TitleSize + 64];
      std::snprintf(prompt, sizeof prompt, "%sのインストール先を指定してください", s.Title);
      SetDlgItemTextA(page, IDC_FOLDER_PROMPT, prompt);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_FOLDER_BROWSE) BrowseFolder(SessionOf(page), page);
      return TRUE;
    case WM_NOTIFY: {
      auto& s = SessionOf(page);
      switch (NotifyCode(lParam)) {
        case PSN_SETACTIVE:
          SetWizardButtons(s, PSWIZB_BACK | PSWIZB_NEXT);
          // Each activation refills the box from the session, so the box shows the last text the
          // page stored there.
          SetDlgItemTextA(page, IDC_FOLDER_EDIT, s.InstallFolder);
          return Answer(page, 0);
        case PSN_WIZNEXT:
          // A refused folder keeps the wizard on this page, with the message already shown.
          return Answer(page, AcceptFolder(s, page) ? 0 : -1);
      }
      return FALSE;
    }
  }
  return FALSE;
}

// --- Shortcuts page --------------------------------------------------------------------------

INT_PTR CALLBACK ShortcutsPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto& s = TakeSession(page, lParam);
      // The Startup box starts checked. Without ModernShell the desktop box is disabled, so the
      // user cannot change it and its creation state is what gets read.
      CheckDlgButton(page, IDC_STARTUP_SHORTCUT, BST_CHECKED);
      if (!s.ModernShell) EnableWindow(GetDlgItem(page, IDC_DESKTOP_SHORTCUT), FALSE);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto& s = SessionOf(page);
      switch (NotifyCode(lParam)) {
        case PSN_SETACTIVE:
          SetWizardButtons(s, PSWIZB_BACK | PSWIZB_NEXT);
          return Answer(page, 0);
        case PSN_WIZNEXT:
          // The start menu's programs always get their shortcuts; the check box labelled for
          // the start menu chooses the Startup folder's.
          s.ProgramsShortcut = 1;
          s.StartupShortcut = IsDlgButtonChecked(page, IDC_STARTUP_SHORTCUT) == BST_CHECKED;
          s.DesktopShortcut = IsDlgButtonChecked(page, IDC_DESKTOP_SHORTCUT) == BST_CHECKED;
          return Answer(page, 0);
      }
      return FALSE;
    }
  }
  return FALSE;
}

// --- Copy page -------------------------------------------------------------------------------

// Starts the first installed program as the logged-on user and opens the script's "Open"
// document; nothing when that program was not installed.
void StartInstalled(SetupSession& s, HWND page) {
  // Nothing is started unless the first program was actually installed.
  if (!s.FirstProgramInstalled) return;
  SetCurrentDirectoryA(s.InstallFolder);
  // The program runs only when its entry was not refused and has a name.
  if (ResolveInstallEntry(s, 1) != EntryFate::Refused && s.EntryName[0])
    StartFirstProgram(s.EntryTarget, s.InstallFolder);
  char open[EntrySize];
  // The "Open" key of the "Install" section in the script; its default is empty, and an empty
  // value opens nothing. The document is opened with the install folder as its working directory.
  GetPrivateProfileStringA("Install", "Open", "", open, sizeof open, s.ScriptPath);
  if (open[0]) ShellExecuteA(page, "open", open, nullptr, s.InstallFolder, SW_SHOWNORMAL);
}

// The last text may name the files that failed: it takes the place of the hidden progress bar.
void ShowFinalTextWhole(HWND page) {
  // The rectangle is in dialog units; MapDialogRect turns it into pixels for this page's font.
  RECT area = {19, 43, 19 + 234, 43 + 62};
  MapDialogRect(page, &area);
  SetWindowPos(GetDlgItem(page, IDC_COPY_STATUS), nullptr, area.left, area.top,
               area.right - area.left, area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK CopyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      TakeSession(page, lParam).OwnerWindow = page;
      return TRUE;
    case WM_TIMER:
      // The timer is killed on its first tick, so it starts the step sequence only once.
      KillTimer(page, CopyTimer);
      PostMessageA(page, WM_COMMAND, IDOK, 0);
      return TRUE;
    case WM_COMMAND: {
      auto& s = SessionOf(page);
      // Steps run while StepCounter is at most InstallCount + 3. With InstallCount 5, an IDOK runs
      // a step while the counter is 8 or less; once RunInstallStep takes it to 9, the status text
      // is enlarged and further IDOKs do nothing.
      if (LOWORD(wParam) == IDOK && s.StepCounter <= s.InstallCount + 3) {
        RunInstallStep(s, page);
        if (s.StepCounter > s.InstallCount + 3) ShowFinalTextWhole(page);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      auto& s = SessionOf(page);
      switch (NotifyCode(lParam)) {
        case PSN_SETACTIVE:
          // A mask of 0 disables Back and Next while copying.
          SetWizardButtons(s, 0);
          SetTimer(page, CopyTimer, CopyTimerMs, nullptr);
          return Answer(page, 0);
        case PSN_WIZFINISH:
          StartInstalled(s, page);
          return Answer(page, 0);
      }
      return FALSE;
    }
  }
  return FALSE;
}

// --- The wizard and the background -----------------------------------------------------------

void RunInstallWizard(SetupSession& s, HWND background) {
  struct PageKind {
    int templateId;
    DLGPROC proc;
  };
  static constexpr PageKind Pages[] = {
      {IDD_AGREEMENT, AgreementPageProc},
      {IDD_FOLDER, FolderPageProc},
      {IDD_SHORTCUTS, ShortcutsPageProc},
      {IDD_COPY, CopyPageProc},
  };
  // Every page carries the wizard's caption as its title: the property sheet sets the frame's
  // caption from the page on every page change.
  char caption[TitleSize + 32];
  std::snprintf(caption, sizeof caption, "%sのインストール", s.Title);
  PROPSHEETPAGEA pages[4] = {};
  for (int i = 0; i < 4; ++i) {
    pages[i].dwSize = sizeof pages[i];  // also the stride through the array
    pages[i].dwFlags = PSP_USETITLE;
    pages[i].hInstance = GetModuleHandleA(nullptr);
    pages[i].pszTemplate = MAKEINTRESOURCEA(Pages[i].templateId);
    // The caption buffer is local, but PropertySheetA is modal and returns before this function
    // does, so the buffer outlives the sheet.
    pages[i].pszTitle = caption;
    pages[i].pfnDlgProc = Pages[i].proc;
    pages[i].lParam = reinterpret_cast<LPARAM>(&s);
  }
  PROPSHEETHEADERA sheet = {};
  sheet.dwSize = PROPSHEETHEADERA_V1_SIZE;
  // PSH_PROPSHEETPAGE makes ppsp an array of page structures rather than page handles.
  // PSH_NOAPPLYNOW removes the Apply button.
  sheet.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  sheet.hwndParent = background;
  sheet.hInstance = GetModuleHandleA(nullptr);
  sheet.nPages = 4;
  sheet.ppsp = pages;
  PropertySheetA(&sheet);
}

void PaintBackground(HDC dc) {
  RECT area;
  // Only the clip box is filled, which is the bounding rectangle of the area being erased.
  GetClipBox(dc, &area);
  HBRUSH navy = CreateSolidBrush(Navy);
  FillRect(dc, &area, navy);
  DeleteObject(navy);
  // The banner is loaded on each erase and freed before returning.
  HBITMAP banner = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_BANNER));
  if (!banner) return;
  BITMAP size;
  GetObjectA(banner, sizeof size, &size);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, banner);
  BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCPAINT);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(banner);
}

LRESULT CALLBACK BackgroundProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // lpCreateParams carries the session pointer that RunInstallMode passed to CreateWindowA.
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // Posted, so the wizard starts from the message loop after creation is complete rather than
      // inside WM_CREATE.
      PostMessageA(window, WM_COMMAND, IDM_RUN_WIZARD, 0);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDM_RUN_WIZARD) {
        RunInstallWizard(*reinterpret_cast<SetupSession*>(GetWindowLongPtrA(window, GWLP_USERDATA)),
                         window);
        // The wizard has ended when PropertySheetA returns, so the background goes too, and its
        // WM_DESTROY ends the loop.
        DestroyWindow(window);
      }
      return 0;
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_DESTROY: {
      // A failed step is never a completed installation: the exit code says so too.
      auto* s = reinterpret_cast<SetupSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      // The code given to PostQuitMessage comes back as the WM_QUIT wParam that RunInstallMode
      // returns.
      PostQuitMessage(s && s->FailedSteps ? 1 : 0);
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void CenterOnScreen(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // The position is negative when the window is larger than the screen.
  int x = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int AppendFolderIfAbsent(SetupSession& s, char* path, size_t size) {
  // The name is searched for anywhere in the path, case-sensitively. A match counts as already
  // present and returns 1.
  if (std::strstr(path, s.Folder)) return 1;
  // The >= leaves room for the terminator: with size 260, a 250-byte path plus a 10-byte name is
  // refused with 0.
  if (std::strlen(path) + std::strlen(s.Folder) >= size) return 0;
  std::strcat(path, s.Folder);
  return 1;
}

int RunInstallMode(SetupSession& s) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  InitCommonControls();
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = BackgroundProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SETUP));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = SetupCaption;
  // Registration or creation failure returns 0 before any loop runs.
  if (!RegisterClassA(&windowClass)) return 0;
  HWND window = CreateWindowA(SetupCaption, SetupCaption, WS_VISIBLE | WS_MAXIMIZE | WS_CAPTION,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                              nullptr, instance, &s);
  if (!window) return 0;
  ShowWindow(window, SW_SHOWMAXIMIZED);
  UpdateWindow(window);
  MSG message;
  // The loop ends on WM_QUIT, for which GetMessageA returns 0, or on an error, for which it
  // returns -1.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
