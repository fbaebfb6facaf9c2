// The application object of Numora.exe.
#pragma once
#include "framework.h"

class CResidentApp : public CWinApp {
 public:
  // Runs the hidden main dialog until its modal loop ends; then the program ends.
  BOOL InitInstance() override;
};
