/*
 * Two independent helpers: one trims the error text for an errno value, the other repeats write()
 * until nothing is left.
 */
#include "SystemText.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

QString systemErrorText(int err)
{
    QString text = QString::fromStdString(std::generic_category().message(err));
    while (!text.isEmpty() && (text.back().unicode() <= ' ' || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool writeAllBytes(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // After 4 of 10 bytes are taken, the next pass sends the other 6.
        data += n;
        left -= n;
    }
    return true;
}
