#include "keytables.h"

// Recognition: only vk and extended take part; scan is not used.
const KeyEntry KeypadTableNumOn[KeypadPositions] = {
    {144, 0, 1},    //  0 NumLock  VK_NUMLOCK
    {111, 0, 1},    //  1 /        VK_DIVIDE
    {106, 0, 0},    //  2 *        VK_MULTIPLY
    {109, 0, 0},    //  3 -        VK_SUBTRACT
    {103, 0, 0},    //  4 7        VK_NUMPAD7
    {104, 0, 0},    //  5 8        VK_NUMPAD8
    {105, 0, 0},    //  6 9        VK_NUMPAD9
    {107, 0, 0},    //  7 +        VK_ADD
    {100, 0, 0},    //  8 4        VK_NUMPAD4
    {101, 0, 0},    //  9 5        VK_NUMPAD5
    {102, 0, 0},    // 10 6        VK_NUMPAD6
    {NoKey, 0, 0},  // 11 (lower half of +)
    {97, 0, 0},     // 12 1        VK_NUMPAD1
    {98, 0, 0},     // 13 2        VK_NUMPAD2
    {99, 0, 0},     // 14 3        VK_NUMPAD3
    {NoKey, 0, 0},  // 15
    {96, 0, 0},     // 16 0        VK_NUMPAD0
    {NoKey, 0, 0},  // 17 (right half of 0)
    {110, 0, 0},    // 18 .        VK_DECIMAL
    {145, 0, 0},    // 19 ScrollLock VK_SCROLL
};

const KeyEntry KeypadTableNumOff[KeypadPositions] = {
    {144, 0, 1},    //  0 NumLock  VK_NUMLOCK
    {111, 0, 1},    //  1 /        VK_DIVIDE
    {106, 0, 0},    //  2 *        VK_MULTIPLY
    {109, 0, 0},    //  3 -        VK_SUBTRACT
    {36, 0, 0},     //  4 7        VK_HOME
    {38, 0, 0},     //  5 8        VK_UP
    {33, 0, 0},     //  6 9        VK_PRIOR
    {107, 0, 0},    //  7 +        VK_ADD
    {37, 0, 0},     //  8 4        VK_LEFT
    {12, 0, 0},     //  9 5        VK_CLEAR
    {39, 0, 0},     // 10 6        VK_RIGHT
    {NoKey, 0, 0},  // 11 (lower half of +)
    {35, 0, 0},     // 12 1        VK_END
    {40, 0, 0},     // 13 2        VK_DOWN
    {34, 0, 0},     // 14 3        VK_NEXT
    {NoKey, 0, 0},  // 15
    {45, 0, 0},     // 16 0        VK_INSERT
    {NoKey, 0, 0},  // 17 (right half of 0)
    {46, 0, 0},     // 18 .        VK_DELETE
    {145, 0, 0},    // 19 ScrollLock VK_SCROLL
};

// Scan codes are sent as listed, even where they differ from the key's own (A carries 1D).
const KeyEntry PrimaryKeys[KeypadPositions] = {
    {'I', 0x17, 0},     //  0 NumLock
    {'U', 0x16, 0},     //  1 /
    {'E', 0x12, 0},     //  2 *
    {'O', 0x18, 0},     //  3 -
    {'A', 0x1D, 0},     //  4 7
    {'K', 0x24, 0},     //  5 8
    {'S', 0x1E, 0},     //  6 9
    {109, 0x4A, 0},     //  7 +        VK_SUBTRACT
    {'T', 0x14, 0},     //  8 4
    {'N', 0x2E, 0},     //  9 5
    {'H', 0x22, 0},     // 10 6
    {NoKey, 0x00, 0},   // 11
    {'M', 0x2F, 0},     // 12 1
    {'Y', 0x15, 0},     // 13 2
    {'R', 0x13, 0},     // 14 3
    {NoKey, 0x00, 0},   // 15
    {'W', 0x11, 0},     // 16 0
    {NoKey, 0x00, 0},   // 17
    {32, 0x4A, 0},      // 18 .        VK_SPACE
    {SwitchKey, 0x00, 0},  // 19 ScrollLock
};

const KeyEntry SecondaryKeys[KeypadPositions] = {
    {188, 0x29, 0},    //  0 NumLock  VK_OEM_COMMA
    {'Q', 0x10, 0},    //  1 /
    {'X', 0x2A, 0},    //  2 *
    {'C', 0x2B, 0},    //  3 -
    {190, 0x31, 0},    //  4 7        VK_OEM_PERIOD
    {'G', 0x21, 0},    //  5 8
    {'Z', 0x29, 0},    //  6 9
    {189, 0x30, 0},    //  7 +        VK_OEM_MINUS
    {'D', 0x1F, 0},    //  8 4
    {'P', 0x19, 0},    //  9 5
    {'B', 0x2D, 0},    // 10 6
    {NoKey, 0x00, 0},  // 11
    {'F', 0x20, 0},    // 12 1
    {'J', 0x23, 0},    // 13 2
    {'L', 0x25, 0},    // 14 3
    {NoKey, 0x00, 0},  // 15
    {'V', 0x2C, 0},    // 16 0
    {NoKey, 0x00, 0},  // 17
    {8, 0x00, 0},      // 18 .        VK_BACK
    {NoKey, 0x00, 0},  // 19 ScrollLock
};

// 2 marks the plus key, which waits for the next key.
const uint8_t AlphabetKinds[KeypadPositions] = {
    1, 1, 1, 1,  // NumLock / * -
    1, 1, 1, 2,  // 7 8 9 +
    1, 1, 1, 1,  // 4 5 6 (+)
    1, 1, 1, 1,  // 1 2 3
    1, 1, 1, 1,  // 0 (0) . ScrollLock
};
