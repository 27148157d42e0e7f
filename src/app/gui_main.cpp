#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "core/files/work_folder.h"
#include "core/pool/worker_pool.h"
#include "ui/browser_page_reader.h"
#include "ui/log_categories.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"

namespace {

constexpr int kExitUsage = 2;

// Lines of at most 79 columns, a Chinese character taking two, for an 80-column terminal.
constexpr const char* kUsage =
    "Usage: lorvane [OPTION]... [QT OPTION]...\n"
    "Download serialised web novels chapter by chapter into text files and join\n"
    "them into one book, in a window.\n"
    "\n"
    "      --workdir=DIR  work in DIR (made when missing)\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "The rule file \"下载配置.xml\", the book folders and the books are kept in the\n"
    "work folder: the current folder, or ~/Lorvane when that is the home folder,\n"
    "\"/\" or a folder you cannot write to (as when started from the desktop menu);\n"
    "--workdir names another. Other options go to Qt (-platform offscreen,\n"
    "-style Fusion...).\n";

struct GuiOptions {
    std::optional<std::filesystem::path> workDir;
    bool help = false;
    bool version = false;
    // The program's name and the arguments left for Qt, ended by a null pointer.
    std::vector<char*> qtArguments;
};

int UsageError(const char* message) {
    std::fprintf(stderr, "lorvane: %s\nTry 'lorvane --help' for more information.\n", message);
    return kExitUsage;
}

// The window's own options are taken out before Qt reads the command line, so that --help and
// --version need no display; everything else is left to Qt and its browser, which have options of
// their own.
std::optional<int> ParseOptions(int argc, char** argv, GuiOptions& options) {
    constexpr std::string_view kWorkDirIs = "--workdir=";
    options.qtArguments.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--workdir") {
            if (i + 1 == argc) return UsageError("option '--workdir' requires an argument");
            options.workDir = argv[++i];
        } else if (arg.starts_with(kWorkDirIs)) {
            options.workDir = arg.substr(kWorkDirIs.size());
        } else {
            options.qtArguments.push_back(argv[i]);
        }
    }
    options.qtArguments.push_back(nullptr);
    return std::nullopt;
}

// Moves into the work folder; false, having said why, when it cannot be used.
bool MoveToWorkFolder(const std::optional<std::filesystem::path>& requested) {
    const std::optional<std::filesystem::path> folder = lorvane::ChooseWorkFolder(requested);
    if (!folder) return true;
    const std::optional<std::string> error = lorvane::EnterWorkFolder(*folder);
    if (!error) return true;
    std::fprintf(stderr, "lorvane: %s\n", error->c_str());
    // Started from the desktop menu, nobody reads standard error.
    QMessageBox::critical(
        nullptr, QStringLiteral("Lorvane"),
        QStringLiteral("无法使用工作文件夹：\n") + QString::fromStdString(*error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    GuiOptions options;
    if (std::optional<int> status = ParseOptions(argc, argv, options)) return *status;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("lorvane (Lorvane) %s\n%s", lorvane::kVersion, lorvane::kCopyrightLines);
        return 0;
    }

    if (lorvane::LetBrowserRunUnderRoot()) {
        std::fputs("lorvane: running as root: the embedded browser runs without its sandbox\n",
                   stderr);
    }
    // The embedded browser shares its drawing contexts with the windows; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = static_cast<int>(options.qtArguments.size()) - 1;
    QApplication app(qtArgc, options.qtArguments.data());
    QApplication::setApplicationVersion(QString::fromLatin1(lorvane::kVersion));
    // The desktop entry's name and icon, for the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("lorvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lorvane")));
    if (!MoveToWorkFolder(options.workDir)) return kExitUsage;

    // Standard dialogs and the edit boxes' menus in Chinese, like the program's own texts.
    const auto translation = lorvane::InstallQtChineseTranslation();
    lorvane::ForwardCoreLog();
    // The program's one worker pool: made before the window and gone after it (stopping itself).
    lorvane::WorkerPool pool;
    lorvane::MainWindow window(pool);
    window.show();
    return app.exec();
}
