#include "EditMask.h"

namespace {

// Characters with a meaning of their own in a QLineEdit input mask.
const QString QtMaskSpecials = QStringLiteral("AaNnXx90DdHhBb#<>![]{}\\;");

} // namespace

QString qtInputMask(const QString& gridMask)
{
    QString mask;
    for (const QChar c : gridMask) {
        if (c == QLatin1Char('9')) {
            mask += QLatin1Char('0');
        } else if (c == QLatin1Char('0')) {
            mask += QLatin1Char('9'); // a required digit
        } else {
            if (QtMaskSpecials.contains(c))
                mask += QLatin1Char('\\');
            mask += c;
        }
    }
    return mask;
}
