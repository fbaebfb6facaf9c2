// Resource numbers of setup.exe.
#pragma once

#define IDI_SETUP 102
#define IDB_BANNER 114

// Pages of the install wizard, the browse dialog and the uninstall dialog.
#define IDD_FOLDER 100
#define IDD_UNINSTALL 101
#define IDD_COPY 103
#define IDD_BROWSE 105
#define IDD_SHORTCUTS 107
#define IDD_AGREEMENT 111

#define IDC_FOLDER_PROMPT 1000
#define IDC_FOLDER_EDIT 1001
#define IDC_FOLDER_BROWSE 1002
#define IDC_COPY_PROGRESS 1003
#define IDC_DESKTOP_SHORTCUT 1005
#define IDC_STARTUP_SHORTCUT 1006
#define IDC_COPY_STATUS 1008
#define IDC_UNINSTALL_STATUS 1010
#define IDC_AGREEMENT_TEXT 1013
#define IDC_AGREEMENT_NOTE 1014

// The background window runs the wizard on this command.
#define IDM_RUN_WIZARD 1001
