#include "ForegroundReach.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The tokens of a machine: this program's and, per window, its program's; records which
// windows were asked about.
class FakeTokens : public TokenSeam {
 public:
  Elevation own = Elevation::Limited;
  std::map<HWND, Elevation> windows;
  mutable int ownAsked = 0;
  mutable std::vector<HWND> asked;

  Elevation OwnProcess() const override {
    ++ownAsked;
    return own;
  }
  Elevation WindowProcess(HWND window) const override {
    asked.push_back(window);
    auto it = windows.find(window);
    return it == windows.end() ? Elevation::NotOnThisSystem : it->second;
  }
};

HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(HookReachTest, OnlyALimitedProgramMissesElevatedAndHiddenOnes) {
  using E = Elevation;
  struct Case {
    E own, window;
    bool reaches;
  } const cases[] = {
      {E::Limited, E::Limited, true},          {E::Limited, E::Full, false},
      {E::Limited, E::Hidden, false},          {E::Limited, E::NotOnThisSystem, true},
      {E::Full, E::Full, true},                {E::Full, E::Hidden, true},
      {E::NotOnThisSystem, E::Full, true},     {E::NotOnThisSystem, E::Hidden, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.reaches, HookReaches(c.own, c.window))
        << static_cast<int>(c.own) << " " << static_cast<int>(c.window);
}

class UnreachableWindowNoticeTest : public ::testing::Test {
 protected:
  FakeTokens tokens;
  UnreachableWindowNotice notice{tokens};

  void SetUp() override {
    tokens.windows = {{Window(1), Elevation::Limited},
                      {Window(2), Elevation::Full},
                      {Window(3), Elevation::Full},
                      {Window(4), Elevation::Hidden}};
  }
};

TEST_F(UnreachableWindowNoticeTest, EachElevatedWindowIsToldOnceWhenItComesToTheFront) {
  EXPECT_FALSE(notice.ShouldTell(Window(1)));
  EXPECT_TRUE(notice.ShouldTell(Window(2)));
  EXPECT_FALSE(notice.ShouldTell(Window(2)));  // still in front
  EXPECT_FALSE(notice.ShouldTell(Window(1)));
  EXPECT_FALSE(notice.ShouldTell(Window(2)));  // back in front: told already
  EXPECT_TRUE(notice.ShouldTell(Window(3)));
  EXPECT_TRUE(notice.ShouldTell(Window(4)));
  EXPECT_FALSE(notice.ShouldTell(nullptr));
  // A window's program is asked about when it comes to the front, and no more once told.
  EXPECT_EQ((std::vector<HWND>{Window(1), Window(2), Window(1), Window(3), Window(4)}),
            tokens.asked);
  EXPECT_EQ(1, tokens.ownAsked);
}

TEST_F(UnreachableWindowNoticeTest, NothingIsToldWhereTheHookReachesEverything) {
  for (Elevation own : {Elevation::Full, Elevation::NotOnThisSystem}) {
    FakeTokens reaching;
    reaching.own = own;
    reaching.windows = tokens.windows;
    UnreachableWindowNotice quiet(reaching);
    for (uintptr_t n : {1, 2, 3, 4}) EXPECT_FALSE(quiet.ShouldTell(Window(n)));
    EXPECT_TRUE(reaching.asked.empty());  // other programs are not even asked
  }
}

TEST_F(UnreachableWindowNoticeTest, AWindowLongGoneFromTheToldOnesIsToldAgain) {
  for (uintptr_t n = 100; n < 117; ++n) tokens.windows[Window(n)] = Elevation::Full;
  EXPECT_TRUE(notice.ShouldTell(Window(100)));
  for (uintptr_t n = 101; n < 116; ++n) EXPECT_TRUE(notice.ShouldTell(Window(n)));
  EXPECT_FALSE(notice.ShouldTell(Window(100)));  // the sixteenth told: still kept
  EXPECT_TRUE(notice.ShouldTell(Window(116)));   // pushes out the first
  EXPECT_TRUE(notice.ShouldTell(Window(100)));
}

}  // namespace
