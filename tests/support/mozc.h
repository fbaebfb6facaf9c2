// The text a real Japanese input method shows for the keys an application received: Mozc in
// romaji input, on a Japanese keyboard (tools/mozc_compose.py). One Mozc runs for the whole test
// program; every call replays its keys into a fresh session. The text is UTF-8 whatever the
// execution character set (compare with u8"" literals). Without Mozc the calling test fails.
#pragma once
#include <string>
#include <vector>

#include "winstub.h"

// The key-downs of the events, Shift applied; keys that neither type nor edit are left out.
std::string ComposeWithMozc(const std::vector<winstub::KeyEvent>& events);
