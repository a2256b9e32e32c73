#pragma once

#include <QObject>
#include <QTimer>

class ControlTab;
class DeviceControls;
class PanelStatusBar;
class ParameterTab;
class PortController;
class QAction;
class QMainWindow;
class QMenu;
class QTabWidget;
class RowEditorController;
class Session;
struct LoadOutcome;

// "调入参数文件" and "保存参数文件", the last file restored at start, and
// what a loaded file shows: the caption, the interface tab, the serial
// boxes and the TCP group.
class ParameterFileActions : public QObject
{
    Q_OBJECT
public:
    struct Views
    {
        QMainWindow *window;
        QTabWidget *tabs;
        int interfacePage;
        ParameterTab *parameterTab;
        ControlTab *controlTab;
        PortController *ports;
        RowEditorController *rowEditor;
        PanelStatusBar *statusBar;
    };

    // Adds the load and save actions to `menu`; the last file is restored
    // `lastFileDelayMs` from now.
    ParameterFileActions(Session &session, const Views &views, QMenu *menu, DeviceControls &controls,
                         int lastFileDelayMs, QObject *parent);

    // Loads a device configuration and shows what it defines. False (after
    // telling the user) when the file cannot be used.
    bool load(const QString &path);

signals:
    void message(const QString &text);

private:
    void choose(DeviceControls &controls);
    void save();
    void restoreLastFile();
    void offerFolderFiles();
    void show(const LoadOutcome &outcome);

    Session &m_session;
    Views m_views;
    QTimer m_lastFileTimer;
};
