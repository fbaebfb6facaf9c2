/*
 * Tests the settings store against the winstub registry. Each test begins from an empty stub, and
 * TearDown checks that every key the helpers opened was closed. Store and Stored bypass the
 * helpers to write exact raw bytes and types and read them back, so the cases can cover odd types,
 * missing terminators and values too long for their buffer.
 */
#include "settings.h"

#include <gtest/gtest.h>
#include <winstub.h>

#include <cstring>
#include <string>

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }
  void TearDown() override { EXPECT_EQ(0u, winstub::OpenKeyCount()) << "a key was left open"; }

  static void Store(const char* name, DWORD type, const std::string& bytes) {
    HKEY key;
    // Unlike the helpers, this opens with full access and creates the key if needed.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type,
                                            reinterpret_cast<const BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size())));
    RegCloseKey(key);
  }

  // The stored type and bytes of a value; type REG_NONE with no bytes when absent.
  static std::pair<DWORD, std::string> Stored(const char* name) {
    HKEY key;
    std::pair<DWORD, std::string> result{REG_NONE, ""};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return result;
    }
    // 300 bytes cover every value these tests store; the bytes are kept as stored, terminators
    // included.
    char data[300];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &result.first, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
      result.second.assign(data, size);
    }
    RegCloseKey(key);
    return result;
  }
};

TEST_F(SettingsTest, ReadsOfAMissingKeyGiveTheDefaultAndDoNotCreateIt) {
  DWORD input = 99;
  EXPECT_EQ(0, RegReadDword(SettingsKey, InputValue, &input, 2));
  EXPECT_EQ(2u, input);
  // The default is stored on every failed read, even when it is 0.
  EXPECT_EQ(0, RegReadDword(SettingsKey, InputValue, &input, 0));
  EXPECT_EQ(0u, input);

  char install[260];
  EXPECT_EQ(0, RegReadString(SettingsKey, InstallValue, install, sizeof install, "C:\\"));
  EXPECT_STREQ("C:\\", install);
  // Reads only open the key and never create it.
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, SettingsKey));
}

TEST_F(SettingsTest, ADwordReadTakesUpToFourStoredBytesWhateverTheType) {
  struct Case {
    const char* what;
    DWORD type;
    std::string bytes;
    int result;
    DWORD value;
  } cases[] = {
      {"dword", REG_DWORD, std::string("\x07\x00\x00\x00", 4), 1, 7},
      {"one character", REG_SZ, std::string("1\0", 2), 1, 0xAAAA0031},
      {"three characters", REG_SZ, std::string("abc\0", 4), 1, 0x00636261},
      {"four characters", REG_SZ, std::string("abcd\0", 5), 0, 5},
      {"short binary", REG_BINARY, std::string("\x01\x02", 2), 1, 0xAAAA0201},
      {"empty binary", REG_BINARY, std::string(), 1, 0xAAAAAAAA},
      {"long binary", REG_BINARY, std::string(8, '\x01'), 0, 5},
  };
  for (const Case& c : cases) {
    Store("input", c.type, c.bytes);
    // The 0xAA fill shows which bytes a read wrote. "1\0" writes only 0x31 and 0, giving
    // 0xAAAA0031, and an empty binary writes none. Five bytes or more do not fit, so the query
    // fails and the default 5 is stored.
    DWORD value = 0xAAAAAAAA;
    EXPECT_EQ(c.result, RegReadDword(SettingsKey, InputValue, &value, 5)) << c.what;
    EXPECT_EQ(c.value, value) << c.what;
  }
}

TEST_F(SettingsTest, AnAbsentValueOfAnExistingKeyGivesTheDefault) {
  Store("log", REG_DWORD, std::string(4, '\0'));
  DWORD state = 7;
  EXPECT_EQ(0, RegReadDword(SettingsKey, StateValue, &state, 0));
  EXPECT_EQ(0u, state);
  // "LOG" finds the value "log", and its stored zero replaces the default 9.
  EXPECT_EQ(1, RegReadDword(SettingsKey, "LOG", &state, 9));
  EXPECT_EQ(0u, state);
}

TEST_F(SettingsTest, StringReads) {
  struct Case {
    const char* what;
    std::string stored;  // empty: absent
    DWORD bufferSize;
    int result;
    std::string text;
  } cases[] = {
      {"absent", "", 260, 0, "C:\\"},
      {"stored", std::string("D:\\Numora\0", 10), 260, 1, "D:\\Numora"},
      {"fills the buffer", std::string("D:\\Numora\0", 10), 10, 1, "D:\\Numora"},
      {"one byte too long", std::string("D:\\Numora\0", 10), 9, 0, "C:\\"},
      {"without terminator", "D:\\Numora", 260, 1, "D:\\Numora"},
      {"without terminator, filling the buffer", "D:\\Numora", 9, 0, "C:\\"},
      {"default cut to the buffer", "", 3, 0, "C:"},
  };
  for (const Case& c : cases) {
    winstub::Reset();
    if (!c.stored.empty()) Store("install", REG_SZ, c.stored);
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(c.result,
              RegReadString(SettingsKey, InstallValue, buffer, c.bufferSize, "C:\\"))
        << c.what;
    // A 10-byte value with its terminator fits a 10-byte buffer but not a 9-byte one, which gets
    // the default. Without a terminator, the 9 bytes get one added in 260 bytes but fill a 9-byte
    // buffer and yield the default. A 3-byte buffer cuts the default to "C:".
    EXPECT_EQ(c.text, buffer) << c.what;
    // Nothing may be written at or past bufferSize.
    EXPECT_EQ('#', buffer[c.bufferSize]) << c.what << ": wrote beyond the buffer";
  }
}

TEST_F(SettingsTest, AWriteCreatesTheKeyAndStoresFourBytes) {
  EXPECT_EQ(1, RegWriteDword(SettingsKey, InputValue, 1));
  EXPECT_TRUE(winstub::KeyExists(HKEY_LOCAL_MACHINE, SettingsKey));
  // The value is stored as REG_DWORD with its four bytes, low byte first.
  EXPECT_EQ(std::make_pair(DWORD{REG_DWORD}, std::string("\x01\0\0\0", 4)), Stored("input"));

  EXPECT_EQ(1, RegWriteDword(SettingsKey, InputValue, 0x01020304));
  DWORD input = 0;
  EXPECT_EQ(1, RegReadDword(SettingsKey, InputValue, &input, 2));
  EXPECT_EQ(0x01020304u, input);
}

TEST_F(SettingsTest, AStringIsStoredWithItsTerminator) {
  // The last byte, 0x5C, is a trail byte, and the read must return it whole.
  const char folder[] = "C:\\Program Files\\\x95\x5C";  // ends in 表
  EXPECT_EQ(1, RegWriteString(SettingsKey, InstallValue, folder));
  // sizeof folder counts the terminator, which RegWriteString stores as strlen + 1 bytes.
  EXPECT_EQ(std::make_pair(DWORD{REG_SZ}, std::string(folder, sizeof folder)), Stored("install"));
  char buffer[260];
  EXPECT_EQ(1, RegReadString(SettingsKey, InstallValue, buffer, sizeof buffer, "C:\\"));
  EXPECT_STREQ(folder, buffer);
}

TEST_F(SettingsTest, AFailedWriteReturnsZeroAndChangesNothing) {
  EXPECT_EQ(1, RegWriteDword(SettingsKey, InputValue, 2));
  // From here on, writes and key creation fail, while the value written before stays readable.
  winstub::SetRegistryReadOnly(true);
  EXPECT_EQ(0, RegWriteDword(SettingsKey, InputValue, 0));
  EXPECT_EQ(0, RegWriteString(SettingsKey, InstallValue, "D:\\"));
  EXPECT_EQ(0, RegWriteDword("SOFTWARE\\Other", "input", 0));
  // A failed write creates no key.
  EXPECT_FALSE(winstub::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other"));
  DWORD input = 0;
  EXPECT_EQ(1, RegReadDword(SettingsKey, InputValue, &input, 0));
  EXPECT_EQ(2u, input);
  // The string was never written, so Stored reports REG_NONE.
  EXPECT_EQ(REG_NONE, Stored("install").first);
}

}  // namespace
