#pragma once
#include <QLocale>

// The plant's locale (Czech numbers and dates) while it lives; back to C afterwards, also
// when an assertion ends the test early.
struct CzechLocale {
    CzechLocale() { QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic)); }
    ~CzechLocale() { QLocale::setDefault(QLocale::c()); }
    CzechLocale(const CzechLocale&) = delete;
    CzechLocale& operator=(const CzechLocale&) = delete;
};
