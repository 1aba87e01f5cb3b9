// quor-icons: writes the two programs' icons at the icon theme's sizes, as the programs paint them:
//   quor-icons FOLDER     (FOLDER/<n>x<n>/apps/<name>.png for every size)
#include "programicons.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quor-icons FOLDER\n");
        return 2;
    }
    // No display is needed for painting into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const int size : ProgramIconSizes()) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return 1;
        }
        for (const TProgramIcon icon : {TProgramIcon::Admin, TProgramIcon::Kelvane}) {
            const QString file = QDir(folder).filePath(ProgramIconName(icon) + QStringLiteral(".png"));
            if (!PaintProgramIcon(icon, size).save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
