// The voltage page: never present, so it never gets a bar button or a window.
#pragma once

#include "Cpage.h"

class CVoltagePage : public Cpage {
public:
    ~CVoltagePage() override;
    int Detect(int nIndex) override;
};
