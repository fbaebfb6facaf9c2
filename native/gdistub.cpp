// Native stand-in of the GDI, print spooler and profile calls the label printing makes: handles
// with the real API's ownership rules (a bitmap is in at most one memory context at a time, and
// one that is selected cannot be deleted), device-independent bitmaps whose bits are real memory,
// printers that answer their raster capabilities and page size as a test sets them, documents
// with their pages, blits recorded as asked, and failures on demand. Steered through gdistub.h.
#include "gdistub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "winstub.h"

namespace {

constexpr int kSpError = -1;
constexpr int kPictureId = 147;
constexpr int kPictureWidth = 186, kPictureHeight = 197;
constexpr int kDisplayBitsPerPixel = 32;

enum class Kind { Dc, Bitmap };

struct Object {
  Kind kind;
  std::string name;
  bool printer = false;     // a printer device context: documents may be started on it
  uintptr_t selected = 0;   // of a memory context: its bitmap (0: the stock one)
  uintptr_t selectedIn = 0; // of a bitmap: the memory context that holds it
  int width = 0, height = 0;
  std::vector<unsigned char> bits;  // of a device-independent bitmap
};

struct Gdi {
  std::map<std::string, int> failures;  // function -> calls until the failing one
  std::vector<std::string> calls;
  std::map<uintptr_t, Object> objects;
  uintptr_t nextHandle = 0x5000;
  uintptr_t stockBitmap = 0x4FFF;
  std::map<uintptr_t, size_t> openDocuments;  // printer context -> its document
  std::vector<winstub::DocumentRecord> documents;
  std::vector<winstub::BlitRecord> blits;
  winstub::PrinterCaps printerCaps;
};

Gdi& G() {
  static Gdi gdi;
  return gdi;
}

// Records the call; true when this call is to fail.
bool Call(const std::string& function, const std::string& detail = "") {
  Gdi& g = G();
  g.calls.push_back(detail.empty() ? function : function + " " + detail);
  auto it = g.failures.find(function);
  if (it == g.failures.end() || --it->second > 0) return false;
  g.failures.erase(it);
  return true;
}

std::string Text(LPCSTR text) { return text ? text : "(null)"; }

std::string WinIniPath() {
  char folder[MAX_PATH];
  GetWindowsDirectoryA(folder, sizeof folder);
  return std::string(folder) + "\\WIN.INI";
}

uintptr_t Make(Object object) {
  Gdi& g = G();
  uintptr_t handle = g.nextHandle++;
  g.objects.emplace(handle, std::move(object));
  return handle;
}

Object* Find(const void* handle, Kind kind) {
  auto it = G().objects.find(reinterpret_cast<uintptr_t>(handle));
  return it != G().objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

HDC MakeDc(const std::string& name, bool printer = false) {
  Object dc;
  dc.kind = Kind::Dc;
  dc.name = name;
  dc.printer = printer;
  return reinterpret_cast<HDC>(Make(dc));
}

HBITMAP MakeBitmap(const std::string& name, int width, int height) {
  Object bitmap;
  bitmap.kind = Kind::Bitmap;
  bitmap.name = name;
  bitmap.width = width;
  bitmap.height = height;
  return reinterpret_cast<HBITMAP>(Make(bitmap));
}

std::string NameOf(HDC dc) {
  const Object* object = Find(dc, Kind::Dc);
  return object ? object->name : "";
}

winstub::DocumentRecord* OpenDocument(HDC dc) {
  auto it = G().openDocuments.find(reinterpret_cast<uintptr_t>(dc));
  return it == G().openDocuments.end() ? nullptr : &G().documents[it->second];
}

int CloseDocument(HDC dc, winstub::DocState state) {
  winstub::DocumentRecord* document = OpenDocument(dc);
  if (!document) return kSpError;
  document->state = state;
  G().openDocuments.erase(reinterpret_cast<uintptr_t>(dc));
  return 1;
}

}  // namespace

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer,
                               DWORD size) {
  // The system profile is WIN.INI in the Windows folder; a failed read gives the fallback.
  bool fails = Call("GetProfileStringA", Text(section) + " " + Text(key));
  return GetPrivateProfileStringA(section, key, fallback, buffer, size,
                                  fails ? nullptr : WinIniPath().c_str());
}

HDC WINAPI CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA*) {
  if (Call("CreateICA", Text(driver) + " " + Text(device))) return nullptr;
  return MakeDc("IC " + Text(driver) + " " + Text(device));
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA*) {
  std::string name = Text(driver);
  if (device) name += " " + Text(device);
  if (Call("CreateDCA", name)) return nullptr;
  bool display = std::strcmp(driver, "DISPLAY") == 0;
  return MakeDc("DC " + Text(display ? driver : device), !display);
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
  if (Call("CreateCompatibleDC") || (dc && !Find(dc, Kind::Dc))) return nullptr;
  return MakeDc("memory DC");
}

BOOL WINAPI DeleteDC(HDC dc) {
  Object* object = Find(dc, Kind::Dc);
  if (Call("DeleteDC", object ? object->name : "?") || !object) return FALSE;
  if (object->selected) G().objects[object->selected].selectedIn = 0;
  G().objects.erase(reinterpret_cast<uintptr_t>(dc));
  return TRUE;
}

// Bottom-up or top-down bitmaps of 24 bits without compression, the form the label printing
// makes; the bits are zeroed memory of the size the format implies.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE,
                                DWORD) {
  const BITMAPINFOHEADER& header = info->bmiHeader;
  char detail[48];
  std::snprintf(detail, sizeof detail, "%dx%dx%d", static_cast<int>(header.biWidth),
                static_cast<int>(header.biHeight), header.biBitCount);
  *bits = nullptr;
  if (Call("CreateDIBSection", detail) || !Find(dc, Kind::Dc) || usage != DIB_RGB_COLORS ||
      header.biSize != sizeof header || header.biBitCount != 24 ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0)
    return nullptr;
  const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  HBITMAP bitmap = MakeBitmap("DIB " + std::string(detail), header.biWidth, height);
  Object& object = G().objects[reinterpret_cast<uintptr_t>(bitmap)];
  object.bits.assign(static_cast<size_t>((header.biWidth * 3 + 3) / 4 * 4) * height, 0);
  *bits = object.bits.data();
  return bitmap;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  const Object* object = Find(dc, Kind::Dc);
  const char* name = index == RASTERCAPS ? "RASTERCAPS"
                     : index == HORZRES  ? "HORZRES"
                     : index == VERTRES  ? "VERTRES"
                                         : "?";
  if (Call("GetDeviceCaps", name) || !object || !object->printer) return 0;
  const winstub::PrinterCaps& caps = G().printerCaps;
  switch (index) {
    case RASTERCAPS: return caps.rasterCaps;
    case HORZRES: return caps.width;
    case VERTRES: return caps.height;
    default: return 0;
  }
}

BOOL WINAPI GdiFlush() { return !Call("GdiFlush"); }

// Bitmaps only: the label printing selects nothing else.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  Gdi& g = G();
  Object* context = Find(dc, Kind::Dc);
  uintptr_t handle = reinterpret_cast<uintptr_t>(object);
  bool stock = handle == g.stockBitmap;
  Object* bitmap = stock ? nullptr : Find(object, Kind::Bitmap);
  if (Call("SelectObject", bitmap ? bitmap->name : stock ? "stock bitmap" : "?") || !context ||
      (!stock && !bitmap) || context->name != "memory DC")
    return nullptr;
  if (bitmap && bitmap->selectedIn && bitmap->selectedIn != reinterpret_cast<uintptr_t>(dc))
    return nullptr;  // in another memory context
  uintptr_t previous = context->selected ? context->selected : g.stockBitmap;
  if (context->selected) g.objects[context->selected].selectedIn = 0;
  context->selected = stock ? 0 : handle;
  if (bitmap) bitmap->selectedIn = reinterpret_cast<uintptr_t>(dc);
  return reinterpret_cast<HGDIOBJ>(previous);
}

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  const Object* bitmap = Find(object, Kind::Bitmap);
  if (Call("GetObjectA", bitmap ? bitmap->name : "?") || !bitmap ||
      size < static_cast<int>(sizeof(BITMAP)))
    return 0;
  BITMAP info = {};
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  info.bmPlanes = 1;
  const bool dib = !bitmap->bits.empty();
  info.bmBitsPixel = dib ? 24 : kDisplayBitsPerPixel;
  info.bmWidthBytes =
      dib ? (bitmap->width * 3 + 3) / 4 * 4 : bitmap->width * kDisplayBitsPerPixel / 8;
  info.bmBits = dib ? const_cast<unsigned char*>(bitmap->bits.data()) : nullptr;
  std::memcpy(buffer, &info, sizeof info);
  return sizeof info;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  Object* bitmap = Find(object, Kind::Bitmap);
  if (Call("DeleteObject", bitmap ? bitmap->name : "?") || !bitmap || bitmap->selectedIn)
    return FALSE;
  G().objects.erase(reinterpret_cast<uintptr_t>(object));
  return TRUE;
}

// The program's module holds one bitmap, the label picture.
HANDLE WINAPI LoadImageA(HINSTANCE, LPCSTR name, UINT type, int width, int height, UINT flags) {
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  char detail[96];
  std::snprintf(detail, sizeof detail, "%lu type %u %dx%d flags %#x",
                static_cast<unsigned long>(id), type, width, height, flags);
  if (Call("LoadImageA", detail) || id != kPictureId || type != IMAGE_BITMAP) return nullptr;
  return MakeBitmap("picture 147", kPictureWidth, kPictureHeight);
}

BOOL WINAPI BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
  if (Call("BitBlt", rop == WHITENESS ? "WHITENESS" : rop == SRCCOPY ? "SRCCOPY" : "?") ||
      !Find(dc, Kind::Dc))
    return FALSE;
  G().blits.push_back({"BitBlt", NameOf(dc), x, y, width, height,
                       source ? NameOf(source) : "", sourceX, sourceY, width, height, rop});
  return TRUE;
}

// The bits must be those of a live device-independent bitmap of the size and format given.
int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop) {
  const Object* source = nullptr;
  for (const auto& [handle, object] : G().objects)
    if (!object.bits.empty() && object.bits.data() == bits) source = &object;
  if (Call("StretchDIBits") || !Find(dc, Kind::Dc) || !source || usage != DIB_RGB_COLORS ||
      info->bmiHeader.biWidth != source->width || info->bmiHeader.biBitCount != 24 ||
      (info->bmiHeader.biHeight != source->height && info->bmiHeader.biHeight != -source->height))
    return 0;
  G().blits.push_back({"StretchDIBits", NameOf(dc), x, y, width, height, source->name, sourceX,
                       sourceY, sourceWidth, sourceHeight, rop});
  return sourceHeight;
}

int WINAPI StartDocA(HDC dc, const DOCINFOA* info) {
  Object* printer = Find(dc, Kind::Dc);
  if (Call("StartDocA", info && info->lpszDocName ? info->lpszDocName : "") || !printer ||
      !printer->printer || OpenDocument(dc))
    return kSpError;
  Gdi& g = G();
  g.documents.push_back({Text(info->lpszDocName), info->cbSize, info->lpszOutput != nullptr,
                         info->lpszDatatype != nullptr, info->fwType, 0, winstub::DocState::Open,
                         winstub::DisabledWindows()});
  g.openDocuments[reinterpret_cast<uintptr_t>(dc)] = g.documents.size() - 1;
  return static_cast<int>(g.documents.size());  // the job number
}

int WINAPI StartPage(HDC dc) {
  winstub::DocumentRecord* document = OpenDocument(dc);
  if (Call("StartPage") || !document) return kSpError;
  ++document->pages;
  return 1;
}

int WINAPI EndPage(HDC dc) { return Call("EndPage") || !OpenDocument(dc) ? kSpError : 1; }

int WINAPI EndDoc(HDC dc) {
  if (Call("EndDoc")) return kSpError;
  return CloseDocument(dc, winstub::DocState::Ended);
}

int WINAPI AbortDoc(HDC dc) {
  if (Call("AbortDoc")) return kSpError;
  return CloseDocument(dc, winstub::DocState::Aborted);
}

namespace winstub {

void SetProfileDevice(const std::string& entry) {
  std::filesystem::create_directories(std::filesystem::path(HostPath(WinIniPath())).parent_path());
  WritePrivateProfileStringA("Windows", "device", entry.c_str(), WinIniPath().c_str());
}

void SetPrinterCaps(const PrinterCaps& caps) { G().printerCaps = caps; }

void FailCall(const std::string& function, int occurrence) { G().failures[function] = occurrence; }

const std::vector<std::string>& GdiCalls() { return G().calls; }

std::vector<std::string> LiveGdiObjects() {
  std::vector<std::string> names;
  for (const auto& [handle, object] : G().objects) names.push_back(object.name);
  return names;
}

const std::vector<DocumentRecord>& Documents() { return G().documents; }

const std::vector<BlitRecord>& Blits() { return G().blits; }

void ResetGdi() { G() = Gdi(); }

}  // namespace winstub
