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

// The occurrence-th call of the function (by its API name, "CreateDCA") from now on fails:
// a null handle, FALSE or 0 (SP_ERROR for the document calls). A failed delete keeps its object.
void FailCall(const std::string& function, int occurrence = 1);

// Every GDI, spooler and profile call, in order: the function name, and for some of them the
// arguments that tell the calls apart ("CreateDCA DISPLAY", "BitBlt WHITENESS").
const std::vector<std::string>& GdiCalls();

// What was created and not deleted, one line per object: "IC WINSPOOL Printer",
// "DC Printer", "DC DISPLAY", "memory DC", "bitmap 190x215", "picture 147".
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
};
const std::vector<DocumentRecord>& Documents();

// BitBlt and StretchBlt calls: target and source as LiveGdiObjects names them.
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
