#include "CNumbers.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <locale.h>

long double strToLongDoubleC(const char* text)
{
    const CNumericScope c;
    return std::strtold(text, nullptr);
}

// The C runtime's locale is process-wide unless a thread asks for its own: the scope gives this
// thread a locale of its own, sets its numbers to "C", and puts both back at the end.
CNumericScope::CNumericScope() : previousMode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
{
    if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr))
        previousNumeric = numeric;
    std::setlocale(LC_NUMERIC, "C");
}

CNumericScope::~CNumericScope()
{
    if (!previousNumeric.empty())
        std::setlocale(LC_NUMERIC, previousNumeric.c_str());
    _configthreadlocale(previousMode);
}
