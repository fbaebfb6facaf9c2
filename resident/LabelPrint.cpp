#include "LabelPrint.h"

#include <cstring>

#include "resource.h"

namespace {

const char PrintErrorCaption[] = "印刷エラー";
// Long enough for network printer names ("\\server\printer") with driver and port.
constexpr DWORD DeviceEntrySize = 1024;

int Fail(HWND owner, const char* text) {
  MessageBoxA(owner, text, PrintErrorCaption, MB_OK | MB_ICONERROR);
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

// The canvas: a bitmap compatible with the display, selected into a memory context.
struct Canvas {
  HDC display = nullptr;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ stock = nullptr;  // what the memory context held before the bitmap
  ~Canvas() {
    if (stock) SelectObject(memory, stock);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    if (display) DeleteDC(display);
  }
};

// Copies the label picture onto the canvas at (10, 10); 0 when the picture is not available.
int DrawPicture(HINSTANCE module, HDC canvas) {
  HBITMAP picture = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(IDB_LABEL01),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!picture) return 0;
  HDC source = CreateCompatibleDC(canvas);
  HGDIOBJ stock = source ? SelectObject(source, picture) : nullptr;
  if (stock) {
    BitBlt(canvas, PictureOffset, PictureOffset, PictureBlock, PictureBlock, source, 0, 0,
           SRCCOPY);
    SelectObject(source, stock);
  }
  if (source) DeleteDC(source);
  DeleteObject(picture);
  return stock != nullptr;
}

// A white canvas with the label picture on it; 0 when any part of it cannot be made.
int BuildCanvas(HINSTANCE module, Canvas& canvas) {
  canvas.display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!canvas.display) return 0;
  canvas.memory = CreateCompatibleDC(canvas.display);
  canvas.bitmap = CreateCompatibleBitmap(canvas.display, CanvasWidth, CanvasHeight);
  if (!canvas.memory || !canvas.bitmap) return 0;
  canvas.stock = SelectObject(canvas.memory, canvas.bitmap);
  BITMAP size;
  if (!canvas.stock || !GetObjectA(canvas.bitmap, sizeof size, &size)) return 0;
  BitBlt(canvas.memory, 0, 0, size.bmWidth, size.bmHeight, nullptr, 0, 0, WHITENESS);
  return DrawPicture(module, canvas.memory);
}

}  // namespace

int PrintLabelSheet(HWND owner, HINSTANCE module, int scale) {
  char printerName[DeviceEntrySize];
  ReadDefaultPrinter(printerName, sizeof printerName);
  if (!printerName[0])
    return Fail(owner, "通常使うプリンタが設定されていません。プリンタを設定してから印刷してください。");

  PrinterJob job;
  job.info = CreateICA("WINSPOOL", printerName, nullptr, nullptr);
  if (!job.info) return Fail(owner, "CreateIC失敗の場合はエラー");
  job.printer = CreateDCA(printerName, printerName, nullptr, nullptr);
  if (!job.printer) return Fail(owner, "CreateDCに失敗しました。");
  DOCINFOA document = {sizeof document, LabelJobName, nullptr, nullptr, 0};
  if (StartDocA(job.printer, &document) <= 0) return Fail(owner, "StartDocに失敗しました。");
  job.documentOpen = true;

  Canvas canvas;
  if (!BuildCanvas(module, canvas)) return Fail(owner, "ラベル画像を用意できませんでした。");
  if (StartPage(job.printer) <= 0) return Fail(owner, "印刷の開始に失敗しました。");
  StretchBlt(job.printer, 0, 0, SheetWidth(scale), SheetHeight(scale), canvas.memory, 0, 0,
             CanvasWidth, CanvasHeight, SRCCOPY);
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
