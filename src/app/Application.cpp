/*
 * Names the application, gives its translated title and installs the window's language, keeping
 * the last installed code in a file-level variable for installedLanguage. Two helpers pick where
 * file dialogs open and tell whether a display is available.
 */
#include "Application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void initApplication()
{
    QApplication::setApplicationName(QStringLiteral("dtuconf"));
    QApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
}

QString programTitle()
{
    return QCoreApplication::translate("Application", "参数配置程序");
}

namespace {
QString g_installedLanguage = QStringLiteral("zh");
}

QString installedLanguage()
{
    return g_installedLanguage;
}

QString installTranslations(const QString &language)
{
    // An explicit code wins; otherwise an English system gets "en" and any other system gets "zh".
    const QString code = !language.isEmpty()                                   ? language
                         : QLocale::system().language() == QLocale::English ? QStringLiteral("en")
                                                                             : QStringLiteral("zh");
    // A second call replaces what the first installed.
    static QTranslator *installed = nullptr;
    if (installed) {
        QApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto *translator = new QTranslator(qApp);
    // English loads the program's own catalog from resources. Chinese loads only Qt's zh_CN
    // catalog from Qt's translation folder, since the program's own text is already Chinese.
    const bool loaded = code == QLatin1String("en")
                            ? translator->load(QStringLiteral(":/i18n/dtuconf_en.qm"))
                            : translator->load(QStringLiteral("qtbase_zh_CN"),
                                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) {
        QApplication::installTranslator(translator);
        installed = translator;
    } else {
        // After a failed load no translator is installed, yet the code is still recorded and
        // returned.
        delete translator;
    }
    g_installedLanguage = code;
    return code;
}

QString fileDialogFolder(const QString &loadedFile)
{
    return loadedFile.isEmpty() ? QDir::currentPath() : QFileInfo(loadedFile).absolutePath();
}

QString missingDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Any one of the three variables counts as having somewhere to show the window.
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                         || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!display)
        return QStringLiteral(
            "dtuconf: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open.\n"
            "  - start it from a desktop session, or over SSH with X forwarding (ssh -X host);\n"
            "  - or run it on a virtual display: xvfb-run build/src/app/dtuconf --demo;\n"
            "  - or use the command-line front end, e.g. against the simulated device:\n"
            "      build/src/sim/dtusim --pty &   then   build/src/cli/dtuctl --port PTY status\n");
#endif
    // This is also the result on macOS and non-Unix systems, where nothing is checked.
    return {};
}
