// The least a resident program that follows "input" must do: read it every 10 ms. The idle
// cost of Numora.exe is compared with this loop.
#include <windows.h>

#include "settings.h"

int main() {
  for (;;) {
    DWORD input;
    RegReadDword(SettingsKey, InputValue, &input, 2);
    Sleep(10);
  }
}
