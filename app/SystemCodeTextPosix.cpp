/*
 * Takes the code as an errno value, narrowed to int.
 */
#include "SystemText.h"

QString systemCodeText(long code)
{
    return systemErrorText(int(code));
}
