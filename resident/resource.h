// Resource and command numbers of Numora.exe, shared by the resource script and the sources.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_RESIDENT 102
#define IDR_MAINFRAME 128
#define IDR_TRAYMENU 131
#define IDI_ALPHABET 143
#define IDI_NUMERIC 144
#define IDI_PHONEKANA 145

#define ID_EXIT 32773
#define ID_ABOUT 32774
#define ID_PHONEKANA_INPUT 32776
#define ID_ALPHABET_INPUT 32777
#define ID_NUMERIC_INPUT 32778
#define ID_WEB_PAGE 32780
#define ID_LABEL_PRINT 32782
#define ID_HELP_INDEX 57670

#define IDM_ABOUTBOX 0x0010
#define IDC_OS_NAME 1030

// Label printing
#define IDD_LABELPRINT 144
#define IDB_LABEL01 147
#define IDC_LABEL_PICTURE 1009
#define IDC_SCALE_SPIN 1014
#define IDC_SCALE 1015
#define IDC_SCALE_ON 1022
#define IDC_SCALE_CAPTION 1023
#define IDC_SCALE_PERCENT 1024
#define IDC_SCALE_RANGE 1028
