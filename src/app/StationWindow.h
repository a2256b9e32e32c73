#pragma once

#include "provision/StationRun.h"

#include <QFrame>
#include <QHash>
#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;

// One port of the station as the line worker sees it from a few steps
// away: the port, the unit's IMEI, the step it is at (once it ended: the
// step it failed at, or the time it took), and a large result in colour
// with the reason.
class StationTile : public QFrame
{
    Q_OBJECT
public:
    enum class State { Working, Passed, Failed, Skipped, Waiting };
    explicit StationTile(const QString &port, QWidget *parent = nullptr);

    void unitStarted();
    // A step of the unit under way; one that arrives after the unit ended
    // is no longer news and is left out.
    void stepBegins(const QString &step, const QString &imei);
    // `recorded`: the station's journal keeps the outcome; a unit whose
    // outcome nothing could keep is shown as not recorded, whatever it did.
    void unitFinished(const ProvisionOutcome &outcome, bool recorded = true);
    // The unit was taken off: nothing of it stays, so that the next one
    // on the port is not taken for it.
    void unitGone();
    State state() const { return m_state; }
    QString resultText() const;
    QString reasonText() const;
    QString imeiText() const;
    QString stepText() const;

private:
    void show(State state, const QString &result, const QString &reason);

    QLabel *m_port;
    QLabel *m_imei;
    QLabel *m_step;
    QLabel *m_result;
    QLabel *m_reason;
    State m_state = State::Working;
};

// The provisioning station for a production line: the ports it watches as
// tiles, the counts of the shift, the record store's state, start and
// stop. Everything comes from a station file prepared by the supervisor:
// a line worker types nothing.
class StationWindow : public QWidget
{
    Q_OBJECT
public:
    explicit StationWindow(const StationSettings &settings, QWidget *parent = nullptr);
    ~StationWindow() override;

    // Checks everything and starts watching; the problem is shown (and
    // returned) when it cannot start.
    bool startShift();
    // Takes no new unit; the units under way finish, the record store gets
    // its last chance, and what it lacks is shown.
    void stopShift();
    bool isRunning() const { return m_run != nullptr; }

    StationTile *tile(const QString &port) const { return m_tiles.value(port); }
    int passedCount() const { return m_passed; }
    int failedCount() const { return m_failed; }
    int skippedCount() const { return m_skipped; }
    // The report the current (or last) shift writes; empty: none.
    QString reportPath() const { return m_reportPath; }
    // How long the end of a shift waits for the record store.
    int recordWaitMs = 10000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    StationTile *tileFor(const QString &port);
    void showCounts();
    void showStore();
    void showReport();
    void showProblem(const QString &text);
    void clearTiles();
    void retranslate();

    StationSettings m_settings;
    std::unique_ptr<StationRun> m_run;
    QHash<QString, StationTile *> m_tiles;
    QGridLayout *m_grid;
    QLabel *m_title;
    QLabel *m_counts;
    QLabel *m_store;
    QLabel *m_report;
    QLabel *m_problem;
    QPushButton *m_startStop;
    int m_passed = 0;
    int m_failed = 0;
    int m_skipped = 0;
    QString m_reportPath;
    bool m_starting = false;
    bool m_stopping = false;
    QString m_storeNotice;
};
