// Measures whether a static control of another process shows its whole text on one line.
//   text_extent HWND FACE POINTS OUT   writes "TEXTWIDTH CLIENTWIDTH": the width of the
//                                      control's text in the font FACE of POINTS points, made as
//                                      the dialog manager makes a dialog's font, and the width of
//                                      the control's client area, in pixels
// HWND is hexadecimal. Exit code 1: no such window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  HWND control = reinterpret_cast<HWND>(std::strtoul(argv[1], nullptr, 16));
  if (!IsWindow(control)) return 1;
  char text[512];
  GetWindowTextA(control, text, sizeof text);
  // Without SS_NOPREFIX an ampersand is not drawn: it underlines the next character.
  if (!(GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX)) {
    char* to = text;
    for (const char* from = text; *from; ++from) {
      if (*from == '&' && from[1]) ++from;
      else if (IsDBCSLeadByte(static_cast<BYTE>(*from)) && from[1]) *to++ = *from++;
      *to++ = *from;
    }
    *to = '\0';
  }
  RECT client;
  GetClientRect(control, &client);
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontA(-MulDiv(std::atoi(argv[3]), GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0,
                           FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY,
                           FF_DONTCARE, argv[2]);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  FILE* out = std::fopen(argv[4], "w");
  if (!out) return 3;
  std::fprintf(out, "%ld %ld\n", size.cx, client.right - client.left);
  std::fclose(out);
  return 0;
}
