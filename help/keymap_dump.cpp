// Writes the engine's key tables to the file named on the command line, as lines of numbers for
// the manual's generator:
//   primary POS VK / secondary POS VK / alphakind POS KIND / numon POS VK / kanakind POS KIND
//   kana ROW POS BASE VOICED SEMIVOICED SMALL VOWELBASE VOWELVOICED VOWELSEMIVOICED
// Built and run on the build machine, so the manual shows exactly the tables that are compiled.
#include <cstdio>

#include "keytables.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: keymap_dump OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (int p = 0; p < KeypadPositions; ++p) {
    std::fprintf(out, "primary %d %d\n", p, static_cast<int>(PrimaryKeys[p].vk));
    std::fprintf(out, "secondary %d %d\n", p, static_cast<int>(SecondaryKeys[p].vk));
    std::fprintf(out, "alphakind %d %d\n", p, AlphabetKinds[p]);
    std::fprintf(out, "numon %d %d\n", p, static_cast<int>(KeypadTableNumOn[p].vk));
    std::fprintf(out, "kanakind %d %d\n", p, KanaKinds[p]);
  }
  for (int r = 0; r < KanaRows; ++r) {
    for (int p = 0; p < KeypadPositions; ++p) {
      const KanaCell& c = KanaTable[r][p];
      const KanaCell& v = KanaTable[r][p + KeypadPositions];
      std::fprintf(out, "kana %d %d %d %d %d %d %d %d %d\n", r, p, static_cast<int>(c.base),
                  static_cast<int>(c.voiced), static_cast<int>(c.semiVoiced),
                  static_cast<int>(c.small), static_cast<int>(v.base),
                  static_cast<int>(v.voiced), static_cast<int>(v.semiVoiced));
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
