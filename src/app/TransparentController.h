#pragma once

#include "AppSettings.h"

#include <QObject>

class DeviceControls;
class Session;
class TransparentTab;

// The transparent transmission test: the send with its repeats, pace and
// stop, the input's hex mode and history, the dialogue and the counters.
class TransparentController : public QObject
{
    Q_OBJECT
public:
    TransparentController(Session &session, TransparentTab *tab, DeviceControls &controls, QObject *parent);

    // Remembers the send interval for the next start.
    void saveSettings() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send();
    void showHistory(const QVector<settings::HistoryEntry> &history);

    Session &m_session;
    TransparentTab *m_tab;
    QObject *m_input; // the filtered box, only compared with
    bool m_stopAsked = false;
    static constexpr int HistoryTextRole = Qt::UserRole;
    static constexpr int HistoryHexRole = Qt::UserRole + 1;
};
