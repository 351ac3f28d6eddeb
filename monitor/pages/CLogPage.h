// The event list page: always present; shows the page's icon and title until its alarm list lands.
#pragma once

#include "Cpage.h"

class CLogPage : public Cpage {
public:
    ~CLogPage() override;
};
