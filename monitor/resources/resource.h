// Resource numbers of the monitoring program.
#pragma once

// Dialog templates and the about-box string; a number may repeat across resource types but must
// stay unique within its own type.
#define IDD_ABOUTBOX          100
#define IDS_ABOUTBOX          101
#define IDD_QORVPLUS_DIALOG   102
#define IDD_LOGIN             103
#define IDD_PAGE              111
#define IDD_POWERON           199
#define IDR_MAINFRAME         128

// Pictures shared by the whole program (type "PNG").
#define IDP_BACKGROUND        129
// Each picture with a _HOVER twin has its own number for the hovered look, so a plain and a hover
// picture never share a number.
#define IDP_CLOSE             135
#define IDP_CLOSE_HOVER       136
#define IDP_MINIMIZE          137
#define IDP_MINIMIZE_HOVER    138
#define IDP_SEPARATOR         160
#define IDP_UNCHECKED         162
#define IDP_CHECKED           163
#define IDP_EDITBOX           165
#define IDP_CHECKED_HOVER     190
#define IDP_UNCHECKED_HOVER   191

#define IDC_POWERON_BUTTON    1007
// Control numbers counted up from 1000 reach IDC_POWERON_BUTTON's 1007 at the eighth step.
#define IDC_MAC_FIRST         1000
