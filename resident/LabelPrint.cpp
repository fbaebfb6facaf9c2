#include "LabelPrint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "resource.h"

namespace {

const char PrintErrorCaption[] = "印刷エラー";
// Long enough for network printer names ("\\server\printer") with driver and port.
constexpr DWORD DeviceEntrySize = 1024;

// The owner takes no input while the job is made: a port that asks for a file name shows its
// dialog inside the job. It takes input again before a box says why there is no sheet: a box
// whose owner is disabled when it closes hands the activation, and the keyboard, to another
// window.
struct OwnerInputBlocked {
  HWND owner;
  explicit OwnerInputBlocked(HWND window) : owner(window) { EnableWindow(owner, FALSE); }
  ~OwnerInputBlocked() { EnableWindow(owner, TRUE); }
};

void Tell(HWND owner, const char* text, const char* caption, UINT type) {
  EnableWindow(owner, TRUE);
  MessageBoxA(owner, text, caption, type);
}

int Fail(HWND owner, const char* text) {
  Tell(owner, text, PrintErrorCaption, MB_OK | MB_ICONERROR);
  return 0;
}

// The default printer's name: the profile's device entry up to its first comma; empty without a
// default printer. A comma is never the trail byte of a double-byte character.
void ReadDefaultPrinter(char* name, DWORD size) {
  GetProfileStringA("Windows", "device", "", name, size);
  char* comma = std::strchr(name, ',');
  if (comma) *comma = '\0';
}

// The printer's contexts and its document; whatever is still held when the job ends is released
// here, an open document abandoned.
struct PrinterJob {
  HDC info = nullptr;
  HDC printer = nullptr;
  bool documentOpen = false;
  ~PrinterJob() {
    if (documentOpen) AbortDoc(printer);
    if (printer) DeleteDC(printer);
    if (info) DeleteDC(info);
  }
};

// The canvas: a device-independent bitmap, which every printer driver takes, selected into a
// memory context compatible with the display.
struct Canvas {
  HDC display = nullptr;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
  BITMAPINFO info = {};
  HGDIOBJ stock = nullptr;  // what the memory context held before the bitmap
  ~Canvas() {
    if (stock) SelectObject(memory, stock);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    if (display) DeleteDC(display);
  }
};

// Copies the label picture onto the canvas at (10, 10); 0 when the picture is not available or
// the copy failed.
int DrawPicture(HINSTANCE module, HDC canvas) {
  HBITMAP picture = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(IDB_LABEL01),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!picture) return 0;
  HDC source = CreateCompatibleDC(canvas);
  HGDIOBJ stock = source ? SelectObject(source, picture) : nullptr;
  BOOL copied = FALSE;
  if (stock) {
    copied = BitBlt(canvas, PictureOffset, PictureOffset, PictureBlock, PictureBlock, source, 0,
                    0, SRCCOPY);
    SelectObject(source, stock);
  }
  if (source) DeleteDC(source);
  DeleteObject(picture);
  return copied != FALSE;
}

// A white canvas with the label picture on it; 0 when any part of it cannot be made.
int BuildCanvas(HINSTANCE module, Canvas& canvas) {
  canvas.display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!canvas.display) return 0;
  canvas.memory = CreateCompatibleDC(canvas.display);
  BITMAPINFOHEADER& header = canvas.info.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = CanvasWidth;
  header.biHeight = CanvasHeight;  // bottom-up, the form every driver reads
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  canvas.bitmap =
      CreateDIBSection(canvas.display, &canvas.info, DIB_RGB_COLORS, &canvas.bits, nullptr, 0);
  if (!canvas.memory || !canvas.bitmap) return 0;
  canvas.stock = SelectObject(canvas.memory, canvas.bitmap);
  BITMAP size;
  if (!canvas.stock || !GetObjectA(canvas.bitmap, sizeof size, &size)) return 0;
  if (!BitBlt(canvas.memory, 0, 0, size.bmWidth, size.bmHeight, nullptr, 0, 0, WHITENESS))
    return 0;
  if (!DrawPicture(module, canvas.memory)) return 0;
  return GdiFlush();  // the bits are read directly from here on
}

// The canvas at the printer's resolution, a device-independent bitmap printed pixel for pixel.
struct Sheet {
  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
  BITMAPINFO info = {};
  ~Sheet() {
    if (bitmap) DeleteObject(bitmap);
  }
};

size_t RowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }

// The sheet of the scale's size, each printer pixel taking the colour of its canvas pixel; 0
// when the bitmap cannot be made.
int BuildSheet(const Canvas& canvas, int scale, Sheet& sheet) {
  const int width = SheetWidth(scale), height = SheetHeight(scale);
  BITMAPINFOHEADER& header = sheet.info.bmiHeader;
  header = canvas.info.bmiHeader;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as the canvas
  sheet.bitmap =
      CreateDIBSection(canvas.display, &sheet.info, DIB_RGB_COLORS, &sheet.bits, nullptr, 0);
  if (!sheet.bitmap) return 0;
  std::vector<int> columns(width);
  for (int x = 0; x < width; ++x)
    columns[x] = SheetSource(x, width, CanvasWidth, CutColumns, std::size(CutColumns));
  const auto* from = static_cast<const BYTE*>(canvas.bits);
  auto* to = static_cast<BYTE*>(sheet.bits);
  for (int y = 0; y < height; ++y) {
    // Rows count from the top here, from the bottom in the bitmaps.
    const int source = SheetSource(y, height, CanvasHeight, CutRows, std::size(CutRows));
    const BYTE* in = from + RowBytes(CanvasWidth) * (CanvasHeight - 1 - source);
    BYTE* out = to + RowBytes(width) * (height - 1 - y);
    for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 3 * columns[x], 3);
  }
  return GdiFlush();
}

// Whether the printer takes bitmaps at all: device-independent ones, or through GDI, which
// stretches for a driver that can only copy.
bool PrintsBitmaps(HDC printer) {
  return (GetDeviceCaps(printer, RASTERCAPS) & (RC_STRETCHDIB | RC_STRETCHBLT | RC_BITBLT)) != 0;
}

// The sheet on the page at the origin; false when the printer refused it.
bool DrawSheet(HDC printer, const Sheet& sheet) {
  const int width = sheet.info.bmiHeader.biWidth, height = sheet.info.bmiHeader.biHeight;
  int lines = StretchDIBits(printer, 0, 0, width, height, 0, 0, width, height, sheet.bits,
                            &sheet.info, DIB_RGB_COLORS, SRCCOPY);
  return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

// Says whether the sheet at the scale fits the printer's printable area, and if not, which
// scale does.
bool FitsPage(HWND owner, HDC printer, int scale) {
  const int width = GetDeviceCaps(printer, HORZRES);
  const int height = GetDeviceCaps(printer, VERTRES);
  const int largest = LargestFittingScale(width, height);
  if (scale <= largest) return true;
  if (largest == 0) {
    Fail(owner, "このプリンタの用紙にはラベルが収まりません。");
    return false;
  }
  char text[160];
  std::snprintf(text, sizeof text,
                "ラベルが用紙に収まりません。このプリンタの用紙に収まる倍率は最大%d%%です。",
                largest);
  Tell(owner, text, "入力確認", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

}  // namespace

int CutLineWidth(int deviceSize, int canvasSize) {
  return std::max(1, (deviceSize + canvasSize / 2) / canvasSize);
}

int SheetSource(int device, int deviceSize, int canvasSize, const int* lines, size_t lineCount) {
  const int width = CutLineWidth(deviceSize, canvasSize);
  for (size_t i = 0; i < lineCount; ++i) {
    const int start = lines[i] * deviceSize / canvasSize;
    if (device >= start && device < start + width) return lines[i];
  }
  // Outside every line's band: the nearest pixel, or, where that is a line, its neighbour on
  // this side.
  const int nearest = device * canvasSize / deviceSize;
  for (size_t i = 0; i < lineCount; ++i) {
    if (lines[i] != nearest) continue;
    const int start = nearest * deviceSize / canvasSize;
    return device < start ? std::max(nearest - 1, 0) : std::min(nearest + 1, canvasSize - 1);
  }
  return nearest;
}

int LargestFittingScale(int width, int height) {
  int scale = MaxScale;
  while (scale > 0 && (SheetWidth(scale) > width || SheetHeight(scale) > height)) --scale;
  return scale;
}

int PrintLabelSheet(HWND owner, HINSTANCE module, int scale) {
  OwnerInputBlocked blocked(owner);
  char printerName[DeviceEntrySize];
  ReadDefaultPrinter(printerName, sizeof printerName);
  if (!printerName[0])
    return Fail(owner, "通常使うプリンタが設定されていません。プリンタを設定してから印刷してください。");

  PrinterJob job;
  job.info = CreateICA("WINSPOOL", printerName, nullptr, nullptr);
  if (!job.info) return Fail(owner, "CreateIC失敗の場合はエラー");
  job.printer = CreateDCA(printerName, printerName, nullptr, nullptr);
  if (!job.printer) return Fail(owner, "CreateDCに失敗しました。");
  if (!PrintsBitmaps(job.printer))
    return Fail(owner, "このプリンタは画像を印刷できないため、ラベルを印刷できません。");
  if (!FitsPage(owner, job.printer, scale)) return 0;
  DOCINFOA document = {sizeof document, LabelJobName, nullptr, nullptr, 0};
  if (StartDocA(job.printer, &document) <= 0) return Fail(owner, "StartDocに失敗しました。");
  job.documentOpen = true;

  Canvas canvas;
  Sheet sheet;
  if (!BuildCanvas(module, canvas) || !BuildSheet(canvas, scale, sheet))
    return Fail(owner, "ラベル画像を用意できませんでした。");
  if (StartPage(job.printer) <= 0) return Fail(owner, "印刷の開始に失敗しました。");
  if (!DrawSheet(job.printer, sheet))
    return Fail(owner, "プリンタにラベルを描けませんでした。");
  if (EndPage(job.printer) <= 0) return Fail(owner, "印刷の終了に失敗しました。");
  if (EndDoc(job.printer) <= 0) return Fail(owner, "通常プリンターのクローズに失敗しました。");
  job.documentOpen = false;

  // A context that could not be deleted is not tried again.
  BOOL deleted = DeleteDC(job.printer);
  job.printer = nullptr;
  if (deleted != 1) return Fail(owner, "通常プリンタ出力用DCの削除に失敗しました。");
  deleted = DeleteDC(job.info);
  job.info = nullptr;
  if (deleted != 1) return Fail(owner, "プリンタデバイスの削除削除に失敗しました。");
  return 1;
}
