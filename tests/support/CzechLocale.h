#pragma once
#include <QByteArray>
#include <QLocale>
#include <clocale>
#include <cstdio>
#include <string>

// The plant's locale (Czech numbers and dates) while it lives; back to C afterwards, also
// when an assertion ends the test early.
struct CzechLocale {
    CzechLocale() { QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic)); }
    ~CzechLocale() { QLocale::setDefault(QLocale::c()); }
    CzechLocale(const CzechLocale&) = delete;
    CzechLocale& operator=(const CzechLocale&) = delete;
};

// The C library's numbers as a Czech workstation has them (the program's QApplication
// takes the process's locale from the environment): printf writes a decimal comma while
// it lives. The suite runs under the Czech locale already; this makes a test sure of it.
// The locale before it comes back at the end.
struct CzechCNumbers {
    CzechCNumbers() : previous(std::setlocale(LC_NUMERIC, nullptr)) {
#ifdef _WIN32
        std::setlocale(LC_NUMERIC, "Czech");
#else
        std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8");
#endif
    }
    ~CzechCNumbers() { std::setlocale(LC_NUMERIC, previous.constData()); }
    CzechCNumbers(const CzechCNumbers&) = delete;
    CzechCNumbers& operator=(const CzechCNumbers&) = delete;

    // A half as printf writes it on this thread now: "0,5" under the Czech locale. On
    // Windows the C library's own printf, which C libraries such as libxlsxwriter call
    // (C++ gets MinGW's, which keeps a decimal point).
    static std::string half() {
        char text[16];
#ifdef _WIN32
        _snprintf(text, sizeof text, "%g", 0.5);
#else
        std::snprintf(text, sizeof text, "%g", 0.5);
#endif
        return text;
    }

private:
    QByteArray previous;
};
