// Resource ids of the scanning dialogs, shared by the library's resource
// script and its code.
#pragma once

#define IDD_SCAN_SOURCES 3400
#define IDD_SCAN_OPTIONS 3401

#define IDC_SCAN_SOURCE_LIST 3410

#define IDC_SCAN_MODE 3420
#define IDC_SCAN_RESOLUTION 3421
#define IDC_SCAN_DOCUMENT_SOURCE 3422
#define IDC_SCAN_LEFT 3423
#define IDC_SCAN_TOP 3424
#define IDC_SCAN_RIGHT 3425
#define IDC_SCAN_BOTTOM 3426
#define IDC_SCAN_AREA_LABEL 3427
