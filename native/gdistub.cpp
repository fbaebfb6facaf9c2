// Native stand-in of the GDI, print spooler and profile calls the label printing makes: handles
// with the real API's ownership rules (a bitmap is in at most one memory context at a time, and
// one that is selected cannot be deleted), documents with their pages, blits recorded as asked,
// and failures on demand. Steered through gdistub.h.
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
  Object dc{Kind::Dc, name};
  dc.printer = printer;
  return reinterpret_cast<HDC>(Make(dc));
}

HBITMAP MakeBitmap(const std::string& name, int width, int height) {
  Object bitmap{Kind::Bitmap, name};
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

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", width, height);
  if (Call("CreateCompatibleBitmap", size) || !Find(dc, Kind::Dc)) return nullptr;
  return MakeBitmap(std::string("bitmap ") + size, width, height);
}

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
  info.bmBitsPixel = kDisplayBitsPerPixel;
  info.bmWidthBytes = bitmap->width * kDisplayBitsPerPixel / 8;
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

BOOL WINAPI StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX,
                       int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  if (Call("StretchBlt") || !Find(dc, Kind::Dc) || !Find(source, Kind::Dc)) return FALSE;
  G().blits.push_back({"StretchBlt", NameOf(dc), x, y, width, height, NameOf(source), sourceX,
                       sourceY, sourceWidth, sourceHeight, rop});
  return TRUE;
}

int WINAPI StartDocA(HDC dc, const DOCINFOA* info) {
  Object* printer = Find(dc, Kind::Dc);
  if (Call("StartDocA", info && info->lpszDocName ? info->lpszDocName : "") || !printer ||
      !printer->printer || OpenDocument(dc))
    return kSpError;
  Gdi& g = G();
  g.documents.push_back({Text(info->lpszDocName), info->cbSize, info->lpszOutput != nullptr,
                         info->lpszDatatype != nullptr, info->fwType, 0, winstub::DocState::Open});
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
