// The label sheet print job: the label picture on a white canvas, stretched onto one page of the
// default printer. Portable over the platform's GDI and spooler calls.
#pragma once
#include <windows.h>

constexpr char LabelJobName[] = "Plimsol Printer Document";
constexpr int CanvasWidth = 190, CanvasHeight = 215;
constexpr int PictureOffset = 10;  // the picture's top-left corner on the canvas
constexpr int PictureBlock = 200;  // the block copied from the picture; the blit clips it
constexpr int MinScale = 1, MaxScale = 200;  // percent
constexpr int SheetWidthAt100 = 1330, SheetHeightAt100 = 1505;  // printer pixels at 100 %

constexpr int SheetWidth(int scale) { return scale * SheetWidthAt100 / 100; }
constexpr int SheetHeight(int scale) { return scale * SheetHeightAt100 / 100; }

// The cut lines of the label picture (bitmap 147), as canvas coordinates: the picture's lines at
// x = 1, 43, 85, 127, 169 and y = 0, 38, 76, 114, 152, 191, moved by its place on the canvas.
constexpr int CutColumns[] = {PictureOffset + 1, PictureOffset + 43, PictureOffset + 85,
                              PictureOffset + 127, PictureOffset + 169};
constexpr int CutRows[] = {PictureOffset + 0,   PictureOffset + 38,  PictureOffset + 76,
                           PictureOffset + 114, PictureOffset + 152, PictureOffset + 191};

// The sheet is drawn at the printer's resolution. Along one axis of `deviceSize` printer pixels
// showing `canvasSize` canvas pixels, the canvas pixel that prints at printer pixel `device`:
// the nearest, except that each cut line prints exactly CutLineWidth pixels wide from where it
// starts, so that every line prints whole and equally wide at every scale.
int CutLineWidth(int deviceSize, int canvasSize);
int SheetSource(int device, int deviceSize, int canvasSize, const int* lines, size_t lineCount);

// The largest scale (1 to 200) whose sheet fits a printable area of width x height printer
// pixels; 0 when not even scale 1 fits.
int LargestFittingScale(int width, int height);

// Prints the sheet at the scale (percent, 1 to 200) at the page origin. 1 when printed; 0 when a
// message box owned by owner has said why not. The owner takes no input while the job is made,
// except from that box. Every path releases what the job made.
int PrintLabelSheet(HWND owner, HINSTANCE module, int scale);
