// Writes "input" over and over, alternating 1 and 2, until it is stopped: the mode follower is
// then always busy with a mode change.
#include <windows.h>

#include "settings.h"

int main() {
  for (DWORD input = 1;; input = 3 - input) {
    RegWriteDword(SettingsKey, InputValue, input);
    Sleep(2);
  }
}
