// Prints the engine's key tables as lines of numbers, for the manual's generator:
//   primary POS VK / secondary POS VK / alphakind POS KIND / numon POS VK / kanakind POS KIND
//   kana ROW POS BASE VOICED SEMIVOICED SMALL VOWELBASE VOWELVOICED VOWELSEMIVOICED
// Built and run on the build machine, so the manual shows exactly the tables that are compiled.
#include <cstdio>

#include "keytables.h"

int main() {
  for (int p = 0; p < KeypadPositions; ++p) {
    std::printf("primary %d %d\n", p, static_cast<int>(PrimaryKeys[p].vk));
    std::printf("secondary %d %d\n", p, static_cast<int>(SecondaryKeys[p].vk));
    std::printf("alphakind %d %d\n", p, AlphabetKinds[p]);
    std::printf("numon %d %d\n", p, static_cast<int>(KeypadTableNumOn[p].vk));
    std::printf("kanakind %d %d\n", p, KanaKinds[p]);
  }
  for (int r = 0; r < KanaRows; ++r) {
    for (int p = 0; p < KeypadPositions; ++p) {
      const KanaCell& c = KanaTable[r][p];
      const KanaCell& v = KanaTable[r][p + KeypadPositions];
      std::printf("kana %d %d %d %d %d %d %d %d %d\n", r, p, static_cast<int>(c.base),
                  static_cast<int>(c.voiced), static_cast<int>(c.semiVoiced),
                  static_cast<int>(c.small), static_cast<int>(v.base),
                  static_cast<int>(v.voiced), static_cast<int>(v.semiVoiced));
    }
  }
  return 0;
}
