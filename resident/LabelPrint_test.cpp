#include "LabelPrint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdistub.h"
#include "winstub.h"

namespace {

using Strings = std::vector<std::string>;

const HWND Owner = reinterpret_cast<HWND>(0x1234);
const HINSTANCE Module = reinterpret_cast<HINSTANCE>(0x400000);
const char Printer[] = "Numora Printer";

class LabelPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winstub::Reset();
    winstub::SetProfileDevice(std::string(Printer) + ",winspool,/tmp/sheet.ps");
  }

  static const winstub::BlitRecord* FindBlit(const std::string& function) {
    for (const winstub::BlitRecord& blit : winstub::Blits())
      if (blit.function == function) return &blit;
    return nullptr;
  }

  // No document may stay open, whichever way the job ended.
  static void ExpectNoOpenDocument() {
    for (const winstub::DocumentRecord& document : winstub::Documents())
      EXPECT_NE(winstub::DocState::Open, document.state);
  }
};

struct ScaleCase {
  int scale;
  int width, height;
};

const ScaleCase ScaleCases[] = {
    {1, 13, 15}, {37, 492, 556}, {100, 1330, 1505}, {150, 1995, 2257}, {200, 2660, 3010},
};

TEST_F(LabelPrintTest, PrintsOnePageStretchedToTheScaleAndReleasesEverything) {
  for (const ScaleCase& c : ScaleCases) {
    SCOPED_TRACE(c.scale);
    SetUp();
    EXPECT_EQ(1, PrintLabelSheet(Owner, Module, c.scale));

    EXPECT_TRUE(winstub::MessageBoxes().empty());
    ASSERT_EQ(1u, winstub::Documents().size());
    const winstub::DocumentRecord& document = winstub::Documents()[0];
    EXPECT_EQ("Plimsol Printer Document", document.name);
    EXPECT_EQ(static_cast<int>(sizeof(DOCINFOA)), document.infoSize);
    EXPECT_FALSE(document.hasOutput);
    EXPECT_FALSE(document.hasDatatype);
    EXPECT_EQ(0u, document.flags);
    EXPECT_EQ(1, document.pages);
    EXPECT_EQ(winstub::DocState::Ended, document.state);

    const winstub::BlitRecord* page = FindBlit("StretchBlt");
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("DC Numora Printer", page->target);
    EXPECT_EQ(0, page->x);
    EXPECT_EQ(0, page->y);
    EXPECT_EQ(c.width, page->width);
    EXPECT_EQ(c.height, page->height);
    EXPECT_EQ("memory DC", page->source);
    EXPECT_EQ(0, page->sourceX);
    EXPECT_EQ(0, page->sourceY);
    EXPECT_EQ(190, page->sourceWidth);
    EXPECT_EQ(215, page->sourceHeight);
    EXPECT_EQ(SRCCOPY, page->rop);

    EXPECT_EQ(Strings{}, winstub::LiveGdiObjects());
  }
}

TEST_F(LabelPrintTest, MakesTheJobInItsOrder) {
  ASSERT_EQ(1, PrintLabelSheet(Owner, Module, 100));
  const Strings expected = {
      "GetProfileStringA Windows device",
      "CreateICA WINSPOOL Numora Printer",
      "CreateDCA Numora Printer Numora Printer",
      "StartDocA Plimsol Printer Document",
      "CreateDCA DISPLAY",
      "CreateCompatibleDC",
      "CreateCompatibleBitmap 190x215",
      "SelectObject bitmap 190x215",
      "GetObjectA bitmap 190x215",
      "BitBlt WHITENESS",
      "LoadImageA 147 type 0 0x0 flags 0x2000",
      "CreateCompatibleDC",
      "SelectObject picture 147",
      "BitBlt SRCCOPY",
      "SelectObject stock bitmap",
      "DeleteDC memory DC",
      "DeleteObject picture 147",
      "StartPage",
      "StretchBlt",
      "EndPage",
      "EndDoc",
      "DeleteDC DC Numora Printer",
      "DeleteDC IC WINSPOOL Numora Printer",
      "SelectObject stock bitmap",
      "DeleteObject bitmap 190x215",
      "DeleteDC memory DC",
      "DeleteDC DC DISPLAY",
  };
  EXPECT_EQ(expected, winstub::GdiCalls());
}

TEST_F(LabelPrintTest, TheCanvasIsWhiteWithThePictureAtTenTen) {
  ASSERT_EQ(1, PrintLabelSheet(Owner, Module, 100));
  ASSERT_EQ(3u, winstub::Blits().size());
  const winstub::BlitRecord& white = winstub::Blits()[0];
  EXPECT_EQ(WHITENESS, white.rop);
  EXPECT_EQ("memory DC", white.target);
  EXPECT_EQ(0, white.x);
  EXPECT_EQ(0, white.y);
  EXPECT_EQ(190, white.width);
  EXPECT_EQ(215, white.height);
  const winstub::BlitRecord& picture = winstub::Blits()[1];
  EXPECT_EQ(SRCCOPY, picture.rop);
  EXPECT_EQ(10, picture.x);
  EXPECT_EQ(10, picture.y);
  EXPECT_EQ(200, picture.width);
  EXPECT_EQ(200, picture.height);
  EXPECT_EQ(0, picture.sourceX);
  EXPECT_EQ(0, picture.sourceY);
}

TEST_F(LabelPrintTest, ALongNetworkPrinterNameIsUsedWhole) {
  const std::string name = "\\\\print-server.example.co.jp\\" + std::string(180, 'P');
  winstub::SetProfileDevice(name + ",winspool,Ne00:");
  EXPECT_EQ(1, PrintLabelSheet(Owner, Module, 100));
  EXPECT_EQ("CreateICA WINSPOOL " + name, winstub::GdiCalls()[1]);
  EXPECT_EQ("DC " + name, FindBlit("StretchBlt")->target);
}

TEST_F(LabelPrintTest, WithoutADefaultPrinterItSaysSoAndMakesNothing) {
  for (const char* entry : {"", ",winspool,LPT1:"}) {
    SCOPED_TRACE(entry);
    SetUp();
    winstub::SetProfileDevice(entry);
    EXPECT_EQ(0, PrintLabelSheet(Owner, Module, 100));
    EXPECT_EQ(Strings{"GetProfileStringA Windows device"}, winstub::GdiCalls());
    ASSERT_EQ(1u, winstub::MessageBoxes().size());
    const winstub::MessageBoxRecord& box = winstub::MessageBoxes()[0];
    EXPECT_EQ(Owner, box.owner);
    EXPECT_EQ("通常使うプリンタが設定されていません。プリンタを設定してから印刷してください。",
              box.text);
    EXPECT_EQ("印刷エラー", box.caption);
    EXPECT_EQ(MB_OK | MB_ICONERROR, box.type);
  }
}

// A call that fails, the message it brings, and what the failure itself keeps alive.
struct FailureCase {
  const char* function;
  int occurrence;
  const char* text;
  Strings kept;
  bool documentStarted;
  bool pageDrawn;  // the canvas was stretched onto the page
};

const char CanvasFailure[] = "ラベル画像を用意できませんでした。";

const FailureCase FailureCases[] = {
    {"CreateICA", 1, "CreateIC失敗の場合はエラー", {}, false, false},
    {"CreateDCA", 1, "CreateDCに失敗しました。", {}, false, false},
    {"StartDocA", 1, "StartDocに失敗しました。", {}, false, false},
    {"StartPage", 1, "印刷の開始に失敗しました。", {}, true, false},
    {"EndPage", 1, "印刷の終了に失敗しました。", {}, true, true},
    {"EndDoc", 1, "通常プリンターのクローズに失敗しました。", {}, true, true},
    {"DeleteDC", 2, "通常プリンタ出力用DCの削除に失敗しました。", {"DC Numora Printer"}, true, true},
    {"DeleteDC", 3, "プリンタデバイスの削除削除に失敗しました。", {"IC WINSPOOL Numora Printer"},
     true, true},
    // The canvas: display context, memory contexts, bitmap, picture.
    {"CreateDCA", 2, CanvasFailure, {}, true, false},
    {"CreateCompatibleDC", 1, CanvasFailure, {}, true, false},
    {"CreateCompatibleBitmap", 1, CanvasFailure, {}, true, false},
    {"SelectObject", 1, CanvasFailure, {}, true, false},
    {"GetObjectA", 1, CanvasFailure, {}, true, false},
    {"LoadImageA", 1, CanvasFailure, {}, true, false},
    {"CreateCompatibleDC", 2, CanvasFailure, {}, true, false},
    {"SelectObject", 2, CanvasFailure, {}, true, false},
};

TEST_F(LabelPrintTest, EachFailureShowsItsBoxAndReleasesWhatWasMade) {
  for (const FailureCase& c : FailureCases) {
    SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.occurrence));
    SetUp();
    winstub::FailCall(c.function, c.occurrence);
    EXPECT_EQ(0, PrintLabelSheet(Owner, Module, 100));

    ASSERT_EQ(1u, winstub::MessageBoxes().size());
    const winstub::MessageBoxRecord& box = winstub::MessageBoxes()[0];
    EXPECT_EQ(Owner, box.owner);
    EXPECT_EQ(c.text, box.text);
    EXPECT_EQ("印刷エラー", box.caption);
    EXPECT_EQ(MB_OK | MB_ICONERROR, box.type);

    EXPECT_EQ(c.kept, winstub::LiveGdiObjects());
    EXPECT_EQ(c.documentStarted ? 1u : 0u, winstub::Documents().size());
    ExpectNoOpenDocument();
    EXPECT_EQ(c.pageDrawn, FindBlit("StretchBlt") != nullptr);
  }
}

TEST_F(LabelPrintTest, AFailureAfterTheDocumentStartedAbandonsIt) {
  winstub::FailCall("EndPage");
  EXPECT_EQ(0, PrintLabelSheet(Owner, Module, 100));
  ASSERT_EQ(1u, winstub::Documents().size());
  EXPECT_EQ(winstub::DocState::Aborted, winstub::Documents()[0].state);
}

}  // namespace
