// The watchdog page: present when the watchdog query finds a watchdog; the query's answer is the largest timeout.
#pragma once

#include "Cpage.h"

class CWdtPage : public Cpage {
public:
    static constexpr int kDefaultMaxTimeout = 255;

    int Detect(int nIndex) override;

    int m_nMaxTimeout = kDefaultMaxTimeout;
};
