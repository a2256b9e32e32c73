#pragma once

#include "session/LogFile.h"

#include <QStringList>

#include <memory>

class DemoDevice;
class MainWindow;
class StationWindow;

// The desktop program as its command line starts it: the options, the
// built-in simulated device of the demonstration, the logs, the device
// folder and the main window. main() runs it; the real-display tests start
// it the same way.
class Program
{
public:
    Program();
    ~Program();

    // Reads the options (the program's own arguments, without argv[0]) and
    // shows the window. Returns an exit status when the program must end at
    // once, -1 when it runs.
    int start(const QStringList &arguments);

    MainWindow *window() const { return m_window.get(); }
    StationWindow *station() const { return m_station.get(); }

    // Works in `folder` from now on: the port is closed, and the folder's
    // script and last parameter file are loaded as at start-up. False
    // (after telling the user) when the folder has no script.js or the
    // user keeps unwritten edits; the current folder stays then.
    bool openDeviceFolder(const QString &folder);

    // Why `folder` cannot be a device folder; empty when it can.
    static QString folderProblem(const QString &folder);

private:
    void showWindow(const QByteArray &geometry);
    void logLine(const QString &line);

    std::unique_ptr<DemoDevice> m_demo;
    LogFile m_log;
    std::unique_ptr<SessionLog> m_sessionLog;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<StationWindow> m_station;
    bool m_logFailureShown = false;
};
