#include "CNumericLocale.h"

#include <new>

namespace velmora {

#ifdef _WIN32

CNumericLocale::CNumericLocale() : m_previousMode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
    const char* numbers = std::setlocale(LC_NUMERIC, nullptr);
    m_previousNumbers = numbers ? numbers : "C";
    std::setlocale(LC_NUMERIC, "C");
}

CNumericLocale::~CNumericLocale() {
    std::setlocale(LC_NUMERIC, m_previousNumbers.c_str());
    _configthreadlocale(m_previousMode);
}

#else

CNumericLocale::CNumericLocale() {
    // The thread's locale as it is, with the numbers of "C".
    const locale_t base = duplocale(uselocale(locale_t(nullptr)));
    if (base == locale_t(nullptr))
        throw std::bad_alloc();
    m_numbers = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_numbers == locale_t(nullptr)) {
        freelocale(base);
        throw std::bad_alloc();
    }
    m_previous = uselocale(m_numbers);
}

CNumericLocale::~CNumericLocale() {
    uselocale(m_previous);
    freelocale(m_numbers);
}

#endif

} // namespace velmora
