// Expected log text for tests: lines as the log writes them.
#pragma once
#include <string>
#include <vector>

inline const std::string LogDashes(76, '-');

// The lines, each ended by CR LF.
inline std::string LogLines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}
