#pragma once

#include <QObject>

class DeviceControls;
class QMenuBar;
class QWidget;
class Session;

// "工具": another device folder (chosen or recent), the provisioning
// station, the session log and its folder, the language of the next start.
class ToolsMenu : public QObject
{
    Q_OBJECT
public:
    ToolsMenu(Session &session, QMenuBar *bar, DeviceControls &controls, QWidget *parent);

    // Opens the station window for a station file, and starts its shift.
    void openStation(const QString &file);

signals:
    // The user picked another device folder; it is said only when no
    // operation runs, since the window goes with the folder.
    void deviceFolderChosen(const QString &folder);
    void sessionLogSwitched(bool on);
    void message(const QString &text);

private:
    void switchFolder(const QString &folder);

    Session &m_session;
    QWidget *m_parent;
};
