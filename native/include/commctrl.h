// Native stand-in: the progress bar and wizard messages the setup program sends.
#pragma once
#include <windows.h>

#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSWIZB_BACK 0x1
#define PSWIZB_NEXT 0x2
#define PSWIZB_FINISH 0x4
