/*
 * Tests the code page notice against winstub, which lets each test set the ANSI code page and
 * registry and inspect the message boxes shown. Each test starts from a reset stub, whose default
 * code page the first test relies on being 932.
 */
#include "codepage.h"

#include <gtest/gtest.h>
#include <winstub.h>

#include <string>

namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override { winstub::Reset(); }

  static const HWND Owner;
  static size_t Boxes() { return winstub::MessageBoxes().size(); }
};

const HWND CodePageTest::Owner = reinterpret_cast<HWND>(0x1234);

bool IsPlainAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

TEST_F(CodePageTest, JapaneseCodePageIsNotMentionedAndLeavesNoTrace) {
  EXPECT_EQ(0, TellAboutCodePage(Owner));
  EXPECT_EQ(0, TellAboutCodePageOnce(Owner));
  EXPECT_EQ(0u, Boxes());
  // TellAboutCodePageOnce returns before it creates its key, so on 932 the user's key never
  // appears.
  EXPECT_FALSE(winstub::KeyExists(HKEY_CURRENT_USER, "Software\\Velarion\\Numora1"));
}

TEST_F(CodePageTest, OtherCodePagesAreToldInPlainAsciiWhatToChange) {
  for (UINT codePage : {1252u, 1250u, 936u, 65001u}) {
    SCOPED_TRACE(codePage);
    // The reset before each code page leaves exactly one box, at index 0.
    winstub::Reset();
    winstub::SetAnsiCodePage(codePage);
    EXPECT_EQ(1, TellAboutCodePage(Owner));
    ASSERT_EQ(1u, Boxes());
    const winstub::MessageBoxRecord& box = winstub::MessageBoxes()[0];
    EXPECT_EQ(Owner, box.owner);
    EXPECT_EQ("Numora", box.caption);
    // Bytes below 0x80 read the same in every listed code page, 65001 included.
    EXPECT_TRUE(IsPlainAscii(box.text)) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("code page " + std::to_string(codePage)));
    EXPECT_NE(std::string::npos, box.text.find("language for non-Unicode programs"));
    EXPECT_NE(std::string::npos, box.text.find("Japanese"));
    EXPECT_EQ(MB_OK | MB_ICONINFORMATION, box.type);
  }
}

TEST_F(CodePageTest, OnceTellsAgainOnlyWhenTheCodePageChanges) {
  winstub::SetAnsiCodePage(1252);
  EXPECT_EQ(1, TellAboutCodePageOnce(Owner));
  // The second call finds 1252 stored and shows nothing; switching to 1251 makes the stored value
  // stale, so a second box appears.
  EXPECT_EQ(0, TellAboutCodePageOnce(Owner));
  EXPECT_EQ(1u, Boxes());
  winstub::SetAnsiCodePage(1251);
  EXPECT_EQ(1, TellAboutCodePageOnce(Owner));
  EXPECT_EQ(2u, Boxes());
  EXPECT_NE(std::string::npos, winstub::MessageBoxes()[1].text.find("code page 1251"));
}

// Without a place to remember it, the user is told at every start rather than never.
TEST_F(CodePageTest, OnceStillTellsWhenNothingCanBeRemembered) {
  winstub::SetAnsiCodePage(1252);
  // RegCreateKeyExA now fails, so each call falls back to TellAboutCodePage and shows a box.
  winstub::SetRegistryReadOnly(true);
  EXPECT_EQ(1, TellAboutCodePageOnce(Owner));
  EXPECT_EQ(1, TellAboutCodePageOnce(Owner));
  EXPECT_EQ(2u, Boxes());
}

}  // namespace
