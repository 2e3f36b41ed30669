#pragma once
// The maker's contact details, set when the program is configured.

#include <QString>

namespace maker {

inline QString Email() {
    return QStringLiteral(KERBOLO_MAKER_EMAIL);
}
inline QString HomePage() {
    return QStringLiteral(KERBOLO_HOME_PAGE);
}
inline QString Copyright() {
    return QStringLiteral(KERBOLO_COPYRIGHT);
}
inline QString Version() {
    return QStringLiteral(KERBOLO_VERSION);
}

} // namespace maker
