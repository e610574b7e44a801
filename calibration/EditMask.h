#pragma once

#include <QString>

// The grid's edit masks are written with '9' for an optional digit and '0' for a required
// one; QLineEdit reads them the other way round. Every other character is a literal (the
// '.'). Empty digit positions stay blanks, so "99.99" edits as '5 .  ' after one digit.
QString qtInputMask(const QString& gridMask);
