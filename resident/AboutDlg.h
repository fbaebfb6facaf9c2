// The About dialog (template 100).
#pragma once
#include "framework.h"
#include "resource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

 protected:
  BOOL OnInitDialog() override;
};
