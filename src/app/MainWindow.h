#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>

class CommandWindow;
class ControlTab;
class DeviceControls;
class InterfaceTab;
class PanelStatusBar;
class ParameterFileActions;
class ParameterWriteActions;
class ParameterTab;
class PollingWindow;
class PortController;
class QLineEdit;
class QPlainTextEdit;
class TrafficView;
class QTabWidget;
class RowEditorController;
class RtuController;
class RtuTab;
class Session;
class TransparentController;
class TransparentTab;

// The main window: five tabs, the log panel with the access-code field, the
// status bar and the menu. It assembles the tabs and their controllers and
// shows what the session reports; the behaviour lives in the controllers
// and in the core.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum Tab { ParameterPage, TransparentPage, ControlPage, InterfacePage, RtuPage };

    // Reads script.js from the working directory.
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Session *session() const { return m_session; }
    CommandWindow *commandWindow() const { return m_commandWindow; }
    PollingWindow *pollingWindow() const { return m_pollingWindow; }
    QTabWidget *tabs() const { return m_tabs; }
    ParameterTab *parameterTab() const { return m_parameterTab; }
    TransparentTab *transparentTab() const { return m_transparentTab; }
    RtuTab *rtuTab() const { return m_rtuTab; }
    RowEditorController *rowEditor() const { return m_rowEditor; }
    PortController *ports() const { return m_ports; }
    RtuController *rtu() const { return m_rtu; }

    // Puts the built-in simulated device first in the port list.
    void addSimulatedPort(const QString &devicePath);
    // Shows each tab at work on the connected device and saves a picture of
    // it into `dir`, then quits (pictures for the user guide).
    void captureTabs(const QString &dir);

    // Loads a device configuration and shows what it defines. False (after
    // telling the user) when the file cannot be used.
    bool loadParameterFile(const QString &path);

    // The message of a script.js that could not be read, empty otherwise.
    QString scriptLoadError() const { return m_scriptLoadError; }

    // Hands every line of the log memo and of the dialogues to `log` as it
    // appears.
    void keepLog(std::function<void(const QString &)> log);
    // Before the window goes: the port and the TCP link closed, the port
    // settings remembered, waits ended.
    void releaseDevice();
    // A message box that does not stop the event loop.
    void showMessage(const QString &text);
    // Every RTU reading of the session into a CSV file ("导出CSV" without
    // its file dialog); false after telling the user why not.
    bool exportReadingsTo(const QString &path);

signals:
    // The user picked another device folder (from the menu or the recent list).
    void deviceFolderChosen(const QString &folder);
    void sessionLogSwitched(bool on);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void bindSession();
    void bindControlTab();
    void registerDeviceControls();
    // Runs a device action now, or once the running operation has ended.
    void deviceAction(std::function<void()> action);
    void onFirstShow();
    void onActivated();
    void onTabChanged();
    void onAccessCodeEntered();
    void setListFont();

    Session *m_session;
    QTabWidget *m_tabs;
    ParameterTab *m_parameterTab;
    TransparentTab *m_transparentTab;
    ControlTab *m_controlTab;
    InterfaceTab *m_interfaceTab;
    RtuTab *m_rtuTab;
    TrafficView *m_log;
    QLineEdit *m_accessCodeEdit;
    PanelStatusBar *m_statusBar;
    CommandWindow *m_commandWindow;
    PollingWindow *m_pollingWindow;
    RowEditorController *m_rowEditor;
    DeviceControls *m_deviceControls;
    PortController *m_ports;
    TransparentController *m_transparent;
    RtuController *m_rtu;
    ParameterFileActions *m_files;
    ParameterWriteActions *m_writes;

    QString m_scriptLoadError;
    bool m_firstShowDone = false;
    bool m_stateButtonBarred = false;
};
