// The DIO page: present when a read of the digital lines succeeds with status 0; the read stays in record 0.
#pragma once

#include "Cpage.h"

class CDioPage : public Cpage {
public:
    int Detect(int nIndex) override;
};
