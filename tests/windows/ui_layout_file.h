#pragma once
// The places a Qt Designer layout (.ui) gives its widgets, read from the file itself, so that a
// test can hold the Win32 windows to the layout the Qt window is built from.

#include <string>
#include <vector>

namespace win_testing {

struct UiPlace {
    std::string name; // the widget's; the form's own for its geometry
    int x, y, width, height;
};

struct UiLayout {
    std::vector<UiPlace> places; // every widget that has a geometry, in the file's order
    int geometries = 0;          // the geometries the file holds, each read into places or not
};
// The layout of `text`, a .ui file's.
UiLayout LayoutOf(const std::string& text);
// The layout of the file `name` beside this program (the build copies it there).
UiLayout LayoutBesideThisProgram(const std::string& name);

} // namespace win_testing
