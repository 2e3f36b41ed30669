#pragma once
// What the window rules' tests share: a folder of the test's own, made the current one while the
// test runs, and a file written into it.

#include "platform/file_functions.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace window_rules_testing {

namespace fs = std::filesystem;

// A folder of the test's own, made the current one while the test runs.
class HereFolder {
public:
    HereFolder() {
        std::mt19937 random{std::random_device{}()};
        path_ = fs::temp_directory_path() / ("kerbolo-rules-" + std::to_string(random()));
        fs::create_directories(path_);
        before_ = fs::current_path();
        fs::current_path(path_);
    }
    ~HereFolder() {
        fs::current_path(before_);
        std::error_code error;
        fs::remove_all(path_, error);
    }
    // `name` inside the folder, its slashes the system's separator (a slash is no separator
    // under Windows' path rules).
    std::string operator/(std::string name) const {
        for (char& c : name)
            if (c == '/')
                c = platform::NativeFolderSeparator();
        return (path_ / name).string();
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_, before_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace window_rules_testing
