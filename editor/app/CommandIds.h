#pragma once
// The editor's command ids: what its menu, accelerators and tool bar send,
// and the numbers of the strings that hold each command's status text and,
// after a newline, its tool tip. Plain macros, so that the resource
// compiler reads this header too. Plug-in commands are numbered from 24600
// by the plug-in command tree.

// File
#define CMD_APP_EXIT 24310
#define CMD_FILE_NEW 24331
#define CMD_FILE_OPEN 24332
#define CMD_FILE_SAVE 24333
#define CMD_FILE_SAVE_AS 24334
#define CMD_FILE_CLOSE 24339

// Edit
#define CMD_EDIT_REDO 24320
#define CMD_EDIT_UNDO 24321

// Image: mode and depth
#define CMD_IMAGE_8_BIT 32919
#define CMD_IMAGE_16_BIT 32920
#define CMD_IMAGE_32_BIT 32921
#define CMD_IMAGE_RGB 32922
#define CMD_IMAGE_GRAYSCALES 32925

// Image: size, rotation, mirroring (Ctrl+Alt+I resizes too)
#define CMD_IMAGE_RESIZE 32977
#define CMD_IMAGE_RESIZE_KEY 32978
#define CMD_IMAGE_ROTATE_90 24350
#define CMD_IMAGE_ROTATE_180 24351
#define CMD_IMAGE_ROTATE_270 24352
#define CMD_IMAGE_ROTATE_ARBITRARY 24353
#define CMD_IMAGE_FLIP_HORIZONTAL 24354
#define CMD_IMAGE_FLIP_VERTICAL 24355

// View: bars and panes
#define CMD_VIEW_TOOLBAR 24342
#define CMD_VIEW_STATUS_BAR 24343
#define CMD_VIEW_TASK_LIST 33019

// View: the image window (the keypad and page keys repeat the menu's commands)
#define CMD_VIEW_ZOOM_IN 32940
#define CMD_VIEW_ZOOM_OUT 32941
#define CMD_VIEW_FIT 32942
#define CMD_VIEW_FIT_KEYPAD 32943
#define CMD_VIEW_ACTUAL_SIZE 32944
#define CMD_VIEW_ACTUAL_SIZE_KEYPAD 32945
#define CMD_VIEW_ZOOM_OUT_PAGE 32955
#define CMD_VIEW_ZOOM_IN_PAGE 32956
#define CMD_VIEW_PANNING 33032
#define CMD_VIEW_ALPHA 32947
#define CMD_VIEW_DISPLAY_OPTIONS 32948

// Help. The strings of the Updates and Community commands are the web
// addresses they open.
#define CMD_APP_ABOUT 24500
#define CMD_HELP_UPDATES 33016
#define CMD_HELP_COMMUNITY 33017
#define CMD_HELP_CREDITS 33024
#define CMD_HELP_LICENSE 33029

// The cancel button of the task shown in the status bar.
#define CMD_TASK_CANCEL 32950

// The placeholder item of the pop-ups the plug-in menus fill.
#define CMD_MENU_PLACEHOLDER CMD_APP_ABOUT
