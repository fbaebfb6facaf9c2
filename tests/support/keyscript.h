// Key sequences written as text, for table-driven tests of the hook procedures.
//
// Tokens are separated by spaces. A token names a keypad key as PadKey does ("8", "+",
// "NumLock", "ScrollLock"; its code follows the NumLock light when the event is sent) or
// another key: "Enter" (the keypad's, extended), "Return", "Ctrl", "Shift", "Home" and "Del"
// (navigation block, extended), or a letter "A".."Z". A suffix says what happens to the key:
//   none  press and release
//   _     press only (pressed again while down: auto-repeat)
//   ^     release only
//   ~     press and release queued together before the hook sees either (a quick tap while
//         the application is busy)
#pragma once
#include <string>

// Runs the script through the installed hook. Returns the keys synthesized during each token,
// written as KeyNames, the tokens separated by " | " and "none" for a token that synthesized
// nothing: "K A | BS K I | none".
std::string RunKeys(const std::string& script);
