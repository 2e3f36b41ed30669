/*
 * Reads a .ui layout with regular expressions, not an XML parser. Each widget opening is matched,
 * and the first geometry rect between it and the next widget opening or closing becomes that
 * widget's place. Separately, every geometry property in the text is counted. LayoutOf returns
 * both, so a test can compare the places read with the geometries present; LayoutBesideThisProgram
 * reads the file from the test program's folder.
 */
#include "ui_layout_file.h"

#include "win_test_support.h"

#include <windows.h>

#include <algorithm>
#include <regex>

namespace win_testing {
namespace {

const char* const geometry = "<property name=\"geometry\">";

// A widget's geometry stands before its first child widget: looked for between its opening and
// the next widget's opening or closing.
std::vector<UiPlace> placesOf(const std::string& layout) {
    static const std::regex opening("<widget class=\"[^\"]*\" name=\"([^\"]+)\">");
    static const std::regex rect("<property name=\"geometry\">\\s*<rect>\\s*<x>(-?\\d+)</x>\\s*"
                                 "<y>(-?\\d+)</y>\\s*<width>(\\d+)</width>\\s*"
                                 "<height>(\\d+)</height>\\s*</rect>");
    std::vector<UiPlace> places;
    for (auto widget = std::sregex_iterator(layout.begin(), layout.end(), opening);
         widget != std::sregex_iterator(); ++widget) {
        const std::size_t start = static_cast<std::size_t>(widget->position() + widget->length());
        // If neither tag follows, both finds give npos and substr takes the rest of the text.
        const std::size_t end =
            std::min(layout.find("<widget", start), layout.find("</widget", start));
        const std::string own = layout.substr(start, end - start);
        std::smatch numbers;
        if (std::regex_search(own, numbers, rect))
            places.push_back({(*widget)[1].str(), std::stoi(numbers[1].str()),
                              std::stoi(numbers[2].str()), std::stoi(numbers[3].str()),
                              std::stoi(numbers[4].str())});
    }
    return places;
}

int geometriesIn(const std::string& layout) {
    int count = 0;
    // Restarts one character on, so every occurrence is counted, whether or not it was read into a
    // place.
    for (std::size_t at = layout.find(geometry); at != std::string::npos;
         at = layout.find(geometry, at + 1))
        ++count;
    return count;
}

} // namespace

UiLayout LayoutOf(const std::string& text) {
    return UiLayout{placesOf(text), geometriesIn(text)};
}

UiLayout LayoutBesideThisProgram(const std::string& name) {
    char path[MAX_PATH];
    const std::string program(path, ::GetModuleFileNameA(nullptr, path, MAX_PATH));
    return LayoutOf(ReadBytes(program.substr(0, program.find_last_of('\\') + 1) + name));
}

} // namespace win_testing
