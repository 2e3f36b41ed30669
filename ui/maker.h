#pragma once
// The maker's contact details and the program's version, set when the program is configured;
// every window shows the same (the target that includes this links kerbolo_maker).

namespace maker {

inline const char* Email() {
    return KERBOLO_MAKER_EMAIL;
}
// The address that writes to the maker, as the shell takes it.
inline const char* MailTo() {
    return "mailto:" KERBOLO_MAKER_EMAIL;
}
inline const char* HomePage() {
    return KERBOLO_HOME_PAGE;
}
inline const char* Copyright() {
    return KERBOLO_COPYRIGHT;
}
inline const char* Version() {
    return KERBOLO_VERSION;
}

} // namespace maker
