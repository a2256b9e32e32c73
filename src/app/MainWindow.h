#pragma once

#include <QMainWindow>
#include <QTimer>

#include "AppSettings.h"

#include <functional>

class CommandWindow;
class ControlTab;
class DeviceControls;
class InterfaceTab;
class PanelStatusBar;
class ParameterTab;
class PollingWindow;
class QLineEdit;
class ModbusIo;
struct IoSnapshot;
class RowEditorController;
struct LoadOutcome;
class QPlainTextEdit;
class QTabWidget;
class RtuTab;
class Session;
class TransparentTab;

// The main window: five tabs, the log panel with the access-code field, the
// status bar and the menu. It shows what the session reports and turns
// clicks into session operations; it holds no device logic of its own.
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

    RowEditorController *rowEditor() const { return m_rowEditor; }

    // Puts the built-in simulated device first in the port list.
    void addSimulatedPort(const QString &devicePath);
    // The port list now: the system's ports (and the simulated device).
    void showPorts(const QVector<struct PortInfo> &ports);
    // Chooses the listed port `name`, or shows it as typed text.
    void selectPort(const QString &name);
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
    void buildToolsMenu();
    void chooseDeviceFolder();
    void switchFolder(const QString &folder);
    QString fileDialogFolder() const;
    void buildTimers();
    void bindSession();
    void registerDeviceControls();
    // Runs a device action now, or once the running operation has ended.
    void deviceAction(std::function<void()> action);
    void onFirstShow();
    void onActivated();
    void restorePortChoice();
    void onTabChanged();
    void showTab(int index);
    void offerToWritePending();
    void onAccessCodeEntered();
    void toggleSerialPort();
    QString selectedPortName() const;
    void portSettingPicked(int &lastIndex, int index);
    void applyLoadOutcome(const LoadOutcome &outcome);
    void chooseParameterFile();
    void saveParameterFile();
    void restoreLastParameterFile();
    void showInputs(const IoSnapshot &snapshot);
    void exportReadings();
    void setCommandButtons(const QVector<struct ButtonEntry> &buttons);
    void batchWrite();
    void sendTransparent();
    void showSendHistory(const QVector<settings::HistoryEntry> &history);
    void setListFont();

    Session *m_session;
    QTabWidget *m_tabs;
    ParameterTab *m_parameterTab;
    TransparentTab *m_transparentTab;
    ControlTab *m_controlTab;
    InterfaceTab *m_interfaceTab;
    RtuTab *m_rtuTab;
    QPlainTextEdit *m_log;
    QLineEdit *m_accessCodeEdit;
    PanelStatusBar *m_statusBar;
    CommandWindow *m_commandWindow;
    PollingWindow *m_pollingWindow;
    RowEditorController *m_rowEditor;
    ModbusIo *m_modbus;
    DeviceControls *m_deviceControls;

    QTimer m_editorPlacementTimer;
    QTimer m_lastFileTimer;
    QTimer m_autoReadTimer;

    QString m_scriptLoadError;
    bool m_firstShowDone = false;
    bool m_simulatedPort = false;
    bool m_stopSend = false;
    bool m_rtuSilenceLogged = false;
    static constexpr int HistoryTextRole = Qt::UserRole;
    static constexpr int HistoryHexRole = Qt::UserRole + 1;
    bool m_stateButtonBarred = false;
    int m_baudIndex = -1;
    int m_formatIndex = -1;
};
