// Expected log text for tests: lines as the log writes them.
#pragma once
#include <winstub.h>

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

// The hook library's file in that folder, which is made: "install" names the log's folder only
// when it is this one.
inline void PlaceLibraryIn(const std::string &folder) {
  winstub::MakeFolder(folder);
  winstub::SetModulePath(folder + "\\Numora.DLL");
}
