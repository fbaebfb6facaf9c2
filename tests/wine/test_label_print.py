"""Numora.exe under Wine: label printing. The dialog is driven from outside (command 32782 to
the hidden window, its check box, edit and buttons through progs/dialog_probe.exe); the sheet goes
through the real spooler to a file printer (Wine's PostScript driver with tools/printer/numora.ppd,
300 dpi, A3 without margins) and is rendered with Ghostscript at that resolution, where the cut
lines of the label picture show where the stretched canvas landed."""

import os
import struct
import subprocess
import time
import unittest

from test_resident import IDCANCEL, IDOK, SOURCE_DIR, ResidentTestCase, artifact

ID_LABEL_PRINT = 32782
CAPTION = "キーボードラベル印刷"
IDC_LABEL_PICTURE, IDC_SCALE_SPIN, IDC_SCALE = 1009, 1014, 1015
IDC_SCALE_ON, IDC_SCALE_CAPTION, IDC_SCALE_PERCENT, IDC_SCALE_RANGE = 1022, 1023, 1024, 1028
SCALE_CONTROLS = (IDC_SCALE_CAPTION, IDC_SCALE, IDC_SCALE_PERCENT, IDC_SCALE_SPIN, IDC_SCALE_RANGE)
NO_ID = -1
DM_GETDEFID, UDM_GETRANGE = 0x0400, 0x0466
DC_HASDEFID = 0x534B

PRINTER = "Numora Label Printer"
FILE_PRINTER = "Numora File Printer"
FILE_NAME_TITLE = "ファイルに出力"  # Wine's question for a printer on the port FILE:
FILE_NAME_EDIT = 201
DEFAULT_PRINTER_KEY = r"HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows"
DIALOG_FONT = "ＭＳ Ｐゴシック"
PPD = os.path.join(SOURCE_DIR, "tools", "printer", "numora.ppd")
DRIVER_FOLDER = r"C:\windows\system32\spool\drivers\w32x86\3"
DPI = 300

# The canvas and where the picture's cut lines fall on it (picture x 1, 43, ... and y 0, 38, ...
# moved by the picture's place at (10, 10)).
CANVAS_W, CANVAS_H = 190, 215
PICTURE_AT = 10
CUT_COLUMNS = [PICTURE_AT + x for x in (1, 43, 85, 127, 169)]
CUT_ROWS = [PICTURE_AT + y for y in (0, 38, 76, 114, 152, 191)]
LABEL_BMP = os.path.join(SOURCE_DIR, "resident", "res", "Label.bmp")


def sheet_size(scale):
    return scale * 1330 // 100, scale * 1505 // 100


# -- pictures --------------------------------------------------------------------------------

WHITE, BLACK, RED, BLUE, OTHER = "white", "black", "red", "blue", "other"


def colour_name(r, g, b):
    if min(r, g, b) > 200:
        return WHITE
    if max(r, g, b) < 80:
        return BLACK
    if r > 180 and g < 80 and b < 80:
        return RED
    if b > 180 and r < 80 and g < 80:
        return BLUE
    return OTHER


def read_canvas():
    """The canvas as the program builds it: white, the label picture at (10, 10), cut at 190 x
    215; rows of colour names."""
    with open(LABEL_BMP, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 8
    palette = [data[54 + 4 * i:54 + 4 * i + 3] for i in range(256)]
    stride = (width + 3) // 4 * 4
    canvas = [[WHITE] * CANVAS_W for _ in range(CANVAS_H)]
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:][:width]
        for x, index in enumerate(row):
            cx, cy = x + PICTURE_AT, y + PICTURE_AT
            if cx < CANVAS_W and cy < CANVAS_H:
                b, g, r = palette[index]
                canvas[cy][cx] = colour_name(r, g, b)
    return canvas


class Page:
    """One page rendered by Ghostscript (binary PPM)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields, at = [], 0
        while len(fields) < 4:  # magic, width, height, maximum; comments start with #
            end = data.index(b"\n", at)
            line = data[at:end].split(b"#")[0]
            fields += line.split()
            at = end + 1
        magic, width, height, maximum = fields
        assert magic == b"P6" and maximum == b"255"
        self.width, self.height, self.pixels = int(width), int(height), data[at:]

    def colour(self, x, y):
        at = (y * self.width + x) * 3
        return colour_name(*self.pixels[at:at + 3])

    def black_per_column(self, columns, rows):
        return [sum(self.colour(x, y) == BLACK for y in rows) for x in columns]

    def black_per_row(self, rows, columns):
        return [sum(self.colour(x, y) == BLACK for x in columns) for y in rows]


def line_starts(counts, share=0.75):
    """Where runs of lines begin: indexes whose count reaches share of the largest, the first of
    each run of neighbours."""
    limit = share * max(counts)
    hits = [i for i, count in enumerate(counts) if count >= limit]
    return [i for i in hits if i - 1 not in hits]


def line_widths(counts, share=0.75):
    """How wide each run of lines that line_starts finds is."""
    limit = share * max(counts)
    widths = []
    for start in line_starts(counts, share):
        end = start
        while end < len(counts) and counts[end] >= limit:
            end += 1
        widths.append(end - start)
    return widths


def render(ps_path, out_dir):
    """Pages of the PostScript file at the printer's resolution."""
    pattern = os.path.join(out_dir, "page%d.ppm")
    for old in os.listdir(out_dir):
        if old.startswith("page") and old.endswith(".ppm"):
            os.unlink(os.path.join(out_dir, old))
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", f"-r{DPI}", "-sDEVICE=ppmraw",
                    f"-sOutputFile={pattern}", ps_path], check=True, capture_output=True)
    names = sorted(n for n in os.listdir(out_dir) if n.startswith("page") and n.endswith(".ppm"))
    return [os.path.join(out_dir, n) for n in names]


# -- the dialog ------------------------------------------------------------------------------

class LabelPrintTestCase(ResidentTestCase):
    """The program resident; self.sheet is where the default printer's PostScript lands."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        rig = cls.rig
        cls.sheet = os.path.join(rig.root, "sheet.ps")
        rig.copy_in([PPD], DRIVER_FOLDER)
        os.rename(rig.unix_path(DRIVER_FOLDER + "\\numora.ppd"),
                  rig.unix_path(DRIVER_FOLDER + "\\generic.ppd"))
        code = rig.run(rig.prog("print_setup"), [PRINTER, cls.sheet])
        assert code == 0, f"print_setup: {code}"

    def setUp(self):
        super().setUp()
        if os.path.exists(self.sheet):
            os.unlink(self.sheet)
        self.resident.install()
        self.resident.start()

    def _dialog_probe(self, *args):
        return self.rig.run(self.rig.prog("dialog_probe"), args)

    def open_dialog(self):
        self.resident.command(ID_LABEL_PRINT)
        return self.resident.wait_window(CAPTION)

    def dialogs(self):
        return self.resident.windows_titled(CAPTION)

    def controls(self, dialog):
        """Every window in the dialog, in tab order."""
        controls = self.resident.controls(dialog)
        self.assertIsNotNone(controls, "no dialog to list")
        return controls

    def control(self, dialog, number):
        return next(c for c in self.controls(dialog) if c.id == number)

    def send(self, dialog, number, message, wparam=0, lparam=0):
        """The answer of the control (0: the dialog) to a message."""
        window = dialog if number == 0 else self.control(dialog, number)
        out = os.path.join(self.rig.root, "answer.txt")
        self.assertEqual(self._dialog_probe("send", f"{window.hwnd:x}", f"{message:x}",
                                            f"{wparam:x}", f"{lparam:x}",
                                            self.rig.windows_path(out)), 0)
        with open(out) as f:
            return int(f.read(), 16)

    def click(self, dialog, number):
        self.assertEqual(self._dialog_probe("click", f"{self.control(dialog, number).hwnd:x}"), 0)

    def set_text(self, dialog, number, text):
        self.assertEqual(self._dialog_probe("settext", f"{self.control(dialog, number).hwnd:x}",
                                            text), 0)

    def switch_scale_on(self, dialog):
        self.click(dialog, IDC_SCALE_ON)
        self.rig.wait_for(lambda: self.control(dialog, IDC_SCALE_ON).checked == 1, 10,
                          "the check box was not checked")

    def print_at(self, scale):
        """Opens the dialog, prints at the scale and waits for the sheet and the dialog's end."""
        dialog = self.open_dialog()
        if scale != 100:
            self.switch_scale_on(dialog)
            self.set_text(dialog, IDC_SCALE, str(scale))
        self.click(dialog, IDOK)
        self.wait_printed(dialog)

    def wait_printed(self, dialog, sheet=None):
        sheet = sheet or self.sheet
        self.rig.wait_for(lambda: not self.dialogs(), 30, "the dialog did not close")
        self.rig.wait_for(lambda: os.path.exists(sheet) and os.path.getsize(sheet), 30,
                          "no PostScript from the printer")
        time.sleep(0.5)  # the spooler may still be writing

    def pages(self):
        out = os.path.join(self.rig.root, "pages")
        os.makedirs(out, exist_ok=True)
        self.page_paths = render(self.sheet, out)
        return [Page(p) for p in self.page_paths]


class PrintedSheetTest(LabelPrintTestCase):
    """The sheet on paper: placed at the origin, stretched to the scale, the canvas's colours."""

    canvas = read_canvas()

    def measure(self, page, scale):
        """Checks where the cut lines landed; returns the sheet's size as they show it."""
        width, height = sheet_size(scale)
        span_x, span_y = range(min(page.width, width + 40)), range(min(page.height, height + 40))
        columns = line_starts(page.black_per_column(span_x, span_y))
        rows = line_starts(page.black_per_row(span_y, span_x))
        expected_columns = [-(-c * width // CANVAS_W) for c in CUT_COLUMNS]
        expected_rows = [-(-r * height // CANVAS_H) for r in CUT_ROWS]
        self.assertEqual(len(columns), len(CUT_COLUMNS), f"vertical cut lines at {columns}")
        self.assertEqual(len(rows), len(CUT_ROWS), f"horizontal cut lines at {rows}")
        # Whole and equally wide: each line is one run of the same width.
        column_widths = line_widths(page.black_per_column(span_x, span_y))
        row_widths = line_widths(page.black_per_row(span_y, span_x))
        self.assertEqual(len(set(column_widths)), 1, f"vertical cut lines {column_widths} wide")
        self.assertEqual(len(set(row_widths)), 1, f"horizontal cut lines {row_widths} wide")
        for found, expected in zip(columns + rows, expected_columns + expected_rows):
            self.assertLessEqual(abs(found - expected), 2,
                                 f"cut lines at {columns} / {rows}, expected "
                                 f"{expected_columns} / {expected_rows}")
        measured_w = (columns[-1] - columns[0]) * CANVAS_W / (CUT_COLUMNS[-1] - CUT_COLUMNS[0])
        measured_h = (rows[-1] - rows[0]) * CANVAS_H / (CUT_ROWS[-1] - CUT_ROWS[0])
        origin = (columns[0] - CUT_COLUMNS[0] * measured_w / CANVAS_W,
                  rows[0] - CUT_ROWS[0] * measured_h / CANVAS_H)
        return round(measured_w), round(measured_h), origin

    def check_content(self, page, scale):
        """Every canvas pixel has the canvas's colour on paper, at the centre of its block or a
        printer pixel beside it (the rendering may round a block's edge either way); the paper
        right of and below the sheet is white."""
        width, height = sheet_size(scale)
        wrong, seen = 0, set()
        for cy in range(CANVAS_H):
            for cx in range(CANVAS_W):
                x, y = int((cx + 0.5) * width / CANVAS_W), int((cy + 0.5) * height / CANVAS_H)
                expected = self.canvas[cy][cx]
                if any(page.colour(x + dx, y + dy) == expected
                       for dx in (0, -1, 1) for dy in (0, -1, 1)):
                    seen.add(expected)
                else:
                    wrong += 1
        self.assertLess(wrong, CANVAS_W * CANVAS_H // 200, "pixels unlike the canvas")
        self.assertEqual(seen, {WHITE, BLACK, RED, BLUE})
        for x, y in ((width + 8, height // 2), (width // 2, height + 8), (width + 8, height + 8),
                     (page.width - 1, page.height - 1)):
            self.assertEqual(page.colour(x, y), WHITE, f"({x}, {y}) beyond the sheet")

    def test_sheet_at_each_scale_has_its_size_at_the_origin(self):
        measured = {}
        for scale in (37, 50, 100, 150, 200):
            with self.subTest(scale=scale):
                self.print_at(scale)
                pages = self.pages()
                self.assertEqual(len(pages), 1)
                page = pages[0]
                if scale == 50:  # where the cut lines doubled and "Enter" touched its border
                    w, h = sheet_size(scale)
                    subprocess.run(["convert", self.page_paths[0], "-crop",
                                    f"{w * 2 // 5}x{h * 2 // 5}+{w * 3 // 5}+{h * 3 // 5}",
                                    "+repage", artifact("label-sheet-50-corner.png")], check=True)
                w, h, (ox, oy) = self.measure(page, scale)
                measured[scale] = (w, h)
                self.assertLessEqual(abs(w - sheet_size(scale)[0]), 2, f"width at {scale} %")
                self.assertLessEqual(abs(h - sheet_size(scale)[1]), 2, f"height at {scale} %")
                self.assertLessEqual(abs(ox), 2)
                self.assertLessEqual(abs(oy), 2)
                self.check_content(page, scale)
        with open(artifact("label-print-sizes.txt"), "w") as f:
            for scale, (w, h) in measured.items():
                f.write(f"{scale} % -> {w} x {h} printer pixels at {DPI} dpi "
                        f"(expected {sheet_size(scale)[0]} x {sheet_size(scale)[1]})\n")

    def test_unchecked_prints_at_100_whatever_the_edit_holds(self):
        dialog = self.open_dialog()
        self.set_text(dialog, IDC_SCALE, "7")
        self.click(dialog, IDOK)
        self.wait_printed(dialog)
        page, = self.pages()
        w, h, _ = self.measure(page, 100)
        self.assertEqual((abs(w - 1330) <= 2, abs(h - 1505) <= 2), (True, True), (w, h))
        # Canvas pixel (x, y) covers printer pixels 7x to 7x + 6 and 7y to 7y + 6: the top left
        # cross mark at canvas (11, 10) is black, the white canvas pixel left of it white.
        self.assertEqual(page.colour(7 * 11 + 3, 7 * 10 + 3), BLACK)
        self.assertEqual(page.colour(7 * 10 + 3, 7 * 10 + 3), WHITE)

    def test_scale_1_prints_one_page(self):
        self.print_at(1)
        pages = self.pages()
        self.assertEqual(len(pages), 1)
        page = pages[0]
        inked = [(x, y) for y in range(40) for x in range(40) if page.colour(x, y) != WHITE]
        self.assertTrue(inked, "nothing printed near the origin")
        self.assertLessEqual(max(x for x, _ in inked), 13 + 1)
        self.assertLessEqual(max(y for _, y in inked), 15 + 1)


class DialogTest(LabelPrintTestCase):

    def test_template_controls_in_tab_order(self):
        dialog = self.open_dialog()
        expected = [
            (NO_ID, True, 0, "Button", ""),
            (NO_ID, True, 0, "Button", "印刷イメージ"),
            (NO_ID, True, 0, "Static", ""),
            (IDC_SCALE, False, 0, "Edit", "100"),
            (IDC_SCALE_SPIN, False, 0, "msctls_updown32", "Spin1"),
            (IDOK, True, 0, "Button", "印刷(&P)"),
            (IDCANCEL, True, 0, "Button", "閉じる(&C)"),
            (IDC_LABEL_PICTURE, True, 0, "Static", ""),
            (NO_ID, True, 0, "Static", "説明：サイズが適当でない場合は倍率を変更してください。"),
            (IDC_SCALE_PERCENT, False, 0, "Static", "％"),
            (IDC_SCALE_ON, True, 0, "Button", "倍率を変更(&N)"),
            (IDC_SCALE_CAPTION, False, 0, "Static", "比率(&Z)："),
            (IDC_SCALE_RANGE, False, 0, "Static", "(1～200%)"),
        ]
        controls = [(c.id, c.enabled, c.checked, c.cls, c.text if c.id != IDC_LABEL_PICTURE else "")
                    for c in self.controls(dialog)]
        self.assertEqual(controls, expected)
        self.assertEqual(self.send(dialog, 0, DM_GETDEFID), DC_HASDEFID << 16 | IDCANCEL)
        self.assertEqual(self.send(dialog, IDC_SCALE_SPIN, UDM_GETRANGE), 1 << 16 | 200)
        # Centred on the 1024 x 768 desktop.
        self.assertEqual((dialog.x, dialog.y), ((1024 - dialog.w) // 2, (768 - dialog.h) // 2))
        self.resident.screenshot("label-print-dialog.png", dialog)

    def test_the_scale_range_fits_its_control(self):
        # Measured in the template's font as this prefix maps it (the Japanese fonts of the run
        # command): a text wider than its control is cut, or wrapped out of sight.
        dialog = self.open_dialog()
        out = os.path.join(self.rig.root, "extent.txt")
        control = self.control(dialog, IDC_SCALE_RANGE)
        self.assertEqual(self.rig.run(self.rig.prog("text_extent"),
                                      [f"{control.hwnd:x}", DIALOG_FONT, 9,
                                       self.rig.windows_path(out)]), 0)
        with open(out) as f:
            text_width, client_width = map(int, f.read().split())
        self.assertLessEqual(text_width, client_width)
        self.switch_scale_on(dialog)
        self.resident.screenshot("label-print-scale-range.png", dialog)

    def test_check_box_switches_the_scale_controls(self):
        dialog = self.open_dialog()
        for checked in (1, 0, 1):
            self.click(dialog, IDC_SCALE_ON)
            self.rig.wait_for(lambda: self.control(dialog, IDC_SCALE_ON).checked == checked, 10,
                              "the check box did not follow")
            enabled = {c.id: c.enabled for c in self.controls(dialog)}
            self.assertEqual([enabled[n] for n in SCALE_CONTROLS], [bool(checked)] * 5)
        self.resident.screenshot("label-print-dialog-scale-on.png", dialog)

    def test_out_of_range_scale_asks_again_and_prints_nothing(self):
        dialog = self.open_dialog()
        self.switch_scale_on(dialog)
        for text in ("0", "201", ""):
            with self.subTest(text=text):
                self.set_text(dialog, IDC_SCALE, text)
                self.click(dialog, IDOK)
                box = self.resident.wait_window("入力確認")
                self.assertIn("比率は1～200%の範囲で入力してください。", self.resident.texts(box))
                if text == "0":
                    self.resident.screenshot("label-print-range.png", box)
                self.resident.answer(box, IDOK)
                self.assertEqual(len(self.dialogs()), 1, "the dialog closed")
        time.sleep(1)
        self.assertFalse(os.path.exists(self.sheet), "something was printed")

    def test_a_print_closes_and_the_next_opening_starts_afresh(self):
        dialog = self.open_dialog()
        self.switch_scale_on(dialog)
        self.set_text(dialog, IDC_SCALE, "150")
        self.click(dialog, IDOK)
        self.wait_printed(dialog)
        dialog = self.open_dialog()
        self.assertEqual(self.control(dialog, IDC_SCALE).text, "100")
        self.assertEqual(self.control(dialog, IDC_SCALE_ON).checked, 0)
        self.assertFalse(self.control(dialog, IDC_SCALE).enabled)

    def test_the_command_while_open_does_nothing(self):
        first = self.open_dialog()
        self.resident.command(ID_LABEL_PRINT)
        self.resident.command(ID_LABEL_PRINT)
        time.sleep(1)
        self.assertEqual([d.hwnd for d in self.dialogs()], [first.hwnd])
        self.resident.answer(first, IDCANCEL)
        self.open_dialog()


class NoDefaultPrinterTest(LabelPrintTestCase):
    """A printer is installed, so a job could be made, but none is the default."""

    def test_no_default_printer_says_so_and_makes_no_job(self):
        self.rig.reg_delete(DEFAULT_PRINTER_KEY, "Device")
        dialog = self.open_dialog()
        self.click(dialog, IDOK)
        box = self.resident.wait_window("印刷エラー")
        self.assertIn("通常使うプリンタが設定されていません。プリンタを設定してから印刷してください。",
                      self.resident.texts(box))
        self.resident.screenshot("label-print-no-printer.png", box)
        self.resident.answer(box, IDOK)
        self.assertEqual(len(self.dialogs()), 1, "the dialog closed")
        time.sleep(1)
        self.assertFalse(os.path.exists(self.sheet), "a job was made")


class FilePortTest(LabelPrintTestCase):
    """The default printer's port asks for a file name: its dialog comes up inside the job.
    (That the label dialog takes no input meanwhile is checked natively: Wine's question
    disables its owner by itself.)"""

    def test_no_second_job_starts_while_the_port_asks(self):
        self.assertEqual(self.rig.run(self.rig.prog("print_setup"), [FILE_PRINTER, "FILE:"]), 0)
        dialog = self.open_dialog()
        self.click(dialog, IDOK)
        ask = self.resident.wait_window(FILE_NAME_TITLE)
        self.click(dialog, IDOK)  # a click that reaches the button all the same
        time.sleep(1)
        self.assertEqual(len(self.resident.windows_titled(FILE_NAME_TITLE)), 1,
                         "a second job was started")
        target = os.path.join(self.rig.root, "asked.ps")
        self.set_text(ask, FILE_NAME_EDIT, self.rig.windows_path(target))
        self.click(ask, IDOK)
        self.wait_printed(dialog, target)


if __name__ == "__main__":
    unittest.main()
