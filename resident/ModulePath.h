// Paths of files beside the program's own (defined in ResidentDlg.cpp).
#pragma once

// The folder of the program's own file, without a trailing backslash (buffer of MAX_PATH bytes).
int GetModuleDirectory(char* buffer);
// The folder of the program's own file, a backslash and the file name (buffer of MAX_PATH bytes).
void MakeModulePath(const char* fileName, char* path);
