/*
 * Shortens a system error text from its end, one character at a time.
 */
#include "ComApi.h"

std::string trimSystemText(std::string text)
{
    // Without the cast, bytes above 127 would be negative where char is signed and be dropped as
    // blanks.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}
