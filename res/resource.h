// Resource and command ids of Штампель, shared by the resource script and
// the code. The numbers are those of the program's interface.
#pragma once

#define IDR_MAINFRAME 128
// The toolbar's buttons drawn again for 150 % and 200 % display scales.
#define IDB_TOOLBAR_24 132
#define IDB_TOOLBAR_32 133
#define IDD_ABOUTBOX 100
#define IDD_PROGRESS 130
#define IDD_OPTIONS 131

#define IDC_REPLACE_100 1000
#define IDC_REPLACE_101 1001
#define IDC_MAKE_BACKUP 1003
#define IDC_GIVEN_DATE 1005
#define IDC_BUTTON_CANCEL 1007
#define IDC_ELAPSED 1008
#define IDC_REMAINING 1009
#define IDC_PROGRESS 1010
// The folder browser's path box, which the program adds to the shell's
// dialog: the next id after the shell's own controls.
#define IDC_FOLDER_EDIT 14148

#define ID_FILE_OPEN_FOLDER 129
#define ID_TOOLS_OPTIONS 132
#define ID_USE_GIVEN_DATE 135
// The results list's context menu: the last batch undone from its backups.
#define ID_FILE_RESTORE 136

#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP_FINDER 57667
#define ID_CONTEXT_HELP 57669
// ID_HELP means two things by its notification code: 0 is a help request
// (WM_HELP from any of our windows, handed on by the main window: the help
// file at its start), 1 the F1 key (help on the window that has the focus).
#define ID_HELP 57670
// The help file at its start, as ID_HELP_FINDER: kept because help
// requests of other windows' own may send it.
#define ID_DEFAULT_HELP 57671
// F6 and Shift+F6 move between panes in windows with more than one; the
// main window has one, so their accelerators stay and do nothing.
#define ID_NEXT_PANE 57680
#define ID_PREV_PANE 57681
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393

#define ID_SEPARATOR 0
#define ID_INDICATOR_CAPS 59137
#define ID_INDICATOR_NUM 59138
#define ID_INDICATOR_SCRL 59139

#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
#define AFX_IDS_HELPMODEMESSAGE 57346

// Child window ids of the frame's bars and its view.
#define AFX_IDW_TOOLBAR 59392
#define AFX_IDW_STATUS_BAR 59393
#define AFX_IDW_PANE_FIRST 59648

// Help contexts, the bases the help file's numbers are built on (help/,
// the main window's F1 and Shift+F1): a command's is HID_BASE_COMMAND + its
// id, a window's HID_BASE_RESOURCE + its resource id.
#define HID_BASE_COMMAND 0x10000
#define HID_BASE_RESOURCE 0x20000

// The custom resource type of a toolbar's button list.
#define RT_TOOLBAR_LIST 241
