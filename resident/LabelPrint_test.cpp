#include "LabelPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <optional>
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

  // Whatever the outcome, the owner takes input again afterwards, and every box came while it
  // did: one over a disabled owner would leave the keyboard to another window when it closed.
  static void ExpectOwnerTakesInput() {
    EXPECT_EQ(std::vector<HWND>{}, winstub::DisabledWindows());
    for (const winstub::MessageBoxRecord& box : winstub::MessageBoxes())
      EXPECT_TRUE(box.ownerEnabled) << box.text;
  }

  static const winstub::BlitRecord* FindBlit(const std::string& function) {
    for (const winstub::BlitRecord& blit : winstub::Blits())
      if (blit.function == function) return &blit;
    return nullptr;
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
    ExpectOwnerTakesInput();
    ASSERT_EQ(1u, winstub::Documents().size());
    const winstub::DocumentRecord& document = winstub::Documents()[0];
    // A port that asks for a file name does so inside StartDoc: the user cannot start a
    // second job meanwhile.
    EXPECT_EQ(std::vector<HWND>{Owner}, document.disabledWindows);
    EXPECT_EQ("Plimsol Printer Document", document.name);
    EXPECT_EQ(static_cast<int>(sizeof(DOCINFOA)), document.infoSize);
    EXPECT_FALSE(document.hasOutput);
    EXPECT_FALSE(document.hasDatatype);
    EXPECT_EQ(0u, document.flags);
    EXPECT_EQ(1, document.pages);
    EXPECT_EQ(winstub::DocState::Ended, document.state);

    const winstub::BlitRecord* page = FindBlit("StretchDIBits");
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("DC Numora Printer", page->target);
    EXPECT_EQ(0, page->x);
    EXPECT_EQ(0, page->y);
    EXPECT_EQ(c.width, page->width);
    EXPECT_EQ(c.height, page->height);
    // Drawn at the printer's resolution: printed pixel for pixel.
    EXPECT_EQ("DIB " + std::to_string(c.width) + "x" + std::to_string(c.height) + "x24",
              page->source);
    EXPECT_EQ(0, page->sourceX);
    EXPECT_EQ(0, page->sourceY);
    EXPECT_EQ(c.width, page->sourceWidth);
    EXPECT_EQ(c.height, page->sourceHeight);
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
      "GetDeviceCaps RASTERCAPS",
      "GetDeviceCaps HORZRES",
      "GetDeviceCaps VERTRES",
      "StartDocA Plimsol Printer Document",
      "CreateDCA DISPLAY",
      "CreateCompatibleDC",
      "CreateDIBSection 190x215x24",
      "SelectObject DIB 190x215x24",
      "GetObjectA DIB 190x215x24",
      "BitBlt WHITENESS",
      "LoadImageA 147 type 0 0x0 flags 0x2000",
      "CreateCompatibleDC",
      "SelectObject picture 147",
      "BitBlt SRCCOPY",
      "SelectObject stock bitmap",
      "DeleteDC memory DC",
      "DeleteObject picture 147",
      "GdiFlush",
      "CreateDIBSection 1330x1505x24",
      "GdiFlush",
      "StartPage",
      "StretchDIBits",
      "EndPage",
      "EndDoc",
      "DeleteDC DC Numora Printer",
      "DeleteDC IC WINSPOOL Numora Printer",
      "DeleteObject DIB 1330x1505x24",
      "SelectObject stock bitmap",
      "DeleteObject DIB 190x215x24",
      "DeleteDC memory DC",
      "DeleteDC DC DISPLAY",
  };
  EXPECT_EQ(expected, winstub::GdiCalls());
}

// Along each axis at every scale: each cut line prints equally wide, as one band, and every
// other printer pixel shows the nearest canvas pixel or, beside a line, its neighbour; nothing
// doubles (the canvas pixels follow one another in order).
TEST(SheetSourceTest, CutLinesPrintWholeAndEquallyWideAtEveryScale) {
  struct Axis {
    const char* name;
    int canvasSize;
    const int* lines;
    size_t count;
    int (*size)(int scale);
  } const axes[] = {
      {"columns", CanvasWidth, CutColumns, std::size(CutColumns),
       [](int scale) { return SheetWidth(scale); }},
      {"rows", CanvasHeight, CutRows, std::size(CutRows),
       [](int scale) { return SheetHeight(scale); }},
  };
  for (const Axis& axis : axes) {
    for (int scale = MinScale; scale <= MaxScale; ++scale) {
      SCOPED_TRACE(std::string(axis.name) + " at " + std::to_string(scale) + " %");
      const int size = axis.size(scale);
      const int width = CutLineWidth(size, axis.canvasSize);
      EXPECT_LE(std::abs(width * axis.canvasSize - size), axis.canvasSize) << width;
      std::vector<int> sources(size);
      for (int d = 0; d < size; ++d)
        sources[d] = SheetSource(d, size, axis.canvasSize, axis.lines, axis.count);
      for (size_t i = 0; i < axis.count; ++i) {
        const auto first = std::find(sources.begin(), sources.end(), axis.lines[i]);
        ASSERT_NE(sources.end(), first) << "line " << axis.lines[i] << " lost";
        EXPECT_EQ(width, std::count(sources.begin(), sources.end(), axis.lines[i]));
        EXPECT_TRUE(std::all_of(first, first + width, [&](int s) { return s == axis.lines[i]; }));
      }
      EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
      for (int d = 0; d < size; ++d) {
        if (std::find(axis.lines, axis.lines + axis.count, sources[d]) == axis.lines + axis.count) {
          EXPECT_LE(std::abs(sources[d] - d * axis.canvasSize / size), 1) << d;
        }
      }
    }
  }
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
  EXPECT_EQ("DC " + name, FindBlit("StretchDIBits")->target);
}

TEST_F(LabelPrintTest, WithoutADefaultPrinterItSaysSoAndMakesNothing) {
  for (const char* entry : {"", ",winspool,LPT1:"}) {
    SCOPED_TRACE(entry);
    SetUp();
    winstub::SetProfileDevice(entry);
    EXPECT_EQ(0, PrintLabelSheet(Owner, Module, 100));
    ExpectOwnerTakesInput();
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

// A call that fails (or a printer's raster capabilities), the message it brings, what the
// failure itself keeps alive and what became of the document.
struct FailureCase {
  const char* function;  // null: no call fails
  int occurrence;
  int rasterCaps;
  const char* text;
  Strings kept;
  std::optional<winstub::DocState> document;  // none: no document was started
  bool pageDrawn;  // the canvas was stretched onto the page
};

const char CanvasFailure[] = "ラベル画像を用意できませんでした。";
const char DrawFailure[] = "プリンタにラベルを描けませんでした。";
const char NoBitmaps[] = "このプリンタは画像を印刷できないため、ラベルを印刷できません。";
constexpr int AllCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
constexpr auto Aborted = winstub::DocState::Aborted;
constexpr auto Ended = winstub::DocState::Ended;

const FailureCase FailureCases[] = {
    {"CreateICA", 1, AllCaps, "CreateIC失敗の場合はエラー", {}, std::nullopt, false},
    {"CreateDCA", 1, AllCaps, "CreateDCに失敗しました。", {}, std::nullopt, false},
    {"StartDocA", 1, AllCaps, "StartDocに失敗しました。", {}, std::nullopt, false},
    {"StartPage", 1, AllCaps, "印刷の開始に失敗しました。", {}, Aborted, false},
    {"EndPage", 1, AllCaps, "印刷の終了に失敗しました。", {}, Aborted, true},
    {"EndDoc", 1, AllCaps, "通常プリンターのクローズに失敗しました。", {}, Aborted, true},
    {"DeleteDC", 2, AllCaps, "通常プリンタ出力用DCの削除に失敗しました。", {"DC Numora Printer"},
     Ended, true},
    {"DeleteDC", 3, AllCaps, "プリンタデバイスの削除削除に失敗しました。",
     {"IC WINSPOOL Numora Printer"}, Ended, true},
    // The canvas: display context, memory contexts, bitmap, picture, and each drawing on it.
    {"CreateDCA", 2, AllCaps, CanvasFailure, {}, Aborted, false},
    {"CreateCompatibleDC", 1, AllCaps, CanvasFailure, {}, Aborted, false},
    {"CreateDIBSection", 1, AllCaps, CanvasFailure, {}, Aborted, false},
    {"SelectObject", 1, AllCaps, CanvasFailure, {}, Aborted, false},
    {"GetObjectA", 1, AllCaps, CanvasFailure, {}, Aborted, false},
    {"BitBlt", 1, AllCaps, CanvasFailure, {}, Aborted, false},  // the white fill
    {"LoadImageA", 1, AllCaps, CanvasFailure, {}, Aborted, false},
    {"CreateCompatibleDC", 2, AllCaps, CanvasFailure, {}, Aborted, false},
    {"SelectObject", 2, AllCaps, CanvasFailure, {}, Aborted, false},
    {"BitBlt", 2, AllCaps, CanvasFailure, {}, Aborted, false},  // the picture's copy
    {"GdiFlush", 1, AllCaps, CanvasFailure, {}, Aborted, false},
    // The sheet at the printer's resolution.
    {"CreateDIBSection", 2, AllCaps, CanvasFailure, {}, Aborted, false},
    {"GdiFlush", 2, AllCaps, CanvasFailure, {}, Aborted, false},
    // The page: a driver that refuses the bitmap.
    {"StretchDIBits", 1, AllCaps, DrawFailure, {}, Aborted, false},
    // Printers that take no bitmaps at all (text-only, plotters): no job.
    {nullptr, 0, 0, NoBitmaps, {}, std::nullopt, false},
    {nullptr, 0, 0x0006 /* banding and scaling only */, NoBitmaps, {}, std::nullopt, false},
    {"GetDeviceCaps", 1, AllCaps, NoBitmaps, {}, std::nullopt, false},
};

TEST_F(LabelPrintTest, EachFailureShowsItsBoxAndReleasesWhatWasMade) {
  for (const FailureCase& c : FailureCases) {
    SCOPED_TRACE(std::string(c.function ? c.function : "caps") + " #" +
                 std::to_string(c.occurrence) + " caps " + std::to_string(c.rasterCaps));
    SetUp();
    if (c.function) winstub::FailCall(c.function, c.occurrence);
    winstub::PrinterCaps caps;
    caps.rasterCaps = c.rasterCaps;
    winstub::SetPrinterCaps(caps);
    EXPECT_EQ(0, PrintLabelSheet(Owner, Module, 100));
    ExpectOwnerTakesInput();

    ASSERT_EQ(1u, winstub::MessageBoxes().size());
    const winstub::MessageBoxRecord& box = winstub::MessageBoxes()[0];
    EXPECT_EQ(Owner, box.owner);
    EXPECT_EQ(c.text, box.text);
    EXPECT_EQ("印刷エラー", box.caption);
    EXPECT_EQ(MB_OK | MB_ICONERROR, box.type);

    EXPECT_EQ(c.kept, winstub::LiveGdiObjects());
    ASSERT_EQ(c.document ? 1u : 0u, winstub::Documents().size());
    if (c.document) {
      EXPECT_EQ(*c.document, winstub::Documents()[0].state);
    }
    EXPECT_EQ(c.pageDrawn, FindBlit("StretchDIBits") != nullptr);
  }
}

// GDI stretches for a driver that can only copy bitmaps, or copy device-dependent ones.
TEST_F(LabelPrintTest, EachPrinterThatTakesBitmapsPrints) {
  for (int rasterCaps : {RC_STRETCHDIB, RC_STRETCHBLT, RC_BITBLT}) {
    SCOPED_TRACE(rasterCaps);
    SetUp();
    winstub::PrinterCaps caps;
    caps.rasterCaps = rasterCaps;
    winstub::SetPrinterCaps(caps);
    EXPECT_EQ(1, PrintLabelSheet(Owner, Module, 100));
    EXPECT_TRUE(winstub::MessageBoxes().empty());
    ASSERT_NE(nullptr, FindBlit("StretchDIBits"));
    ASSERT_EQ(1u, winstub::Documents().size());
    EXPECT_EQ(winstub::DocState::Ended, winstub::Documents()[0].state);
    EXPECT_EQ(Strings{}, winstub::LiveGdiObjects());
  }
}

// A sheet wider or taller than the printable area is not cut off: the user learns the largest
// scale that fits, and no job is made. The whole sheet of paper stands for the printable area.
struct PageCase {
  const char* paper;
  int dpi;
  int width, height;  // printer pixels
  int largest;        // the largest scale that fits
};

const PageCase PageCases[] = {
    {"A4", 300, 2480, 3508, 186},   {"Letter", 300, 2550, 3300, 191},
    {"A3", 300, 3508, 4961, 200},   {"A4", 600, 4960, 7016, 200},
    {"Letter", 600, 5100, 6600, 200}, {"A3", 600, 7016, 9922, 200},
    // Exactly the 200 % sheet, and one pixel less either way.
    {"2660x3010", 0, 2660, 3010, 200}, {"2659x3010", 0, 2659, 3010, 199},
    {"2660x3009", 0, 2660, 3009, 199},
    // Not even the 1 % sheet (13 x 15).
    {"12x15", 0, 12, 15, 0},
};

TEST_F(LabelPrintTest, ASheetLargerThanThePageIsNotPrintedAndTheLargestFittingScaleIsNamed) {
  for (const PageCase& page : PageCases) {
    for (int scale : {1, 100, 150, 200}) {
      SCOPED_TRACE(std::string(page.paper) + " " + std::to_string(page.dpi) + " dpi at " +
                   std::to_string(scale) + " %");
      SetUp();
      winstub::PrinterCaps caps;
      caps.width = page.width;
      caps.height = page.height;
      winstub::SetPrinterCaps(caps);
      const bool fits = SheetWidth(scale) <= page.width && SheetHeight(scale) <= page.height;
      ASSERT_EQ(fits, scale <= page.largest);
      EXPECT_EQ(fits ? 1 : 0, PrintLabelSheet(Owner, Module, scale));
      ExpectOwnerTakesInput();
      EXPECT_EQ(Strings{}, winstub::LiveGdiObjects());
      if (fits) {
        EXPECT_TRUE(winstub::MessageBoxes().empty());
        EXPECT_EQ(1u, winstub::Documents().size());
        continue;
      }
      EXPECT_TRUE(winstub::Documents().empty());
      ASSERT_EQ(1u, winstub::MessageBoxes().size());
      const winstub::MessageBoxRecord& box = winstub::MessageBoxes()[0];
      EXPECT_EQ(Owner, box.owner);
      if (page.largest == 0) {
        EXPECT_EQ("このプリンタの用紙にはラベルが収まりません。", box.text);
        EXPECT_EQ("印刷エラー", box.caption);
        EXPECT_EQ(MB_OK | MB_ICONERROR, box.type);
      } else {
        EXPECT_EQ("ラベルが用紙に収まりません。このプリンタの用紙に収まる倍率は最大" +
                      std::to_string(page.largest) + "%です。",
                  box.text);
        EXPECT_EQ("入力確認", box.caption);
        EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, box.type);
      }
    }
  }
}

}  // namespace

namespace {

// The label picture (resident/res/Label.bmp) as palette indices, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::vector<unsigned char>> rows;
};

Picture ReadPicture() {
  std::ifstream in(NUMORA_SOURCE_DIR "/resident/res/Label.bmp", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Picture picture;
  if (data.size() < 54) return picture;
  auto dword = [&](size_t at) {
    return static_cast<int>(static_cast<unsigned char>(data[at]) |
                            static_cast<unsigned char>(data[at + 1]) << 8 |
                            static_cast<unsigned char>(data[at + 2]) << 16 |
                            static_cast<unsigned>(static_cast<unsigned char>(data[at + 3])) << 24);
  };
  const size_t offset = static_cast<size_t>(dword(10));
  picture.width = dword(18);
  picture.height = dword(22);
  const size_t stride = static_cast<size_t>(picture.width + 3) / 4 * 4;
  for (int y = 0; y < picture.height; ++y) {
    const size_t at = offset + stride * static_cast<size_t>(picture.height - 1 - y);
    if (at + static_cast<size_t>(picture.width) > data.size()) return Picture{};
    picture.rows.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at) + picture.width);
  }
  return picture;
}

// "Enter" stands in the corner of its cell, by the cut lines beside and below it: it keeps room
// to both, so that it never seems to touch them once printed.
TEST(LabelPictureTest, TheEnterLegendStandsClearOfItsCellsCutLines) {
  const Picture picture = ReadPicture();
  ASSERT_EQ(186, picture.width);
  ASSERT_EQ(197, picture.height);
  constexpr unsigned char White = 15;
  constexpr int Left = 127, Right = 169, Top = 152, Bottom = 191;  // the cell of row 5, column 4
  int toSide = Right - Left, toBottom = Bottom - Top;
  for (int y = Top + 1; y < Bottom; ++y)
    for (int x = Left + 1; x < Right; ++x)
      if (picture.rows[y][x] != White) {
        toSide = std::min({toSide, x - Left, Right - x});
        toBottom = std::min(toBottom, Bottom - y);
      }
  EXPECT_GE(toSide, 6);
  EXPECT_GE(toBottom, 6);
}

}  // namespace
