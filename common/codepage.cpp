/*
 * Warns the user in a message box when the system's ANSI code page is not 932. TellAboutCodePage
 * decides from GetACP alone and puts the current code page into the notice. TellAboutCodePageOnce
 * keeps a DWORD under the user's key holding the code page last warned about, shows the notice
 * only when that value differs, and then stores the current one. When the key cannot be opened or
 * created, it warns at every call.
 */
#include "codepage.h"

#include <cstdio>

namespace {

// The user's own key, which every user may write.
constexpr char ToldKey[] = "Software\\Velarion\\Numora1";
constexpr char ToldValue[] = "codepage";

constexpr char NoticeCaption[] = "Numora";
constexpr char NoticeFormat[] =
    "Numora shows its texts in Japanese (code page 932), but this system's language for "
    "non-Unicode programs uses code page %u, so they appear as unreadable characters.\n\n"
    "To read them, set the language for non-Unicode programs (the system locale) to Japanese "
    "and restart Windows: Control Panel, Region (Regional and Language Options), "
    "Administrative (Advanced), Change system locale.\n\n"
    "Numora works all the same.";

}  // namespace

int TellAboutCodePage(HWND owner) {
  const UINT codePage = GetACP();
  if (codePage == JapaneseCodePage) return 0;
  // The 16 spare bytes hold the decimal digits that replace %u, at most 10 for a UINT, so the
  // notice is never cut.
  char text[sizeof NoticeFormat + 16];
  std::snprintf(text, sizeof text, NoticeFormat, codePage);
  MessageBoxA(owner, text, NoticeCaption, MB_OK | MB_ICONINFORMATION);
  return 1;
}

int TellAboutCodePageOnce(HWND owner) {
  const UINT codePage = GetACP();
  if (codePage == JapaneseCodePage) return 0;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, ToldKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return TellAboutCodePage(owner);
  DWORD told = 0, size = sizeof told, type = 0;
  // The user counts as told only when the value exists, is a DWORD and equals the current code
  // page; for example, 1252 stored while the system now uses 1251 gives a new notice.
  const bool known = RegQueryValueExA(key, ToldValue, nullptr, &type,
                                      reinterpret_cast<BYTE*>(&told), &size) == ERROR_SUCCESS &&
                     type == REG_DWORD && told == codePage;
  int shown = 0;
  if (!known) {
    shown = TellAboutCodePage(owner);
    RegSetValueExA(key, ToldValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&codePage),
                   sizeof codePage);
  }
  RegCloseKey(key);
  return shown;
}
