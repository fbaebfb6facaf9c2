#include "keycases.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = line.find('=', start)) != std::string::npos; start = end + 1)
    fields.push_back(Trimmed(line.substr(start, end - start)));
  fields.push_back(Trimmed(line.substr(start)));
  return fields;
}

}  // namespace

std::vector<KeyCase> ReadKeyCases(const std::string& path) {
  std::vector<KeyCase> cases;
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return cases;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (Trimmed(line).empty() || Trimmed(line)[0] == '#') continue;
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != 3 || fields[0].empty()) {
      ADD_FAILURE() << path << ":" << number << ": not \"keys = received = synthesized\"";
      continue;
    }
    cases.push_back({fields[0], fields[1], fields[2]});
  }
  return cases;
}
