#include "mbcs.h"

bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

const char* FindLastBackslash(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; ++p) {
    if (IsCp932LeadByte(static_cast<unsigned char>(*p))) {
      if (!p[1]) break;  // a lead byte cut off by the terminator
      ++p;               // its trail byte may be 0x5C
    } else if (*p == '\\') {
      last = p;
    }
  }
  return last;
}

// Never leaves half of a double-byte character at the end.
size_t CopyBounded(char* dest, size_t size, const char* src) {
  if (size == 0) return 0;
  size_t length = 0;
  while (src[length]) {
    size_t width = IsCp932LeadByte(static_cast<unsigned char>(src[length])) && src[length + 1] ? 2 : 1;
    if (length + width > size - 1) break;
    for (size_t i = 0; i < width; ++i) dest[length + i] = src[length + i];
    length += width;
  }
  dest[length] = '\0';
  return length;
}

int AppendBounded(char* dest, size_t size, const char* src) {
  size_t length = 0;
  while (length < size && dest[length]) ++length;
  if (length >= size) return 0;
  size_t copied = CopyBounded(dest + length, size - length, src);
  return src[copied] == '\0';
}
