#pragma once

#include <QObject>

class DeviceControls;
class QAction;
class PanelStatusBar;
class QAbstractButton;
class QMenu;
class QTabWidget;
class Session;

// "设置" on both parameter tabs and "批量写参数": each writes, and says what
// it could not write (nothing edited, "0091" without the access code)
// instead of passing over it in silence.
class ParameterWriteActions : public QObject
{
    Q_OBJECT
public:
    struct Views
    {
        QTabWidget *tabs;
        int parameterPage;
        int interfacePage;
        QAbstractButton *mainWrite;
        QAbstractButton *interfaceWrite;
        PanelStatusBar *statusBar;
    };

    // Adds "批量写参数" to `menu`.
    ParameterWriteActions(Session &session, const Views &views, QMenu *menu, DeviceControls &controls,
                          QObject *parent);

    // "批量写参数" on the list of the tab shown.
    void batchWrite();

signals:
    void message(const QString &text);

private:
    void write();
    void tellLocked();

    Session &m_session;
    Views m_views;
    QAction *m_verify;
};
