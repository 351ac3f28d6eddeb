// The power page: present only under remote management.
#pragma once

#include "Cpage.h"

class CPowerPage : public Cpage {
public:
    int Detect(int nIndex) override;
};
