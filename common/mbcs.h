// Code page 932 helpers that do not depend on the machine's code page.
#pragma once
#include <cstddef>

bool IsCp932LeadByte(unsigned char c);  // 0x81-0x9F, 0xE0-0xFC
// The last backslash that is a separator, stepping over double-byte characters; nullptr if none.
const char* FindLastBackslash(const char* text);
// Copies at most size - 1 bytes and always terminates (size > 0), never keeping half of a
// double-byte character; returns the length copied.
size_t CopyBounded(char* dest, size_t size, const char* src);
// Appends src to the text in dest (a buffer of size bytes) as CopyBounded copies; 0 when it had
// to be cut.
int AppendBounded(char* dest, size_t size, const char* src);
