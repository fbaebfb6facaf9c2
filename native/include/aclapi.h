// The security calls live in windows.h here.
#pragma once
#include <windows.h>
