#pragma once

// Resource and control numbers of the update window, shared by the resource script and the
// code. The resource compiler reads this file: plain #defines only.

#define IDD_KESTRIX_UPDATE 102
#define IDI_KESTRIX_UPDATE 152

#define IDC_PROGRESS 1003
#define IDC_USB_UPDATE 1007
#define IDC_INFO_TEXT 1008
// Not in the template: made at run time for notices that must be read in full.
#define IDC_NOTICE 1009
// Made at run time: the progress bar's name for screen readers, shown nowhere.
#define IDC_PROGRESS_LABEL 1010
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
