// Resource and control identifiers, shared by Tarnwell.rc and the code.
// The numbers are fixed by the product; do not renumber.
#pragma once

// Menu and accelerator table
#define IDM_MAINMENU 109
#define IDA_MAINACCEL 109

// Menu commands
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDM_ENCODE_PICTURE 32771
#define IDM_DISPLAY_RECTANGLES 32772
#define IDM_OPEN 32773
#define IDM_CLOSE 32774
#define IDM_SYSTEM_INFORMATION 32775
#define IDM_IMAGE_INFORMATION 32776
#define IDM_OPTIONS 32779
#define IDM_SWAP_RGB 32780
#define IDM_WEB_SITE 32781
// Keyboard-only commands (accelerators without a menu item): the next and the
// previous tab
#define IDM_NEXT_TAB 32782
#define IDM_PREVIOUS_TAB 32783

// Dialogs
#define IDD_ABOUT 103
#define IDD_ENCODE 136
#define IDD_OPTIONS 140
#define IDD_SPLASH 143

// Icons, cursors, bitmaps
#define IDI_TARNWELL 107
#define IDI_SMALL 108
#define IDB_TILE 133
#define IDC_CURSOR_HAND 134
#define IDC_CURSOR_GRAB 135
#define IDB_ABOUT_THIRD 137
#define IDB_ABOUT_SECOND 138
#define IDB_ABOUT_FIRST 139
#define IDB_SPLASH 146

// Encode dialog controls (OK 1, Cancel 2, Encode 3)
#define IDC_ENCODE_BUTTON 3
#define IDC_SIZE_EDIT 1008
#define IDC_BY_QUALITY 1009
#define IDC_QUALITY_TRACKBAR 1006
#define IDC_BY_SIZE 1017
#define IDC_QUALITY_GROUP 1018
#define IDC_SIZE_GROUP 1019
#define IDC_QUALITY_EDIT 1021
#define IDC_MESSAGE_AREA 1023
#define IDC_NEVER_LARGER 1026
#define IDC_PREDICTION 1027
#define IDC_PREVIEW_BUTTON 1028
#define IDC_KBYTES_LABEL 1029

// Options dialog controls
#define IDC_PERCENT_LABEL 1024
#define IDC_PERCENT_EDIT 1025
