#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "keyboard_fixture.h"
#include "log_text.h"
#include "keycases.h"
#include "keyscript.h"
#include "keytables.h"
#include "mozc.h"
#include "settings.h"

namespace {

using winstub::Windows;

class AlphabetTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    KeyboardFixture::SetUp();
    Bind();
  }
  void Bind() {
    winstub::SetHook([this](int c, WPARAM w, LPARAM l) { return KeyboardProcEn(state, c, w, l); });
  }
  // A fresh machine and hook for the next key sequence.
  void Restart(Windows windows, bool numLockOn) {
    winstub::Reset();
    state = HookState();
    Bind();
    winstub::SetWindows(windows);
    winstub::SetToggled(VK_NUMLOCK, numLockOn);
  }
  HookState state;
};

// A key sequence, the keys the mode synthesizes for each key of it, and everything the
// application receives.
struct AlphabetCase {
  const char* keys;
  const char* taps;
  const char* delivered;
  Windows windows = Windows::Win98;
  bool numLockOn = true;
  bool wine = false;
};

const AlphabetCase AlphabetCases[] = {
    {"7 / * - NumLock", "A | U | E | O | I", "A U E O I"},
    {"8 9 4 5 6 1 2 3 0 .", "K | S | T | N | H | M | Y | R | W | SPACE", "K S T N H M Y R W SPACE"},
    {"8 8 8", "K | K | K", "K K K"},
    // Held keys: auto-repeat and keys pressed meanwhile are swallowed.
    {"8_ 9 8^ 9", "K | none | none | S", "K S"},
    // Plus makes the next keypad key type its second key.
    {"+ + +", "none | - | none", "-"},
    {"+ .", "none | BS", "BS"},
    {"+ NumLock", "none | ,", ","},
    {"+ 7", "none | .", "."},
    {"+ / + * + - + 9 + 4 + 5 + 6 + 1 + 2 + 3 + 0",
     "none | Q | none | X | none | C | none | Z | none | D | none | P | "
     "none | B | none | F | none | J | none | L | none | V",
     "Q X C Z D P B F J L V"},
    {"+_ 8 +^ 8", "none | none | none | G", "G"},
    // A lone plus types nothing, whatever ends it.
    {"+ Ctrl 8", "none | none | K", "CTRL K"},
    {"+ Return 8", "none | none | K", "ENTER K"},
    {"+ K", "none | none", "K"},
    {"+ Shift_ 8 Shift^", "none | none | K | none", "SHIFT(dn) K SHIFT(up)"},
    // Keys off the keypad pass.
    {"Enter Return Home", "none | none | none", "ENTER ENTER HOME"},
    {"Shift_ 8 Shift^", "none | K | none", "SHIFT(dn) K SHIFT(up)"},
    // With Ctrl down every key passes unchanged.
    {"Ctrl_ 8 Ctrl^", "none | none | none", "CTRL(dn) NUM8 CTRL(up)"},
    // NumLock off: the keypad's codes are the navigation codes without the extended flag.
    {"7 8 .", "A | K | SPACE", "A K SPACE", Windows::Win98, false},
    {"Home Del 7", "none | none | A", "HOME DEL A", Windows::Win98, false},
    {"+ Home 8", "none | none | K", "HOME K", Windows::Win98, false},
    // The NT family: the NumLock key types I, and each of its events that finds NumLock on
    // taps NumLock (twice for a first press) to push it back off.
    {"NumLock", "NUMLOCK I NUMLOCK NUMLOCK", "NUMLOCK I NUMLOCK NUMLOCK", Windows::Win2000},
    {"NumLock", "I NUMLOCK", "I NUMLOCK", Windows::Win2000, false},
    {"NumLock_ NumLock_ NumLock^", "NUMLOCK I NUMLOCK | NUMLOCK | none",
     "NUMLOCK I NUMLOCK NUMLOCK", Windows::WinXp},
    {"NumLock 8", "I | K", "I K", Windows::Win98, false},
    {"8", "K", "K", Windows::Nt4},
    // Under Wine NumLock is left to X, on the NT family too.
    {"NumLock 8 8 4 7", "I | K | K | T | A", "I K K T A", Windows::Win10, true, true},
    {"NumLock 8", "I | K", "I K", Windows::Win10, false, true},
};

TEST_F(AlphabetTest, KeySequences) {
  for (const AlphabetCase& c : AlphabetCases) {
    SCOPED_TRACE(c.keys);
    Restart(c.windows, c.numLockOn);
    winstub::SetWine(c.wine);
    EXPECT_EQ(c.taps, RunKeys(c.keys));
    EXPECT_EQ(c.delivered, DeliveredKeys());
  }
}

// With a Japanese input method in romaji input the letters compose kana: what it shows, on
// Windows 2000 with NumLock off (as the mode follower leaves it) and on Windows 98 with it on.
TEST_F(AlphabetTest, RomajiWordsComposeKana) {
  const struct {
    const char* keys;
    const char* text;
  } words[] = {
      {"8 7", u8"か"}, {"8 2 7", u8"きゃ"}, {"+ +", u8"ー"}, {"+ 8 7", u8"が"},
      {"8 7 5 7 + NumLock", u8"かな、"}, {"8 7 + .", ""},
  };
  for (const auto& word : words) {
    for (bool nt : {true, false}) {
      SCOPED_TRACE(std::string(word.keys) + (nt ? " (Windows 2000)" : " (Windows 98)"));
      Restart(nt ? Windows::Win2000 : Windows::Win98, !nt);
      RunKeys(word.keys);
      EXPECT_EQ(word.text, ComposeWithMozc(winstub::Delivered()));
    }
  }
}

// The cases shared with the Wine test, under the machine that test runs (NT family, NumLock
// off) and under the default of the table above.
TEST_F(AlphabetTest, SharedKeySequences) {
  const std::vector<KeyCase> cases = ReadKeyCases(NUMORA_CASES_DIR "/alphabet.txt");
  ASSERT_FALSE(cases.empty());
  const struct {
    Windows windows;
    bool numLockOn;
  } machines[] = {{Windows::Win2000, false}, {Windows::Win98, true}};
  for (const auto& machine : machines) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.keys + (machine.numLockOn ? " (Windows 98, NumLock on)" : " (Windows 2000)"));
      Restart(machine.windows, machine.numLockOn);
      EXPECT_EQ(c.synthesized, RunKeys(c.keys));
      EXPECT_EQ(c.received, DeliveredKeys());
    }
  }
}

TEST_F(AlphabetTest, SendsTheScanCodesOfTheTables) {
  winstub::SetToggled(VK_NUMLOCK, true);
  RunKeys("8 + 8 . + + + .");
  EXPECT_EQ("K:24 G:21 SPACE:4A -:30 BS:00", KeyCodes(winstub::Synthesized()));
}

TEST_F(AlphabetTest, PendingPlusAndHeldKey) {
  winstub::SetToggled(VK_NUMLOCK, true);
  RunKeys("+_");
  EXPECT_EQ(7, state.PendingPosition);
  EXPECT_EQ(7, state.AlphaHeldPosition);
  RunKeys("+^ 8_");
  EXPECT_EQ(-1, state.PendingPosition);
  EXPECT_EQ(5, state.AlphaHeldPosition);
}

TEST_F(AlphabetTest, SecondKeyEndsThePlusBeforeItComesBack) {
  winstub::SetToggled(VK_NUMLOCK, true);
  auto send = [this](BYTE vk, BYTE scan, bool up) {
    KeyboardProcEn(state, 0, vk, winstub::MakeLParam({vk, scan, false, up}, up));
  };
  send(VK_ADD, 0x4E, false);
  send(VK_ADD, 0x4E, true);
  send(VK_NUMPAD8, 0x48, false);
  EXPECT_EQ(-1, state.PendingPosition);
  EXPECT_EQ("G", SynthesizedKeys());
}

TEST_F(AlphabetTest, ReleaseDeliveredElsewhereKeepsTheKeyHeld) {
  winstub::SetToggled(VK_NUMLOCK, true);
  RunKeys("8_");
  HookState other;  // the key-up goes to another process
  winstub::SetHook([&other](int c, WPARAM w, LPARAM l) { return KeyboardProcEn(other, c, w, l); });
  RunKeys("8^");
  Bind();
  EXPECT_EQ("none | none | S", RunKeys("9 8 9"));
}

TEST_F(AlphabetTest, KanaStateLeftInTheProcessIsNothingPending) {
  winstub::SetToggled(VK_NUMLOCK, true);
  for (LONG left : {0, 5, 19, NotKeypad}) {
    SCOPED_TRACE(left);
    winstub::ClearRecords();
    state.PendingPosition = left;
    EXPECT_EQ("K | none", RunKeys("8 Return"));
    EXPECT_EQ("K ENTER", DeliveredKeys());
    EXPECT_EQ(-1, state.PendingPosition);
  }
}

TEST_F(AlphabetTest, CodesOtherThanActionAreNotHandled) {
  const LPARAM press = winstub::MakeLParam({VK_ADD, 0x4E, false, false}, false);
  state.HookHandle = FakeHookHandle;
  winstub::SetNextHookResult(NextHookResult);
  EXPECT_EQ(NextHookResult, KeyboardProcEn(state, -1, VK_ADD, press));
  EXPECT_EQ(0, KeyboardProcEn(state, 2, VK_ADD, press));
  const std::vector<winstub::NextHookCall> chained = {{FakeHookHandle, -1, VK_ADD, press}};
  EXPECT_EQ(chained, winstub::NextHookCalls()) << "only a negative code goes to the next hook";
  EXPECT_EQ(-1, state.PendingPosition);
  EXPECT_EQ(-1, state.AlphaHeldPosition);
}

struct ShortcutCase {
  const char* keys;
  DWORD inputBefore;
  DWORD inputAfter;
  const char* delivered;
};

const ShortcutCase ShortcutCases[] = {
    {"Ctrl_ . Ctrl^", 2, 1, "CTRL(dn) NUM. CTRL(up)"},
    {"Ctrl_ + Ctrl^", 2, 0, "CTRL(dn) NUM+ CTRL(up)"},
    {"Ctrl_ Del Ctrl^", 2, 1, "CTRL(dn) DEL CTRL(up)"},  // the navigation block's Delete too
    {". +", 2, 2, "SPACE"},
};

TEST_F(AlphabetTest, CtrlShortcutsPassAndSwitchTheMode) {
  for (const ShortcutCase& c : ShortcutCases) {
    SCOPED_TRACE(c.keys);
    winstub::Reset();
    Bind();
    winstub::SetToggled(VK_NUMLOCK, true);
    RegWriteDword(SettingsKey, InputValue, c.inputBefore);
    RegWriteDword(SettingsKey, StateValue, 2);
    RunKeys(c.keys);
    DWORD input = 99;
    RegReadDword(SettingsKey, InputValue, &input, 99);
    EXPECT_EQ(c.inputAfter, input);
    EXPECT_EQ(c.delivered, DeliveredKeys());
  }
}

// --- Log --------------------------------------------------------------------------------

class AlphabetLogTest : public AlphabetTest {
 protected:
  void SetUp() override {
    AlphabetTest::SetUp();
    PlaceLibraryIn("C:\\Numora");
    RegWriteString(SettingsKey, InstallValue, "C:\\Numora");
    RegWriteDword(SettingsKey, LogValue, 1);
    winstub::SetWindows(Windows::Win98);
    winstub::SetToggled(VK_NUMLOCK, true);
  }
  static std::string Log() { return winstub::ReadFile("C:\\Numora\\Numora.log"); }
  // What follows RecodeCheck's last line, "i:" with the position.
  static std::string ProcedureLines(const std::string& log) {
    const size_t lastRecognitionLine = log.find("\r\ni:") + 2;
    return log.substr(log.find("\r\n", lastRecognitionLine) + 2);
  }
};

TEST_F(AlphabetLogTest, KeypadPress) {
  EXPECT_EQ(1, KeyboardProcEn(state, 0, VK_NUMPAD8, 0x00480001));
  const std::string log = Log();
  EXPECT_EQ(0u, log.find(LogLines({LogDashes, "RecodeCheck(0,104,4718593)"})));
  EXPECT_EQ(LogLines({"#0", " キーコード別の処理を開始(i:5)", "このマシンのＯＳは98系（Microsoft Windows(R)98）", "#1",
                      " 10キーのキーイベントが発生した時、押されたキーの情報は出力しないようにする。",
                      " キーアップ待ち状態:-1", " 保存キー配列番号:-1", "#3",
                      " 割り当てられているキーを出力",
                      " 仮想キー:K", " 走査キー:$#12", " 10キーイベント処理", " キーアップ待ち状態:5",
                      " 保存キー配列番号:-1", "#16", " キー受付処理終了:1", LogDashes}),
            ProcedureLines(log));
}

TEST_F(AlphabetLogTest, PlusThenOtherKey) {
  winstub::SetTickCount(4000000000u);
  KeyboardProcEn(state, 0, VK_ADD, 0x004E0001);
  std::string log = Log();
  EXPECT_NE(std::string::npos,
            log.find(LogLines({"#4", " 割り当てられているキーが２つの時", " 保存キー配列番号:7",
                               " 待ち合わせ開始時間:4000000000"})));
  KeyboardProcEn(state, 0, VK_RETURN, 0x001C0001);
  EXPECT_EQ(LogLines({"#0", " キーコード別の処理を開始(i:20)", "このマシンのＯＳは98系（Microsoft Windows(R)98）", "#13",
                      " 処理するキー以外が押された時、保存されているキーがある時",
                      "保存されているキーを出力する。", " キーウェイト状態:0", "#16",
                      " キー受付処理終了:0", LogDashes}),
            ProcedureLines(Log().substr(log.size())));
}

TEST_F(AlphabetLogTest, CtrlShortcutWritesItsLineAndStops) {
  RegWriteDword(SettingsKey, InputValue, 2);
  winstub::SetKeyDown(VK_CONTROL, true);
  const LPARAM release = winstub::MakeLParam({VK_DECIMAL, 0x53, false, true}, true);
  EXPECT_EQ(0, KeyboardProcEn(state, 0, VK_DECIMAL, release));
  EXPECT_EQ(LogLines({"#0", " キーコード別の処理を開始(i:18)", "　携帯互換入力に切り替えに切り替え"}),
            ProcedureLines(Log()));
}

}  // namespace
