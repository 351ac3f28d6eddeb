// The SETUP page: always present (the default Detect); drawn as a plain page until its controls land.
#pragma once

#include "Cpage.h"

class CBeepPage : public Cpage {
public:
    CBeepPage() = default;
};
