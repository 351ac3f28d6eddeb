// The smart fan page: present when the firmware lists smart fans (object kind 5).
#pragma once

#include "Cpage.h"

class CSmartFanPage : public Cpage {
public:
    int Detect(int nIndex) override;
};
