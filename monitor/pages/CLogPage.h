// The event list page (always present): the three alarm texts of the run in red, below the
// page's icon and title. No controls, no worker, no settings.
#pragma once

#include "Cpage.h"

class CLogPage : public Cpage {
public:
    ~CLogPage() override;

    BOOL OnInitDialog() override;
    void DrawPage() override;
};
