#include "SettingsNotice.h"

#include "settings.h"

int RecordInstallFolder(HWND owner, const char* folder) {
  if (RegWriteString(SettingsKey, InstallValue, folder)) return 1;
  MessageBoxA(owner, SettingsReadOnlyText, SettingsReadOnlyCaption, MB_OK | MB_ICONWARNING);
  return 0;
}
