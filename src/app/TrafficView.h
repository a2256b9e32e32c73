#pragma once

#include "protocol/TrafficLog.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

// A log or dialogue window as a list of lines over a TrafficLog: time
// stamps shown or hidden, a switch per kind of line, data shown as text and
// hex side by side with control characters as symbols, search, copy of the
// selected lines and export of what is shown. It follows new lines unless
// the user scrolled up, and again once he is back at the bottom.
class TrafficView : public QWidget
{
    Q_OBJECT
public:
    // `kinds`: the kinds of line this window gets, each with its switch.
    TrafficView(const QList<TrafficKind> &kinds, const TrafficLog::Budget &budget, QWidget *parent = nullptr);

    TrafficLog *log() const { return m_log; }
    // Every line's text as the session log keeps it, one a line.
    QString toPlainText() const { return m_log->texts().join(QLatin1Char('\n')); }
    TrafficFilter *shown() const { return m_filter; }
    QTableView *lines() const { return m_table; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *kindSwitch(TrafficKind kind) const;

    void setTimeShown(bool shown);
    bool isTimeShown() const;
    // Moves to the next (or previous) shown line holding the search text,
    // around the end; false when none does.
    bool findNext(bool backwards = false);
    // The selected lines as they are shown, one a line.
    QString selectedText() const;
    bool exportShown(const QString &path, QString *error) const;
    bool isFollowing() const { return m_following; }

signals:
    void message(const QString &text);

private:
    void appended();
    void copySelection();
    void chooseExport();

    TrafficLog *m_log;
    TrafficFilter *m_filter;
    QTableView *m_table;
    QCheckBox *m_timeBox;
    QLineEdit *m_search;
    QLabel *m_searchState;
    QList<QPair<TrafficKind, QToolButton *>> m_switches;
    bool m_following = true;
    bool m_appending = false;
};
