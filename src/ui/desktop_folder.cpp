/*
 * Makes the program's relative paths absolute and normalised for display, and opens a folder in
 * the desktop's file manager. OpenFolder goes through ShownPath, so the folder opened is the same
 * path the reports show.
 */
#include "ui/desktop_folder.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <system_error>

namespace lorvane {
namespace {

// When the absolute form cannot be made, the path is handed back as given rather than failing.
std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

}  // namespace

QString ShownPath(const std::filesystem::path& path) {
    return QFile::decodeName(Absolute(path).c_str());
}

void OpenFolder(const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ShownPath(folder)));
}

}  // namespace lorvane
