#pragma once
// The resources of the save-option dialogs' DLL: the dialog templates, the
// ids of their controls and the string of the first OpenEXR compression.

// Dialog templates.
#define IDD_TIFF_INTEGER 106
#define IDD_TIFF_FLOAT 107
#define IDD_EXR 108
#define IDD_JPEG 109

// String table.
#define IDS_EXR_NONE 33010

// TIFF: compression, byte order, segmentation, bit depth, metadata.
#define IDC_TIFF_LZW 1029
#define IDC_TIFF_ZIP 1030
#define IDC_TIFF_LOGLUV 1031
#define IDC_TIFF_NONE 1032
#define IDC_TIFF_INTEL 1033
#define IDC_TIFF_MOTOROLA 1034
#define IDC_TIFF_STRIPS 1035
#define IDC_TIFF_TILES 1036
#define IDC_TIFF_PACKBITS 1037
#define IDC_TIFF_HALF 1038
#define IDC_TIFF_24BIT 1039
#define IDC_TIFF_32BIT 1040
#define IDC_TIFF_EXIF 1100
#define IDC_TIFF_ICC 1101
#define IDC_TIFF_COMMENTS 1102
#define IDC_TIFF_GPS 1103

// OpenEXR.
#define IDC_EXR_COMPRESSION 1104
#define IDC_EXR_OWNER 1106
#define IDC_EXR_OWNER_TEXT 1107
#define IDC_EXR_EXIF 1108
#define IDC_EXR_COMMENT 1109
#define IDC_EXR_COMMENT_TEXT 1110

// JPEG.
#define IDC_JPEG_SLIDER 1026
#define IDC_JPEG_QUALITY 1027
#define IDC_JPEG_LABEL 1028
#define IDC_JPEG_EXIF 1111
#define IDC_JPEG_ICC 1112
#define IDC_JPEG_GPS 1113
#define IDC_JPEG_COMMENTS 1114
