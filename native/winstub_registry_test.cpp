// The stand-in registry.
#include "winstub_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST_F(WinstubTest, OpeningAMissingKeyFailsAndCreatesNothing) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open("SOFTWARE\\Velarion\\Numora1", KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_EQ(0u, winstub::OpenKeyCount());
}

TEST_F(WinstubTest, CreatingMakesIntermediateKeysAndReportsWhetherItWasNew) {
  DWORD disposition = 0;
  HKEY key = Create("SOFTWARE\\Velarion\\Numora1", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(1u, disposition);  // REG_CREATED_NEW_KEY
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velarion"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  key = Create("software\\VELARION\\numora1", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(2u, disposition);  // REG_OPENED_EXISTING_KEY
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(WinstubTest, KeyAndValueNamesIgnoreCase) {
  HKEY key = Create("SOFTWARE\\Velarion\\Numora1");
  DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, "Input", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
  RegCloseKey(key);

  ASSERT_EQ(ERROR_SUCCESS, Open("Software\\velarion\\NUMORA1", KEY_READ, &key));
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "INPUT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(1u, value);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  RegCloseKey(key);
}

TEST_F(WinstubTest, ATrailByteOfBackslashDoesNotSplitAKeyName) {
  const char kHyou[] = "\x95\x5C";  // 表 in code page 932
  std::string name = std::string("SOFTWARE\\") + kHyou + "x";
  RegCloseKey(Create(name.c_str()));
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, name.c_str()));
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\\x95"));
}

TEST_F(WinstubTest, QueryReportsSizeOrFailsWithoutCopyingWhenTheBufferIsShort) {
  HKEY key = Create("K");
  SetString(key, "text", "abcde", 6);

  DWORD size = 0, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "text", nullptr, &type, nullptr, &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  size = 4;
  EXPECT_EQ(ERROR_MORE_DATA,
            RegQueryValueExA(key, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(std::string(8, '#'), std::string(buffer, 8));

  size = sizeof buffer;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(std::string("abcde\0##", 8), std::string(buffer, 8));

  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegQueryValueExA(key, "other", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
}

TEST_F(WinstubTest, StringValuesKeepTheBytesAsWritten) {
  HKEY key = Create("K");
  SetString(key, "bare", "ab", 2);
  DWORD size = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "bare", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(2u, size);
  RegCloseKey(key);
}

TEST_F(WinstubTest, ReadOnlyRegistryRefusesEveryWriteButStillReads) {
  HKEY key = Create("K");  // opened with every right before the switch
  SetString(key, "v", "old", 4);
  winstub::SetRegistryReadOnly(true);

  HKEY other = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "New", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &other, nullptr));
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "New"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open("K", KEY_WRITE, &other));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "v", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>("new"), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(key, "v"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K"));
  RegCloseKey(key);

  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_READ, &key));
  char buffer[4];
  DWORD size = sizeof buffer;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_STREQ("old", buffer);
  RegCloseKey(key);
}

TEST_F(WinstubTest, AHandleAllowsOnlyTheRightsItWasOpenedWith) {
  RegCloseKey(Create("K"));
  HKEY reader = nullptr, writer = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_READ, &reader));
  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_WRITE, &writer));
  DWORD value = 5, size = 4;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegSetValueExA(reader, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExA(writer, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegQueryValueExA(writer, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExA(reader, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
  RegCloseKey(reader);
  RegCloseKey(writer);
}

TEST_F(WinstubTest, DeletingKeysAndValues) {
  RegCloseKey(Create("A\\B"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A"));  // has a subkey
  HKEY b = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open("A\\B", KEY_ALL_ACCESS, &b));
  SetString(b, "v", "x", 2);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(b, "V"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(b, "v"));

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "a\\b"));
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "A\\B"));
  EXPECT_NE(ERROR_SUCCESS, RegSetValueExA(b, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B"));
  RegCloseKey(b);
}

TEST_F(WinstubTest, HandlesAreCountedUntilClosed) {
  HKEY key = Create("K");
  HKEY again = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open("K", KEY_READ, &again));
  EXPECT_EQ(2u, winstub::OpenKeyCount());
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_NE(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
  EXPECT_EQ(0u, winstub::OpenKeyCount());
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

}  // namespace
