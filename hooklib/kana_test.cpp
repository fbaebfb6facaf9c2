#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine.h"
#include "keyboard_fixture.h"
#include "log_text.h"
#include "keytables.h"
#include "keyscript.h"
#include "mozc.h"
#include "settings.h"

namespace {

using winstub::Windows;

class KanaTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    KeyboardFixture::SetUp();
    Bind();
  }
  void Bind() {
    winstub::SetHook([this](int c, WPARAM w, LPARAM l) { return KeyboardProcJp(state, c, w, l); });
  }
  static void Start(Windows windows, bool numLockOn) {
    winstub::SetWindows(windows);
    winstub::SetToggled(VK_NUMLOCK, numLockOn);
  }
  // A fresh machine, then the keys; what a Japanese input method (Mozc) shows for what the
  // application received.
  std::string Typed(const char* keys, Windows windows = Windows::Win98, bool numLockOn = true) {
    winstub::Reset();
    state = HookState();
    Bind();
    Start(windows, numLockOn);
    RunKeys(keys);
    return ComposeWithMozc(winstub::Delivered());
  }
  static std::string Text() { return ComposeWithMozc(winstub::Delivered()); }
  HookState state;
};

// A key sequence, the keys the mode taps for each key of it, and the text that a Japanese input
// method in romaji input (Mozc) shows for what the application received.
struct KanaCase {
  const char* keys;
  const char* taps;
  const char* text;
  Windows windows = Windows::Win98;
  bool numLockOn = true;
  bool wine = false;
};

const KanaCase KanaCases[] = {
    // One kana per key, its row stepped by repeated presses.
    {"8", "K A", u8"か"},
    {"8 8", "K A | BS K I", u8"き"},
    {"8 8 8 8 8 8", "K A | BS K I | BS K U | BS K E | BS K O | BS K A", u8"か"},
    {"8 8 8 8 8 8 8 8 8 8 8",
     "K A | BS K I | BS K U | BS K E | BS K O | BS K A | "
     "BS K I | BS K U | BS K E | BS K O | BS K A",
     u8"か"},
    {"8 9", "K A | S A", u8"かさ"},
    {"0 0 0 0", "W A | BS W O | BS N N | BS W A", u8"わ"},
    {"2 2 2 2", "Y A | BS Y U | BS Y O | BS Y A", u8"や"},
    {"/ / /", "- | BS / | BS SHIFT(dn) 1 SHIFT(up)", u8"！"},
    {"/ / / / / / /",
     "- | BS / | BS SHIFT(dn) 1 SHIFT(up) | BS SHIFT(dn) / SHIFT(up) | BS [ | BS ] | BS -", u8"ー"},
    {"NumLock NumLock", ", | BS .", u8"。"},
    {"8 NumLock NumLock", "K A | , | BS .", u8"か。"},
    // Keys that repeat without erasing, and the modifier keys as the first key.
    {". .", "SPACE | SPACE", u8"　　"},  // the input method's own (full-width) space
    {"- -", "RIGHT | RIGHT", ""},
    {"* *", "VK02 | VK02", ""},
    {"+ +", "VK07 | VK07", ""},
    // Voiced and small forms.
    {"8 +", "K A | BS G A", u8"が"},
    {"8 + +", "K A | BS G A | BS K A", u8"か"},
    {"8 + 8", "K A | BS G A | K A", u8"がか"},
    {"6 + + +", "H A | BS B A | BS P A | BS H A", u8"は"},
    {"6 + + + +", "H A | BS B A | BS P A | BS H A | BS B A", u8"ば"},
    {"5 +", "N A | none", u8"な"},
    {"5 + 5", "N A | none | N A", u8"なな"},
    {"7 *", "A | BS X A", u8"ぁ"},
    {"2 2 *", "Y A | BS Y U | BS X Y U", u8"ゅ"},
    {"0 *", "W A | BS X W A", u8"ゎ"},
    {"0 0 *", "W A | BS W O | none", u8"を"},
    {"4 4 4 * *", "T A | BS T I | BS T U | BS X T U | BS T U", u8"つ"},
    {"4 4 4 * + *", "T A | BS T I | BS T U | BS X T U | BS D U | BS T U", u8"つ"},
    {"8 8 * 8", "K A | BS K I | none | K A", u8"きか"},
    {"8 8 * 8 8", "K A | BS K I | none | K A | BS K I", u8"きき"},
    // Other keys end the kana unless a keypad key is held.
    {"8 Return 8", "K A | none | K A", u8"かか"},  // Enter confirms the composed kana
    {"8 Shift 8", "K A | none | K A", u8"かか"},
    {"8_ Shift 8^ 8", "K A | none | none | BS K I", u8"き"},
    {"Return * +", "none | none | none", "\n"},
    {"8 Enter 8", "K A | none | K A", u8"かか"},
    // Held keys: auto-repeat and keys pressed meanwhile are discarded.
    {"8_ 8_ 8_ 8^", "K A | none | none | none", u8"か"},
    {"8_ 9 8^ 8", "K A | none | none | BS K I", u8"き"},
    // Scroll Lock does nothing and keeps the kana.
    {"ScrollLock", "none", ""},
    {"8 ScrollLock 8", "K A | none | BS K I", u8"き"},
    // Ctrl: every keypad event is discarded; a release seen with Ctrl down keeps the key held.
    {"Ctrl_ 8 Ctrl^", "none | none | none", ""},
    {"8_ Ctrl_ 8^ Ctrl^ 9 8 9", "K A | none | none | none | none | none | S A", u8"かさ"},
    // A quick tap whose release waits in the queue: the taps come back after the release and
    // end the kana, so the next press starts a new one.
    {"8~ 8~", "K A | K A", u8"かか"},
    // With NumLock off the Right arrow of "-" is taken for keypad 6 while "-" is held.
    {"- 8", "RIGHT | K A", u8"か", Windows::Win98, false},
    {"8 8", "K A | BS K I", u8"き", Windows::Win98, false},
    // The NT family keeps NumLock off while typing kana.
    {"8 8", "NUMLOCK K A | BS K I", u8"き", Windows::Win2000},
    {"8 8", "K A | BS K I", u8"き", Windows::Win2000, false},
    // NumLock pressed with NumLock on: the NumLock taps synthesized at its release come back
    // after it and still leave the kana pending.
    {"NumLock NumLock", "NUMLOCK NUMLOCK , NUMLOCK | BS . NUMLOCK", u8"。", Windows::WinXp},
    {"8 9", "NUMLOCK K A | S A", u8"かさ", Windows::Nt4},
    {"8 9", "K A | S A", u8"かさ", Windows::WinMe},
    {"8 9", "NUMLOCK K A | S A", u8"かさ", Windows::Win10},
    // Under Wine NumLock is left to X, on the NT family too.
    {"NumLock 8 8 4", ", | K A | BS K I | T A", u8"、きた", Windows::Win10, true, true},
    {"8 8 NumLock", "K A | BS K I | ,", u8"き、", Windows::Win10, false, true},
};

TEST_F(KanaTest, KeySequences) {
  for (const KanaCase& c : KanaCases) {
    SCOPED_TRACE(c.keys);
    winstub::Reset();
    state = HookState();
    Bind();
    Start(c.windows, c.numLockOn);
    winstub::SetWine(c.wine);
    EXPECT_EQ(c.taps, RunKeys(c.keys));
    EXPECT_EQ(c.text, Text());
  }
}

// Every kana of every key's cycle and its voiced, semi-voiced and small forms, as a user sees
// them: the key pressed once per step of its cycle, then + or + + or *. An empty form does not
// exist; the key then leaves the kana as it is, and + + goes back to the base form.
struct KanaCycle {
  const char* key;
  const char* base[6];
  const char* voiced[5];
  const char* semiVoiced[5];
  const char* small[5];
};

const KanaCycle KanaCycles[] = {
    {"NumLock", {u8"、", u8"。"}, {}, {}, {}},
    {"/", {u8"ー", u8"・", u8"！", u8"？", u8"「", u8"」"}, {}, {}, {}},
    {"7", {u8"あ", u8"い", u8"う", u8"え", u8"お"}, {}, {}, {u8"ぁ", u8"ぃ", u8"ぅ", u8"ぇ", u8"ぉ"}},
    {"8", {u8"か", u8"き", u8"く", u8"け", u8"こ"}, {u8"が", u8"ぎ", u8"ぐ", u8"げ", u8"ご"}, {}, {}},
    {"9", {u8"さ", u8"し", u8"す", u8"せ", u8"そ"}, {u8"ざ", u8"じ", u8"ず", u8"ぜ", u8"ぞ"}, {}, {}},
    {"4", {u8"た", u8"ち", u8"つ", u8"て", u8"と"}, {u8"だ", u8"ぢ", u8"づ", u8"で", u8"ど"}, {},
     {"", "", u8"っ", "", ""}},
    {"5", {u8"な", u8"に", u8"ぬ", u8"ね", u8"の"}, {}, {}, {}},
    {"6", {u8"は", u8"ひ", u8"ふ", u8"へ", u8"ほ"}, {u8"ば", u8"び", u8"ぶ", u8"べ", u8"ぼ"},
     {u8"ぱ", u8"ぴ", u8"ぷ", u8"ぺ", u8"ぽ"}, {}},
    {"1", {u8"ま", u8"み", u8"む", u8"め", u8"も"}, {}, {}, {}},
    {"2", {u8"や", u8"ゆ", u8"よ"}, {}, {}, {u8"ゃ", u8"ゅ", u8"ょ"}},
    {"3", {u8"ら", u8"り", u8"る", u8"れ", u8"ろ"}, {}, {}, {}},
    {"0", {u8"わ", u8"を", u8"ん"}, {}, {}, {u8"ゎ", "", ""}},
};

std::string Form(const char* const* forms, int row, const char* base) {
  return row < 5 && forms[row] && *forms[row] ? forms[row] : base;
}

TEST_F(KanaTest, EveryKanaOfEveryCycleAsTheInputMethodShowsIt) {
  for (const KanaCycle& cycle : KanaCycles) {
    std::string presses;
    int row = 0;
    for (; row < 6 && cycle.base[row]; ++row) {
      presses += std::string(row ? " " : "") + cycle.key;
      SCOPED_TRACE(presses);
      const char* base = cycle.base[row];
      EXPECT_EQ(base, Typed(presses.c_str()));
      EXPECT_EQ(Form(cycle.voiced, row, base), Typed((presses + " +").c_str()));
      EXPECT_EQ(Form(cycle.semiVoiced, row, base), Typed((presses + " + +").c_str()));
      EXPECT_EQ(Form(cycle.small, row, base), Typed((presses + " *").c_str()));
    }
    // One press more starts the cycle again.
    EXPECT_EQ(cycle.base[0], Typed((presses + " " + cycle.key).c_str())) << cycle.key;
  }
}

// Words as a user types them.
struct WordCase {
  const char* keys;
  const char* text;
};

const WordCase Words[] = {
    {"8 8 8 8 8 0 0 0 5 5 4 4 6", u8"こんにちは"},
    {"7 3 3 8 + 4 4 4 4 4 7 7 7", u8"ありがとう"},
    {"8 8 4 4 4 * 4 4 4 4", u8"きって"},
    {"8 8 2 2 2 * 7 7 7 6", u8"きょうは"},
};

TEST_F(KanaTest, Words) {
  for (const WordCase& word : Words) EXPECT_EQ(word.text, Typed(word.keys)) << word.keys;
}

TEST_F(KanaTest, RightArrowOfMinusIsDiscardedOnlyWithNumLockOff) {
  Start(Windows::Win98, false);
  RunKeys("-");
  EXPECT_EQ("", DeliveredKeys());
  winstub::SetToggled(VK_NUMLOCK, true);
  RunKeys("-");
  EXPECT_EQ("RIGHT", DeliveredKeys());
}

TEST_F(KanaTest, HeldKeyKeepsItsPositionAndPendingKana) {
  Start(Windows::Win98, true);
  RunKeys("8_ 9");
  EXPECT_EQ(5, state.KanaHeldPosition);
  EXPECT_EQ(5, state.PendingPosition);
  EXPECT_EQ(0, state.TapIndex);
  RunKeys("8^");
  EXPECT_EQ(-1, state.KanaHeldPosition);
}

TEST_F(KanaTest, OtherKeyWhileFreeCommitsTheKana) {
  Start(Windows::Win98, true);
  RunKeys("8 Return");
  EXPECT_EQ(NotKeypad, state.PendingPosition);
  EXPECT_EQ(0, state.TapIndex);
}

// What another mode leaves in this process's state (the installation resets only the resident
// program's copy) is never used to address the tables.
struct LeftoverCase {
  const char* what;
  HookState before;
  const char* keys;
  const char* taps;
};

HookState Leftover(LONG pending, LONG tapIndex, LONG modified, LONG voiced) {
  HookState s;
  s.PendingPosition = pending;
  s.TapIndex = tapIndex;
  s.KanaModified = modified;
  s.VoicedState = voiced;
  return s;
}

const LeftoverCase LeftoverCases[] = {
    {"the alphabet mode's pending plus", Leftover(7, -1, 0, 0), "+ * 8 8",
     "VK07 | none | K A | BS K I"},
    {"the alphabet mode's pending plus, then *", Leftover(7, -1, 0, 0), "* + 8",
     "none | none | K A"},
    {"a pending plus after a kana", Leftover(7, 2, 1, 0), "* + + 8", "none | none | none | K A"},
    {"a voiced state of an earlier kana", Leftover(7, 0, 1, 1), "+ + 6 +",
     "none | none | H A | BS B A"},
    {"a modified mark with nothing pending", Leftover(-1, 3, 1, 0), "8 8", "K A | BS K I"},
};

TEST_F(KanaTest, StateLeftByAnotherModeTypesNothingStray) {
  for (const LeftoverCase& c : LeftoverCases) {
    SCOPED_TRACE(c.what);
    winstub::Reset();
    state = c.before;
    Bind();
    Start(Windows::Win98, true);
    EXPECT_EQ(c.taps, RunKeys(c.keys));
  }
}

// Two processes: each has its own state; a mode change in one leaves the other's kana alone.
TEST_F(KanaTest, EachProcessKeepsItsOwnState) {
  Start(Windows::Win98, true);
  HookState editor, mail;
  auto bind = [](HookState& s, LRESULT (*procedure)(HookState&, int, WPARAM, LPARAM)) {
    winstub::SetHook([&s, procedure](int c, WPARAM w, LPARAM l) { return procedure(s, c, w, l); });
  };
  bind(editor, KeyboardProcJp);
  EXPECT_EQ("K A", RunKeys("8"));
  bind(mail, KeyboardProcJp);
  EXPECT_EQ("S A", RunKeys("9"));
  bind(mail, KeyboardProcEn);  // the mode changes while mail has the focus
  EXPECT_EQ("none", RunKeys("+"));
  EXPECT_EQ(7, mail.PendingPosition);
  bind(editor, KeyboardProcJp);  // the editor's kana goes on untouched
  EXPECT_EQ("BS K I", RunKeys("8"));
  bind(mail, KeyboardProcJp);  // mail's pending plus types nothing in the kana mode
  EXPECT_EQ("none | none | S A", RunKeys("* + 9"));
  bind(editor, KeyboardProcEn);
  EXPECT_EQ("K", RunKeys("8"));
  bind(editor, KeyboardProcJp);  // the alphabet mode ended the editor's kana
  EXPECT_EQ("K A", RunKeys("8"));
}

TEST_F(KanaTest, ProcessThatLoadsLaterStartsIdle) {
  Start(Windows::Win98, true);
  RunKeys("8");
  HookState later;
  winstub::SetHook([&later](int c, WPARAM w, LPARAM l) { return KeyboardProcJp(later, c, w, l); });
  EXPECT_EQ(-1, later.PendingPosition);
  EXPECT_EQ("K A", RunKeys("8"));
}

TEST_F(KanaTest, CodesOtherThanActionAreNotHandled) {
  Start(Windows::Win98, true);
  RunKeys("8");
  const HookState before = state;
  const LPARAM press = winstub::MakeLParam({VK_NUMPAD8, 0x48, false, false}, false);
  state.HookHandle = FakeHookHandle;
  winstub::SetNextHookResult(NextHookResult);
  EXPECT_EQ(NextHookResult, KeyboardProcJp(state, -1, VK_NUMPAD8, press));
  EXPECT_EQ(0, KeyboardProcJp(state, 1, VK_NUMPAD8, press));
  EXPECT_EQ(0, KeyboardProcJp(state, 3, VK_RETURN, press));
  const std::vector<winstub::NextHookCall> chained = {{FakeHookHandle, -1, VK_NUMPAD8, press}};
  EXPECT_EQ(chained, winstub::NextHookCalls()) << "only a negative code goes to the next hook";
  EXPECT_EQ(before.PendingPosition, state.PendingPosition);
  EXPECT_EQ(before.TapIndex, state.TapIndex);
  EXPECT_EQ(before.KanaHeldPosition, state.KanaHeldPosition);
  winstub::ClearRecords();
  winstub::Pump();
  EXPECT_EQ("", SynthesizedKeys());
}

// Ctrl with the keypad's decimal point or plus: the release switches "input"; the events are
// discarded whatever happens.
struct ShortcutCase {
  const char* keys;
  DWORD inputBefore;
  DWORD inputAfter;
};

const ShortcutCase ShortcutCases[] = {
    {"Ctrl_ . Ctrl^", 1, 2},
    {"Ctrl_ + Ctrl^", 1, 0},
    {". +", 1, 1},                // without Ctrl nothing switches
    {"Ctrl_ Del Ctrl^", 1, 1},    // the Delete key of the navigation block is no keypad key
    {"Ctrl_ . Ctrl^", 2, 1},
};

TEST_F(KanaTest, CtrlShortcutsSwitchTheMode) {
  for (const ShortcutCase& c : ShortcutCases) {
    SCOPED_TRACE(c.keys);
    winstub::Reset();
    Bind();
    RegWriteDword(SettingsKey, InputValue, c.inputBefore);
    RegWriteDword(SettingsKey, StateValue, 1);
    RunKeys(c.keys);
    DWORD input = 99;
    RegReadDword(SettingsKey, InputValue, &input, 99);
    EXPECT_EQ(c.inputAfter, input);
  }
}

TEST_F(KanaTest, CtrlShortcutEventsNeverReachTheApplication) {
  RegWriteDword(SettingsKey, InputValue, 1);
  RunKeys("Ctrl_ . Ctrl^");
  EXPECT_EQ("CTRL", DeliveredKeys());
}

// --- Log --------------------------------------------------------------------------------

const char LogPath[] = "C:\\Numora\\Numora.log";

class KanaLogTest : public KanaTest {
 protected:
  void SetUp() override {
    KanaTest::SetUp();
    PlaceLibraryIn("C:\\Numora");
    RegWriteString(SettingsKey, InstallValue, "C:\\Numora");
  }
  static std::string Log() { return winstub::ReadFile(LogPath); }
  static void SetLog(DWORD on) { RegWriteDword(SettingsKey, LogValue, on); }
};

TEST_F(KanaLogTest, KeypadPressWithNothingPendingOnNt) {
  Start(Windows::Win2000, true);
  SetLog(1);
  state.LogEnabled = 1;  // logging was already on at the previous event
  EXPECT_EQ(1, KeyboardProcJp(state, 0, VK_NUMPAD8, 0x00480001));
  EXPECT_EQ(LogLines({"KeyboardProcJp", LogDashes, "RecodeCheck(0,104,4718593)",
                      "キーボード入力情報を受け取る",
                      " WPARAM:00000068", " LPARAM:00480001", " 回数:0001", " CODE:48", " 拡張キー:0",
                      " 予約:00", " ALT:0", " 前回キー:0", " 現在ｷｰ:0", " NumLock状態を取得",
                      " NumLock:点灯", "処理を行う必要のあるキーコード:5", "　キー配列:5",
                      "　ヒットしたテーブル:75", "i:5",
                      "このマシンのＯＳはNT系（Microsoft Windows(R) 2000 Professional）",
                      "キー情報が一つも保管されていない時", "割り当てられているキーが１つ以上"}),
            Log());
}

TEST_F(KanaLogTest, StepLinesOfTheKanaMachine) {
  Start(Windows::Win98, true);
  SetLog(1);
  state.LogEnabled = 1;
  auto stepLines = [](const std::string& log) {
    // The lines of the procedure itself, without the event headers and recognition.
    std::vector<std::string> lines;
    size_t start = 0;
    bool inHeader = false;
    while (start < log.size()) {
      const size_t end = log.find("\r\n", start);
      const std::string line = log.substr(start, end - start);
      start = end + 2;
      if (line == LogDashes) inHeader = true;
      if (!inHeader) lines.push_back(line);
      if (line.rfind("i:", 0) == 0) inHeader = false;
    }
    return lines;
  };
  RunKeys("8_");
  const std::string first = Log();
  EXPECT_EQ((std::vector<std::string>{"KeyboardProcJp", "このマシンのＯＳは98系（Microsoft Windows(R)98）",
                                      "キー情報が一つも保管されていない時",
                                      "割り当てられているキーが１つ以上",
                                      // K and A come back while 8 is held
                                      "KeyboardProcJp", "KeyboardProcJp", "KeyboardProcJp",
                                      "KeyboardProcJp"}),
            stepLines(first));
  RunKeys("8^ 8 * + 9 Return");
  const std::vector<std::string> rest = stepLines(Log().substr(first.size()));
  const std::vector<std::string> wanted = {
      "キー情報が保管されている", "同一キーが押された時", "小文字キーを押された",
      "濁音キーを押された",
      "キーに情報がなくその他のキーを押された", "テンキー以外が押された", "Code：20"};
  for (const std::string& line : wanted) {
    EXPECT_NE(std::find(rest.begin(), rest.end(), line), rest.end()) << line;
  }
}

TEST_F(KanaLogTest, SwitchFollowsOneEventLate) {
  Start(Windows::Win98, true);
  const LPARAM press = winstub::MakeLParam({VK_NUMPAD8, 0x48, false, false}, false);
  const LPARAM release = winstub::MakeLParam({VK_NUMPAD8, 0x48, false, true}, true);

  SetLog(1);  // on: this event has RecodeCheck's lines only
  KeyboardProcJp(state, 0, VK_NUMPAD8, press);
  std::string log = Log();
  EXPECT_EQ(0u, log.find(LogDashes + "\r\nRecodeCheck(0,104,"));
  EXPECT_EQ(std::string::npos, log.find("KeyboardProcJp"));
  EXPECT_EQ(std::string::npos, log.find("このマシンのＯＳは"));

  KeyboardProcJp(state, 0, VK_NUMPAD8, release);  // from the next event on, every line
  EXPECT_EQ(log.size(), Log().find("KeyboardProcJp\r\n", log.size()));

  SetLog(0);  // off: this event still opens its stream; only the OS line gets through
  log = Log();
  KeyboardProcJp(state, 0, VK_NUMPAD8, press);
  EXPECT_EQ(LogLines({"KeyboardProcJp", "このマシンのＯＳは98系（Microsoft Windows(R)98）"}),
            Log().substr(log.size()));

  log = Log();
  KeyboardProcJp(state, 0, VK_NUMPAD8, release);
  EXPECT_EQ(log, Log());
}

}  // namespace
