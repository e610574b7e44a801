/*
 * Takes each byte as one Latin-1 character, skipping 0x00-0x1F and 0x7F-0x9F before the ends are
 * trimmed.
 */
#include "DeviceInfoText.h"

QString deviceTextFromInfo(const QByteArray& reply)
{
    QString text;
    for (const char c : reply) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && (byte < 0x7F || byte > 0x9F))
            text += QChar(byte);
    }
    return text.trimmed();
}
