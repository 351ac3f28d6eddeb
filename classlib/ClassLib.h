// The window class library: include this one header.
#pragma once

#include "CAsyncSocket.h"
#include "CButton.h"
#include "CDialog.h"
#include "CEdit.h"
#include "CString.h"
#include "CTime.h"
#include "CToolTipCtrl.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "Geometry.h"
#include "MessageMap.h"
#include "ThreadWait.h"
