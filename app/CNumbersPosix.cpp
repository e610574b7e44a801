/*
 * Reads and formats numbers through one shared C locale object, leaving other threads' locale
 * alone.
 */
#include "CNumbers.h"

#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

long double strToLongDoubleC(const char* text)
{
    return strtold_l(text, nullptr, cLocale());
}

CNumericScope::CNumericScope() : previousLocale(uselocale(cLocale())) {}

CNumericScope::~CNumericScope()
{
    // Nested scopes must end in reverse order, on the thread that made them.
    uselocale(static_cast<locale_t>(previousLocale));
}
