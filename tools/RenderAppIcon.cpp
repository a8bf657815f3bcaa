// Renders the program's icon as PNG files for the hicolor icon theme, so that the installed icons
// are the drawing the window uses.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/qt/AppIcon.h"

namespace {
// Largest side accepted, in pixels.
constexpr int kMaxSize = 1024;

// Accepts only a whole decimal number from 1 to kMaxSize with nothing after it. "48" passes,
// "48px" fails because used is 2 of 4 characters, and "0" fails the range. std::stoi throws on
// text that is not a number or that overflows, and that becomes false.
bool ParseSize(const char* text, int& size) {
    try {
        size_t used = 0;
        size = std::stoi(text, &used);
        return used == std::char_traits<char>::length(text) && size >= 1 && size <= kMaxSize;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "Usage: %s OUTDIR NAME SIZE...\n"
                     "Writes OUTDIR/hicolor/SIZExSIZE/apps/NAME.png for each SIZE (1 to %d).\n",
                     argv[0], kMaxSize);
        return 2;
    }
    std::vector<int> sizes;
    // Every size is checked before any file is written, so one bad size writes nothing.
    for (int i = 3; i < argc; ++i) {
        int size = 0;
        if (!ParseSize(argv[i], size)) {
            std::fprintf(stderr, "%s: '%s' is not a size from 1 to %d\n", argv[0], argv[i],
                         kMaxSize);
            return 2;
        }
        sizes.push_back(size);
    }
    // Drawing needs no display; a build machine may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    const std::filesystem::path outDir = argv[1];
    const std::string name = argv[2];
    for (const int size : sizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        // For example, OUTDIR out, NAME kestrix and SIZE 48 give
        // out/hicolor/48x48/apps/kestrix.png.
        const std::filesystem::path target = outDir / "hicolor" / folder / "apps" / (name + ".png");
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        // The first failure ends the program with code 1; files already written stay.
        if (error || !DrawAppIcon(size).save(QString::fromStdString(target.string()), "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], target.c_str());
            return 1;
        }
    }
    return 0;
}
