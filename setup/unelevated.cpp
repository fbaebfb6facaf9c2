// The desktop's shell starts a program for setup: it runs with the logged-on user's limited
// token, so what it starts is not elevated, as a double click on the program's icon would be
// ("How can I launch an unelevated process from my elevated process", The Old New Thing).
#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "session.h"

namespace {

template <typename Interface>
void Release(Interface*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The desktop shell's automation object: the desktop window among the shell's windows, its
// browser, its view's background and that view's application.
IShellDispatch2* DesktopShell() {
  IShellWindows* windows = nullptr;
  IDispatch* desktop = nullptr;
  IServiceProvider* services = nullptr;
  IShellBrowser* browser = nullptr;
  IShellView* view = nullptr;
  IDispatch* background = nullptr;
  IShellFolderViewDual* folderView = nullptr;
  IDispatch* application = nullptr;
  IShellDispatch2* shell = nullptr;
  VARIANT nowhere;
  VariantInit(&nowhere);
  LONG window;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                 IID_IShellWindows, reinterpret_cast<void**>(&windows))) &&
      windows->FindWindowSW(&nowhere, &nowhere, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                            &desktop) == S_OK &&
      SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider,
                                        reinterpret_cast<void**>(&services))) &&
      SUCCEEDED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                       reinterpret_cast<void**>(&browser))) &&
      SUCCEEDED(browser->QueryActiveShellView(&view)) &&
      SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                    reinterpret_cast<void**>(&background))) &&
      SUCCEEDED(background->QueryInterface(IID_IShellFolderViewDual,
                                           reinterpret_cast<void**>(&folderView))) &&
      SUCCEEDED(folderView->get_Application(&application))) {
    application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&shell));
  }
  Release(application);
  Release(folderView);
  Release(background);
  Release(view);
  Release(browser);
  Release(services);
  Release(desktop);
  Release(windows);
  return shell;
}

// A string of the automation calls from an ANSI text; an empty one for null.
BSTR AllocAnsi(const char* text) {
  WCHAR wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, wide, MAX_PATH)) return nullptr;
  return SysAllocString(wide);
}

VARIANT StringVariant(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

}  // namespace

int StartAsShellUser(const char* program, const char* folder) {
  if (FAILED(CoInitialize(nullptr))) return 0;
  bool started = false;
  if (IShellDispatch2* shell = DesktopShell()) {
    BSTR file = AllocAnsi(program), directory = AllocAnsi(folder);
    if (file && directory) {
      VARIANT noArguments, in = StringVariant(directory), defaultVerb, show;
      VariantInit(&noArguments);
      VariantInit(&defaultVerb);
      VariantInit(&show);
      show.vt = VT_I4;
      show.lVal = SW_SHOWNORMAL;
      started = SUCCEEDED(shell->ShellExecute(file, noArguments, in, defaultVerb, show));
    }
    SysFreeString(file);
    SysFreeString(directory);
    shell->Release();
  }
  CoUninitialize();
  return started ? 1 : 0;
}
