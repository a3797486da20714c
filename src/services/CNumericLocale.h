#pragma once
#include <clocale>
#include <locale.h>
#include <string>

namespace velmora {

// While it lives, the C library formats and reads numbers on the calling thread as in its
// "C" locale (a decimal point, no grouping), whatever locale the process runs under: for
// a library that writes a file format with printf, such as libxlsxwriter. The thread's
// other categories and the other threads are untouched; the thread's previous locale is
// back when it ends, an exception included.
class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
#ifdef _WIN32
    // Windows' C library has no locale objects: the thread gets a locale of its own, whose
    // numbers are set to "C" and back.
    int m_previousMode = 0;
    std::string m_previousNumbers;
#else
    locale_t m_numbers = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
#endif
};

} // namespace velmora
