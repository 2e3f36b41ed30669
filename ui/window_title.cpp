#include "ui/window_title.h"

namespace window_rules {

std::string TitleFromExecutable(const std::string& executablePath) {
    const std::size_t slash = executablePath.find_last_of("\\/");
    std::string name =
        slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    // Letters of other scripts have no case to fold here; their bytes stay as they are.
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    return name;
}

} // namespace window_rules
