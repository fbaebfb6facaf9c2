// Shortcut files through the shell link object.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "session.h"

// Writes shortcut files through the shell's link object: BeginShellLinks starts COM for the
// thread, each SaveShellLink then fills a link with target, arguments, description and folder and
// saves it, and EndShellLinks ends COM after the last save.
void BeginShellLinks() { CoInitialize(nullptr); }

void EndShellLinks() { CoUninitialize(); }

int SaveShellLink(const char* linkPath, const char* target, const char* arguments,
                  const char* description, const char* workingFolder) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return 0;
  // Null or empty arguments leave the link without any.
  if (arguments && *arguments) link->SetArguments(arguments);
  link->SetPath(target);
  link->SetDescription(description);
  link->SetWorkingDirectory(workingFolder);
  int saved = 0;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    WCHAR widePath[MAX_PATH];
    // The save takes a wide path; a path too long for MAX_PATH fails the conversion, so nothing is
    // saved and 0 is returned.
    if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH))
      saved = SUCCEEDED(file->Save(widePath, TRUE));
    file->Release();
  }
  link->Release();
  return saved;
}
