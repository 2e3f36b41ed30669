/*
 * Reads a drag's MIME data and returns the raw bytes of the first local file it carries.
 */
#include "ui/qt/desktop_arrivals.h"

#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace desktop_arrivals {
namespace {

bool isFolder(const std::string& path) {
    // The error_code overload does not throw: a path that cannot be checked counts as not a
    // folder.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

bool CarriesAddresses(const QMimeData* data) {
    return data && data->hasUrls();
}

std::optional<std::string> ArrivedFile(const QMimeData* data) {
    if (!CarriesAddresses(data))
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        // Skips addresses that are not local files or that name a host, such as one that names a
        // server.
        if (!url.isLocalFile() || !url.host().isEmpty())
            continue;
        // The address's percent-encoded bytes are the name's own, UTF-8 or not.
        const std::string path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
        if (!path.empty() && !isFolder(path))
            return path;
    }
    return std::nullopt;
}

} // namespace desktop_arrivals
