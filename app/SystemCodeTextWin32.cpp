/*
 * Asks Windows for an error code's text, falling back to the bare number without one.
 */
#include "SystemText.h"

#include <windows.h>

QString systemCodeText(long code)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return QStringLiteral("System error %1").arg(code);
    QString message = QString::fromWCharArray(text, int(length));
    ::LocalFree(text);
    // Trailing characters go one at a time: "Access is denied.\r\n" becomes "Access is denied".
    while (!message.isEmpty() && (message.back().unicode() <= ' ' || message.back() == QLatin1Char('.')))
        message.chop(1);
    return message;
}
