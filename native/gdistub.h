// Test controls of the stand-in's GDI, print spooler and profile: the default-printer entry,
// failures on demand, the objects made and not yet deleted, the documents and the blits.
// winstub::Reset also resets all of this.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace winstub {

// Writes the "device" entry of the section "Windows" of the system profile (WIN.INI in the
// Windows folder): printer,driver,port. Missing at first, as on a machine without a default
// printer.
void SetProfileDevice(const std::string& entry);

// What every printer context answers to GetDeviceCaps: RASTERCAPS, and the printable area in
// printer pixels (HORZRES, VERTRES). Other contexts answer 0.
struct PrinterCaps {
  int rasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
  int width = 3508, height = 4961;  // A3 at 300 dpi
};
void SetPrinterCaps(const PrinterCaps& caps);

// The occurrence-th call of the function (by its API name, "CreateDCA") from now on fails:
// a null handle, FALSE or 0 (SP_ERROR for the document calls). A failed delete keeps its object.
void FailCall(const std::string& function, int occurrence = 1);

// Every GDI, spooler and profile call, in order: the function name, and for some of them the
// arguments that tell the calls apart ("CreateDCA DISPLAY", "BitBlt WHITENESS").
const std::vector<std::string>& GdiCalls();

// What was created and not deleted, one line per object: "IC WINSPOOL Printer",
// "DC Printer", "DC DISPLAY", "memory DC", "DIB 190x215x24", "picture 147".
std::vector<std::string> LiveGdiObjects();

// Documents started on printer contexts.
enum class DocState { Open, Ended, Aborted };
struct DocumentRecord {
  std::string name;
  int infoSize;
  bool hasOutput;
  bool hasDatatype;
  DWORD flags;
  int pages;
  DocState state;
  // The windows that took no input when the job started, where a port that asks for a file
  // name shows its dialog.
  std::vector<HWND> disabledWindows;
};
const std::vector<DocumentRecord>& Documents();

// BitBlt and StretchDIBits calls: target and source (for StretchDIBits the bitmap whose bits
// were given) as LiveGdiObjects names them.
struct BlitRecord {
  std::string function;
  std::string target;
  int x, y, width, height;
  std::string source;  // empty without a source
  int sourceX, sourceY, sourceWidth, sourceHeight;
  DWORD rop;
};
const std::vector<BlitRecord>& Blits();

// Called by Reset.
void ResetGdi();

}  // namespace winstub
