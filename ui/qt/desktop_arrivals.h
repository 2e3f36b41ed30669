#pragma once
// Names that arrive from the desktop: files dropped on the window, and the file the window
// program's command line names. Both keep a name's bytes as they came, whatever the locale
// makes of them.

#include <QString>
#include <optional>
#include <string>

class QMimeData;

namespace desktop_arrivals {

// The first local file a drag carries, by its bytes; folders and other addresses do not count.
std::optional<std::string> ArrivedFile(const QMimeData* data);
// Whether the drag carries addresses at all (else it is text for a field).
bool CarriesAddresses(const QMimeData* data);

} // namespace desktop_arrivals
