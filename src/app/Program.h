#pragma once

#include "session/LogFile.h"

#include <QStringList>

#include <memory>

class DemoDevice;
class MainWindow;

// The desktop program as its command line starts it: the options, the
// built-in simulated device of the demonstration, the session log and the
// main window. main() runs it; the real-display tests start it the same way.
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

private:
    std::unique_ptr<DemoDevice> m_demo;
    LogFile m_log;
    std::unique_ptr<MainWindow> m_window;
};
