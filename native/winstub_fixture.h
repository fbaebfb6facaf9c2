// Shared fixture of the native stand-in's tests: a fresh machine, and registry helpers.
#pragma once
#include <gtest/gtest.h>

#include "winstub.h"

// Calling Reset before every test gives each test a fresh machine.
class WinstubTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }

  // Creates or opens the key under HKEY_LOCAL_MACHINE. A failure is recorded but does not stop the
  // test, and the returned key is then null.
  static HKEY Create(const char* subKey, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                                             disposition));
    return key;
  }
  // Returns the status unchecked, so tests can expect failures.
  static LSTATUS Open(const char* subKey, REGSAM sam, HKEY* key) {
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, sam, key);
  }
  static void SetString(HKEY key, const char* name, const char* bytes, DWORD size) {
    // The size is passed as given, so the caller decides whether the terminator is stored.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes), size));
  }
};
