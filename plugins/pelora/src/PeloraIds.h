#pragma once
// The resources of the HDRShop filter wrapper: the parameter form's
// template with its template controls, and the texts of a run.

#define IDD_HDRSHOP_FORM 103

#define IDC_HEADER 1001
#define IDC_EDIT_TEMPLATE 1002
#define IDC_COMBO_TEMPLATE 1003
#define IDC_BROWSE_TEMPLATE 1004
#define IDC_CHECK_TEMPLATE 1005
#define IDC_FILE_TEMPLATE 1006

#define IDS_CAPTION 32904
#define IDS_FAILED_BOX 32906
#define IDS_NOT_STARTED 32908
#define IDS_STARTING 32909
#define IDS_FINISHED 32910
#define IDS_FINISHED_ERROR 32911
#define IDS_BROWSE 32912
#define IDS_START_FAILED 32920
#define IDS_NO_EXCHANGE_FILE 32921
#define IDS_NO_EXCHANGE_PATH 32922
