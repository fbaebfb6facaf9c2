// Case tables of key sequences kept as text under tests/support/cases/, shared by the native
// tests and the Wine tests. A line "keys = received = synthesized" is one case; blank lines and
// lines starting with "#" are skipped.
#pragma once
#include <string>
#include <vector>

struct KeyCase {
  std::string keys;         // a key script (keyscript.h)
  std::string received;     // KeyNames of everything the application receives
  std::string synthesized;  // as RunKeys returns it
};

// Reads a case table; a missing file or a line without three fields fails the calling test.
std::vector<KeyCase> ReadKeyCases(const std::string& path);
