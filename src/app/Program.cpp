/*
 * Starts the desktop program from its command line and replaces its main window when the user
 * switches device folders. start() checks the options, then either opens the provisioning station
 * window alone or picks a working folder: the named one, the remembered one, or a demonstration
 * folder served by the simulated device. It then shows the main window through showWindow(), which
 * wires the window's log lines, folder choice and session-log switch back to this object. The
 * destructor saves the geometry of whichever main window is current at the end.
 */
#include "Program.h"

#include "AppSettings.h"
#include "Application.h"
#include "MainWindow.h"
#include "StationWindow.h"
#include "session/Session.h"
#include "sim/DemoDevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Where the sample device's files are: installed beside the program, or
// in the source tree of a build.
QString examplesDir()
{
    // The installed examples are looked for relative to the executable's folder; when that folder
    // is absent, the path fixed at build time is used.
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/dtuconf/examples"));
    if (QDir(installed).exists())
        return QDir::cleanPath(installed);
    return QStringLiteral(DTU_SOURCE_EXAMPLES);
}

// Returns exit status 2, which start() passes back as "end at once".
int fail(const QString &message)
{
    QTextStream(stderr) << "dtuconf: " << message << Qt::endl;
    return 2;
}

} // namespace

Program::Program() = default;

Program::~Program()
{
    // In station mode no main window exists, so no geometry is saved.
    if (m_window)
        settings::setWindowGeometry(m_window->saveGeometry());
}

QString Program::folderProblem(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return QCoreApplication::translate("Program", "%1 不是一个文件夹").arg(QDir::toNativeSeparators(folder));
    // A folder only counts as a device folder when script.js is a regular file directly inside it.
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("script.js"))).isFile())
        return QCoreApplication::translate("Program", "%1 中没有 script.js，不是设备目录")
            .arg(QDir::toNativeSeparators(folder));
    return {};
}

int Program::start(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({"demo", "Start on the built-in simulated device."});
    parser.addOption({"screenshots", "Write a picture of every tab into DIR, then quit.", "DIR"});
    parser.addOption({"demo-folder", "Working folder of the demonstration (default: per user).", "DIR"});
    parser.addOption({"log", "Append every line of the log to FILE.", "FILE"});
    parser.addOption({"last-folder", "Start in the device folder used last (the demonstration when none is known)."});
    parser.addOption({"lang", "The language of the window: zh or en.", "CODE"});
    parser.addOption({"station", "Run the provisioning station described by FILE.", "FILE"});
    parser.addPositionalArgument("DIR", "The device folder to work in.");
    // The parser treats the first entry as the program name, so one is put in front of the
    // arguments, which lack argv[0].
    if (!parser.parse(QStringList{QStringLiteral("dtuconf")} + arguments))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.positionalArguments().size() > 1)
        return fail(QStringLiteral("one device folder at most (see --help)"));

    QString language = parser.value("lang");
    if (!language.isEmpty() && language != QLatin1String("zh") && language != QLatin1String("en"))
        return fail(QStringLiteral("--lang takes zh or en"));
    // An empty --lang falls back to the saved language.
    if (language.isEmpty())
        language = settings::language();
    installTranslations(language);

    QString error;
    // The station path returns before the log files and the working folder are touched.
    if (parser.isSet("station")) {
        // The station's own window: no device folder, no main window.
        StationSettings station;
        if (!station.load(parser.value("station"), &error)) {
            // Started from an icon on the line, a message on standard error
            // is seen by nobody.
            QMessageBox::critical(nullptr, programTitle(),
                                  QCoreApplication::translate("Program", "配置站文件无法使用：") + error);
            return fail(error);
        }
        m_station = std::make_unique<StationWindow>(station);
        m_station->show();
        m_station->startShift();
        return -1;
    }
    if (parser.isSet("log") && !m_log.open(parser.value("log"), &error))
        return fail(error);
    if (settings::sessionLogEnabled())
        m_sessionLog = std::make_unique<SessionLog>(settings::sessionLogFolder());

    // The folder to work in: the one named, the last one used, or the
    // demonstration's.
    const QString named = parser.positionalArguments().value(0);
    // Screenshots imply the demonstration, so that the pictures show the simulated device.
    bool demo = parser.isSet("demo") || parser.isSet("screenshots");
    QString folder;
    if (!named.isEmpty()) {
        const QString problem = folderProblem(named);
        if (!problem.isEmpty())
            return fail(problem);
        folder = named;
    } else if (parser.isSet("last-folder") && !demo) {
        folder = settings::lastFolder();
        if (folder.isEmpty() || !folderProblem(folder).isEmpty()) {
            folder.clear();
            demo = true;
        }
    }

    QString demoError;
    if (demo && folder.isEmpty()) {
        const QString demoFolder = parser.isSet("demo-folder")
                                       ? parser.value("demo-folder")
                                       : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                             + QStringLiteral("/demo");
        m_demo = std::make_unique<DemoDevice>();
        // If preparing or starting the demonstration fails, the current directory stays unchanged
        // and the error is only kept. It is shown as a warning once the window is open, or it ends
        // a screenshot run.
        if (DemoDevice::prepareFolder(examplesDir(), demoFolder, &demoError) && m_demo->start(demoFolder, &demoError))
            QDir::setCurrent(demoFolder);
        else
            m_demo.reset();
    } else if (!folder.isEmpty()) {
        QDir::setCurrent(folder);
    }
    // The pictures are taken of the simulated device, never of whatever
    // real port comes first.
    if (parser.isSet("screenshots") && !m_demo)
        return fail(QStringLiteral("no pictures without the simulated device: ") + demoError);
    // A folder the user works in is remembered; the demonstration's is not.
    if (!m_demo && folderProblem(QDir::currentPath()).isEmpty())
        settings::rememberFolder(QDir::currentPath());

    showWindow(settings::windowGeometry());
    if (!demoError.isEmpty())
        QMessageBox::warning(m_window.get(), programTitle(),
                             QCoreApplication::translate("Program", "无法启动模拟设备：") + demoError);
    // The tabs are captured only after the window has been created and shown.
    if (parser.isSet("screenshots"))
        m_window->captureTabs(parser.value("screenshots"));
    return -1;
}

void Program::showWindow(const QByteArray &geometry)
{
    m_window = std::make_unique<MainWindow>();
    // Every log line of the window goes to logLine(), which feeds the --log file and the session
    // log.
    m_window->keepLog([this](const QString &line) { logLine(line); });
    if (m_demo)
        m_window->addSimulatedPort(m_demo->devicePath());
    QObject::connect(m_window.get(), &MainWindow::deviceFolderChosen, m_window.get(),
                     [this](const QString &folder) { openDeviceFolder(folder); });
    // Switching the log on again keeps an existing SessionLog instead of creating a second one.
    QObject::connect(m_window.get(), &MainWindow::sessionLogSwitched, m_window.get(), [this](bool on) {
        settings::setSessionLogEnabled(on);
        if (!on)
            m_sessionLog.reset();
        else if (!m_sessionLog)
            m_sessionLog = std::make_unique<SessionLog>(settings::sessionLogFolder());
    });
    if (!geometry.isEmpty())
        m_window->restoreGeometry(geometry);
    m_window->show();
}

void Program::logLine(const QString &line)
{
    QString error;
    // A failing --log file is reported only once, because m_logFailureShown stays set for the rest
    // of the run.
    if (m_log.isOpen() && !m_log.append(line, &error) && !m_logFailureShown) {
        m_logFailureShown = true;
        m_window->showMessage(QCoreApplication::translate("Program", "日志文件写入失败，不再记录：") + error);
    }
    // The session log has no such flag: each failed append shows its message.
    if (m_sessionLog && !m_sessionLog->append(line, &error))
        m_window->showMessage(QCoreApplication::translate("Program", "会话日志写入失败，今天不再记录：") + error);
}

bool Program::openDeviceFolder(const QString &folder)
{
    const QString problem = folderProblem(folder);
    if (!problem.isEmpty()) {
        m_window->showMessage(problem);
        return false;
    }
    Session *session = m_window->session();
    // As closing: the question about unwritten edits waits for the device.
    if (session->lists().hasPending() && session->operations().isBusy()) {
        session->operations().whenIdle([this, folder] { openDeviceFolder(folder); }, this);
        return false;
    }
    // A false result means the user kept the unwritten edits, so the folder stays as it is.
    if (!session->parameters().settlePendingEdits(QStringLiteral("切换设备目录")))
        return false;
    m_window->releaseDevice();
    const QByteArray geometry = m_window->saveGeometry();
    // The old window goes once control is back in the event loop: this
    // may run inside one of its own handlers.
    MainWindow *old = m_window.release();
    old->hide();
    old->deleteLater();
    QDir::setCurrent(folder);
    settings::rememberFolder(folder);
    // The simulated device is dropped before showWindow(), so the new window gets no simulated
    // port.
    m_demo.reset(); // the simulated device belongs to the demonstration's folder
    showWindow(geometry);
    return true;
}
