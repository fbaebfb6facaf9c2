// Reads a text control or list box of another process with messages (GetWindowText would return only a
// caption there).
//   textprobe text HWND OUT          the control's text (WM_GETTEXT), as bytes in code page 932
//   textprobe position HWND INDEX OUT
//                                    "x y": the client position of character INDEX
//                                    (EM_POSFROMCHAR in its packed form)
//   textprobe items HWND OUT         the items of a list box, one a line
// HWND is hexadecimal, INDEX decimal. Exit code 1: no such window, 2: usage, 3: no answer or
// the output could not be written.
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, result) != 0;
}

int Write(const char* path, const char* data, size_t length) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 3;
  const bool written = std::fwrite(data, 1, length, out) == length;
  return std::fclose(out) == 0 && written ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  const bool text = argc == 4 && std::strcmp(argv[1], "text") == 0;
  const bool position = argc == 5 && std::strcmp(argv[1], "position") == 0;
  const bool items = argc == 4 && std::strcmp(argv[1], "items") == 0;
  if (!text && !position && !items) return 2;
  HWND window = reinterpret_cast<HWND>(std::strtoul(argv[2], nullptr, 16));
  if (!IsWindow(window)) return 1;
  DWORD_PTR result = 0;
  if (text) {
    static char buffer[65536];
    if (!Ask(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), &result)) {
      return 3;
    }
    return Write(argv[3], buffer, result < sizeof buffer ? result : sizeof buffer - 1);
  }
  if (items) {
    // Unicode messages: the viewer's list box is a Unicode window.
    static char list[65536];
    size_t used = 0;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(window, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) return 3;
    for (DWORD_PTR i = 0; i < count; ++i) {
      wchar_t item[512];
      DWORD_PTR length = 0;
      if (!SendMessageTimeoutW(window, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 5000, &length) ||
          length >= sizeof item / sizeof item[0] ||
          !SendMessageTimeoutW(window, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item),
                               SMTO_ABORTIFHUNG, 5000, &length)) {
        return 3;
      }
      const int bytes = WideCharToMultiByte(932, 0, item, static_cast<int>(length),
                                            list + used, static_cast<int>(sizeof list - used - 1),
                                            nullptr, nullptr);
      if (length && bytes == 0) return 3;
      used += static_cast<size_t>(bytes);
      list[used++] = '\n';
    }
    return Write(argv[3], list, used);
  }
  if (!Ask(window, EM_POSFROMCHAR, std::strtoul(argv[3], nullptr, 10), 0, &result)) return 3;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%d %d\n",
                                   static_cast<short>(LOWORD(result)),
                                   static_cast<short>(HIWORD(result)));
  return Write(argv[4], line, static_cast<size_t>(length));
}
