// The label print dialog (template 144): a preview of the key-label sheet, a scale in percent
// and the print button.
#pragma once
#include "framework.h"
#include "resource.h"

class CLabelPrintDlg : public CDialog {
 public:
  CLabelPrintDlg();
  ~CLabelPrintDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { PrintLabels(); }
  const MessageMap* GetMessageMap() const override { return &messageMap; }

 private:
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;

  void UpdateScaleControls();
  void ScalePreview();
  void PrintLabels();

  int m_nScale = 100;
  bool m_bPrinting = false;  // a job is being made
  HBITMAP m_hPreview = nullptr;  // the picture scaled for a display above 96 dpi
};
