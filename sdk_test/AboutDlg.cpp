/*
 * Builds the About box from the IDD_ABOUTBOX dialog resource, owned by the given window.
 */
#include "AboutDlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}
