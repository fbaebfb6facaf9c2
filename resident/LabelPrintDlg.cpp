#include "LabelPrintDlg.h"

#include <commctrl.h>

#include "LabelPrint.h"
#include "ResidentDlg.h"

namespace {

// Enabled only while the scale is switched on, in this order.
const int ScaleControls[] = {IDC_SCALE_CAPTION, IDC_SCALE, IDC_SCALE_PERCENT, IDC_SCALE_SPIN,
                             IDC_SCALE_RANGE};

}  // namespace

const MessageMapEntry CLabelPrintDlg::messageEntries[] = {
    OnCommand(IDC_SCALE_ON, &CLabelPrintDlg::UpdateScaleControls),
};
const MessageMap CLabelPrintDlg::messageMap =
    MakeMessageMap(&CDialog::messageMap, CLabelPrintDlg::messageEntries);

const MessageMapEntry CResidentDlg::labelPrintEntries[] = {
    OnCommand(ID_LABEL_PRINT, &CResidentDlg::OnLabelPrint),
};
const MessageMap CResidentDlg::labelPrintMessageMap =
    MakeMessageMap(&CDialog::messageMap, CResidentDlg::labelPrintEntries);

// The up-down control's window class comes from the common controls.
CLabelPrintDlg::CLabelPrintDlg() : CDialog(IDD_LABELPRINT) { InitCommonControls(); }

BOOL CLabelPrintDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessageA(m_hWnd, IDC_SCALE_SPIN, UDM_SETRANGE, 0, MAKELPARAM(MaxScale, MinScale));
  SetDlgItemTextA(m_hWnd, IDC_SCALE, "100");
  UpdateScaleControls();
  CenterWindow(GetDesktopWindow());
  return TRUE;
}

void CLabelPrintDlg::UpdateScaleControls() {
  BOOL on = static_cast<BOOL>(SendDlgItemMessageA(m_hWnd, IDC_SCALE_ON, BM_GETCHECK, 0, 0));
  for (int id : ScaleControls) EnableWindow(GetDlgItem(m_hWnd, id), on);
}

void CLabelPrintDlg::PrintLabels() {
  if (m_bPrinting) return;
  m_nScale = 100;
  if (IsDlgButtonChecked(m_hWnd, IDC_SCALE_ON) == BST_CHECKED) {
    int scale = static_cast<int>(GetDlgItemInt(m_hWnd, IDC_SCALE, nullptr, TRUE));
    if (scale < MinScale || scale > MaxScale) {
      MessageBoxA(m_hWnd, "比率は1～200%の範囲で入力してください。", "入力確認",
                  MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    m_nScale = scale;
  }
  // A port that asks for a file name shows its dialog inside the job, which keeps the user
  // from this dialog meanwhile; nor may a message that reaches the print button start a
  // second job.
  m_bPrinting = true;
  const int printed = PrintLabelSheet(m_hWnd, CWinApp::Current()->m_hInstance, m_nScale);
  m_bPrinting = false;
  if (printed) CDialog::OnOK();
}

// Not while the exit is being confirmed: the answer would wait for this dialog's end.
void CResidentDlg::OnLabelPrint() {
  if (m_bPrintOpen || m_bExiting) return;
  CLabelPrintDlg().DoModal(&m_bPrintOpen);
}
