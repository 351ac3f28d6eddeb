// Trellan's About box, opened from the dialog's system menu; its OK button closes it.
#pragma once

#include "ClassLib.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
};
