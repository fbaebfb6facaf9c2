// The first write of a run, and the word to the user when the settings key refuses it.
#pragma once
#include <windows.h>

constexpr char SettingsReadOnlyText[] =
    "ヌモラの設定を書き込めないため、入力モードを切り替えられません。\n"
    "管理者としてsetup.exeを実行し、ヌモラをインストールし直してください。";
constexpr char SettingsReadOnlyCaption[] = "書き込みエラー";

// Writes the program's folder as "install". Where the settings key cannot be written (a copy
// that setup did not install, a key from an older installation) no mode switch can work: the
// user is told so, once per run, in a box owned by owner. 1 when the write succeeded.
int RecordInstallFolder(HWND owner, const char* folder);
