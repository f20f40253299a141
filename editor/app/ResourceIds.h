#pragma once
// Numbers of the editor's own resources (the program's module): frame
// resources, icons, pictures, dialogs with their controls, and the strings
// that are not command texts (CommandIds.h has those). The resource module
// hsres.dll has its own numbers (hsres/Resources.h). Plain macros, so that
// the resource compiler reads this header too.

// The main frame's menu, accelerators, icon and caption string "Helioscribe
// 1.0"; also the tool bar's and the status bars' window ids.
#define IDR_MAINFRAME 112
// The HDR display options' tool frame.
#define IDI_DISPLAY_OPTIONS 113

// Pictures: the about box's emblem, banner and side picture; the resize and
// rotate dialogs' panel accent, warning sign and header.
#define IDB_ABOUT_CENTRE 115
#define IDB_ABOUT_TOP 116
#define IDB_ABOUT_LEFT 117
#define IDB_PANEL_PICTURE 300
#define IDB_PANEL_WARNING 302
#define IDB_PANEL_HEADER 303

// Dialogs
#define IDD_ABOUT 400
#define IDD_TEXT_FILE 401
#define IDD_OUTPUT 402
#define IDD_DISPLAY_OPTIONS 403
#define IDD_TASK_LIST 405
#define IDD_RESIZE 406
#define IDD_ROTATE 407

// Text-file dialog; its only button is IDCANCEL ("Ok").
#define IDC_TEXT_FILE_EDIT 5011
// Text output pane.
#define IDC_OUTPUT_EDIT 1062
// Task list pane: the list the pane creates at run time.
#define IDC_TASK_LIST 5009

// HDR display options
#define IDC_DISPLAY_GAMMA_SLIDER 5000
#define IDC_DISPLAY_GAMMA_EDIT 5001
#define IDC_DISPLAY_OFFSET_SLIDER 5003
#define IDC_DISPLAY_OFFSET_EDIT 5004
#define IDC_DISPLAY_EXPOSURE_SLIDER 5005
#define IDC_DISPLAY_EXPOSURE_EDIT 5006
#define IDC_DISPLAY_DEFAULT 5010

// Resize dialog
#define IDC_RESIZE_WIDTH 1071
#define IDC_RESIZE_HEIGHT 1072
#define IDC_RESIZE_KEEP_ASPECT 1101
#define IDC_RESIZE_FILTER 1102
#define IDC_RESIZE_CURRENT_SIZE_TEXT 1103
#define IDC_RESIZE_DESCRIPTION 1104
#define IDC_RESIZE_BLUR 1105
#define IDC_RESIZE_BLUR_VALUE 1106
#define IDC_RESIZE_INFORMATION 1107
#define IDC_RESIZE_CURRENT_SIZE 1108
#define IDC_RESIZE_TITLE 1109
#define IDC_RESIZE_UNIT 1110
#define IDC_RESIZE_DPI 1111

// Rotate dialog
#define IDC_ROTATE_SWATCH 1200
#define IDC_ROTATE_CHOOSE_COLOR 1201
#define IDC_ROTATE_KEEP_SIZE 1202
#define IDC_ROTATE_FILTER 1204
#define IDC_ROTATE_OVERFLOW 1206
#define IDC_ROTATE_ANGLE 1207
#define IDC_ROTATE_INFORMATION 1208
#define IDC_ROTATE_OVERFLOW_TITLE 1209
#define IDC_ROTATE_OVERFLOW_DESCRIPTION 1210
#define IDC_ROTATE_TITLE 1211
#define IDC_ROTATE_DESCRIPTION 1212

// Strings: the main frame and its panes
#define IDS_TOOLBAR 32901
#define IDS_TASK_CANCELLING 33092
#define IDS_ALL_FORMATS 32907
#define IDS_TEXT_OUTPUT 32953
#define IDS_UNDO_NAMED 32999
#define IDS_UNDO 33000
#define IDS_REDO_NAMED 33002
#define IDS_REDO 33003
#define IDS_TONE_MAPPING_ITEM 33021
#define IDS_LICENSE_LANGUAGE 33028
#define IDS_CREDITS 33030
#define IDS_LICENSE 33031

// Strings: opening, saving and closing
#define IDS_OPEN_CAPTION 32908
#define IDS_OPEN_NO_MEMORY 32909
#define IDS_SAVE_CHANGES 32918
#define IDS_OPEN_PROGRESS 32927
#define IDS_REPLACE_FILE 32935
#define IDS_SAVE_AS_CAPTION 32936
#define IDS_SAVE_PROGRESS 32937
#define IDS_VIEW_NO_MEMORY 32938
#define IDS_UNNAMED 32949
#define IDS_REPLACE_CURVE_FILE 32952
#define IDS_CLOSE_BUSY_BATCH 33008
#define IDS_FILE_LOCKED 33012
#define IDS_FILE_READ_ONLY 33076
#define IDS_UNSUPPORTED_FORMAT 33015
#define IDS_CLOSE_BUSY_DOCUMENT 33020
#define IDS_SAVE_TYPE_REFUSED 33050
#define IDS_SAVE_CAPTION 33051
#define IDS_SAVE_FAILED 33052
#define IDS_SAVE_NAME_OPEN 33077
#define IDS_OPEN_FAILED 33060
#define IDS_OPEN_FOLDER 33061
#define IDS_OPEN_NOT_IMAGE 33062
#define IDS_OPEN_MISSING 33063
#define IDS_CLOSE_DIALOG_OPEN 33070
#define IDS_DIALOG_OPEN_FILE 33071
#define IDS_DIALOG_SAVE_FILE 33072
#define IDS_DIALOG_FOLDER 33073
#define IDS_DIALOG_COLOUR 33074
#define IDS_DIALOG_UNTITLED 33075
#define IDS_TORN_SAVE_PUT_BACK 33090
#define IDS_SAVE_OVER_CHANGED 33091

// Strings: document actions, undo and redo
#define IDS_CONVERT_NO_MEMORY 32910
#define IDS_RESIZE_FAILED 32911
#define IDS_ROTATE_FAILED 32912
#define IDS_FLIP_FAILED 32913
#define IDS_CONVERTING 32946
#define IDS_CHANGE_SIZE 32958
#define IDS_ROTATE_IMAGE 32959
#define IDS_FLIP_VERTICAL 32960
#define IDS_FLIP_HORIZONTAL 32961
#define IDS_BACKUP_WRITE_FAILED 32997
#define IDS_UNDO_NO_MEMORY 32998
#define IDS_DEPTH_CHANGE 33001
#define IDS_REDO_FAILED 33004
#define IDS_TO_GRAYSCALES 33009
#define IDS_TO_RGB 33010
#define IDS_MODE_CHANGE 33033
#define IDS_UNDO_TITLE 33034
#define IDS_REDO_TITLE 33035

// Strings: the image window's title
#define IDS_VIEW_TITLE 32916
#define IDS_MODE_GRAYSCALES 32917

// Strings: resize and rotate dialogs (filter descriptions, units, ranges,
// overflow methods and their descriptions)
#define IDS_FILTER_NONE 32982
#define IDS_FILTER_LANCZOS 32983
#define IDS_FILTER_BELL 32984
#define IDS_FILTER_TRIANGLE 32985
#define IDS_FILTER_HERMITE 32986
#define IDS_FILTER_CATMULL_ROM 32987
#define IDS_FILTER_MITCHELL 32988
#define IDS_FILTER_CUBIC_BSPLINE 32989
#define IDS_UNIT_CM 32990
#define IDS_UNIT_INCH 32991
#define IDS_UNIT_PIXEL 32992
#define IDS_UNIT_PERCENT 32993
#define IDS_SIZE_OUT_OF_RANGE 32994
#define IDS_WIDTH 32995
#define IDS_HEIGHT 32996
#define IDS_AUTOCROP_TEXT 33038
#define IDS_BACKGROUND_COLOR_TEXT 33039
#define IDS_BACKGROUND_PIXEL_TEXT 33040
#define IDS_BACKGROUND_COLOR 33041
#define IDS_BACKGROUND_PIXEL 33042
#define IDS_AUTOCROP 33043

// Strings: the about box
#define IDS_ABOUT_NOTICE 32902
#define IDS_ABOUT_YEARS 32904
#define IDS_ABOUT_DATE 32905
#define IDS_CPU_COUNT 33005
#define IDS_ABOUT_HOME_PAGE 33013
#define IDS_ABOUT_FORUM 33014
#define IDS_ABOUT_AUTHOR 33026
#define IDS_ABOUT_COAUTHOR 33027
