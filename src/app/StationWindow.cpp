/*
 * Runs a production station window. Each port gets a StationTile showing one unit's IMEI, its
 * current step, the result and the reason. StationWindow starts and stops a shift, held as a
 * StationRun, and lays the tiles out four across. startShift checks and opens a run, then wires
 * its signals to the tiles and to the pass, fail and skip counters. stopShift cuts units off,
 * waits for the run to go idle, gives record delivery a last wait, and lists the records that were
 * not delivered or not saved. m_starting and m_stopping guard the button, closing and repeated
 * calls while those steps spin their own event loops.
 */
#include "StationWindow.h"

#include "link/Threads.h"
#include "provision/ProvisionRecords.h"
#include "provision/ProvisionReport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The steps of a unit by the names the report, dtuctl and the records
// give them; shown in the window's language.
QString shownStep(const QString &step)
{
    // QT_TRANSLATE_NOOP only marks these strings for translation. The comparison uses the
    // untranslated UTF-8 text, and translate gives the shown one; a step not in this list is
    // returned unchanged.
    static const char *const steps[] = {
        QT_TRANSLATE_NOOP("StationWindow", "打开"), QT_TRANSLATE_NOOP("StationWindow", "识别"),
        QT_TRANSLATE_NOOP("StationWindow", "读取"), QT_TRANSLATE_NOOP("StationWindow", "序列号"),
        QT_TRANSLATE_NOOP("StationWindow", "写入"), QT_TRANSLATE_NOOP("StationWindow", "校验"),
    };
    for (const char *s : steps)
        if (step == QString::fromUtf8(s))
            return QCoreApplication::translate("StationWindow", s);
    return step;
}

const char *colourOf(StationTile::State state)
{
    switch (state) {
    case StationTile::State::Passed: return "#2e7d32";
    case StationTile::State::Failed: return "#c62828";
    case StationTile::State::Skipped: return "#616161";
    case StationTile::State::Waiting:
    case StationTile::State::Working: break;
    }
    // Waiting and Working share the default orange. show never uses a colour for Waiting, because
    // Waiting is drawn as a dashed outline instead.
    return "#ef8f00";
}

} // namespace

StationTile::StationTile(const QString &port, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("StationTile"));
    setFrameShape(QFrame::StyledPanel);
    // Tiles of one size, however long a reason: the line reads them as a
    // grid, four across the window's first width.
    setFixedWidth(250);
    auto *layout = new QVBoxLayout(this);
    // The tile shows only the last path component, so "/dev/ttyUSB0" reads "ttyUSB0"; the full
    // port name stays in the tooltip.
    m_port = new QLabel(QFileInfo(port).fileName(), this);
    m_port->setToolTip(port);
    QFont bold = m_port->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_port->setFont(bold);
    m_imei = new QLabel(this);
    m_imei->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_step = new QLabel(this);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("StationResult"));
    m_result->setAlignment(Qt::AlignCenter);
    m_result->setMinimumHeight(72);
    QFont big = m_result->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2.4);
    m_result->setFont(big);
    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget *w : {static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_imei),
                       static_cast<QWidget *>(m_step), static_cast<QWidget *>(m_result),
                       static_cast<QWidget *>(m_reason)})
        layout->addWidget(w);
    layout->addStretch();
    // A new tile starts out Working, since tileFor creates it when a unit's first event for that
    // port arrives.
    unitStarted();
}

void StationTile::unitStarted()
{
    m_imei->setText(QStringLiteral("IMEI –"));
    m_step->clear();
    show(State::Working, tr("进行中"), QString());
}

void StationTile::stepBegins(const QString &step, const QString &imei)
{
    // The steps come from the unit's thread, its outcome along another
    // way: a unit that ended while others did may have its outcome shown
    // before its last step arrives.
    if (m_state != State::Working)
        return;
    // An empty IMEI leaves the one shown by an earlier step in place.
    if (!imei.isEmpty())
        m_imei->setText(QStringLiteral("IMEI ") + imei);
    m_step->setText(shownStep(step) + QStringLiteral("…"));
}

void StationTile::unitFinished(const ProvisionOutcome &outcome, bool recorded)
{
    // The outcome's IMEI replaces whatever the steps showed, and an unknown IMEI shows as a dash.
    m_imei->setText(QStringLiteral("IMEI ") + (outcome.imei.isEmpty() ? QStringLiteral("–") : outcome.imei));
    // A unit that failed names the step it failed at; one that ended
    // otherwise tells the time it took.
    if (!outcome.passed && !outcome.skipped && !outcome.step.isEmpty())
        m_step->setText(tr("失败步骤：%1").arg(shownStep(outcome.step)));
    else
        m_step->setText(tr("用时 %1 s").arg(outcome.elapsedMs / 1000.0, 0, 'f', 1));
    // A unit that did not pass gets a reason that starts with the shown step name, followed by the
    // outcome's reason text.
    QString reason = outcome.passed ? QString() : shownStep(outcome.step) + QStringLiteral("：") + outcome.reason;
    // The first rows that failed; the report and the store hold them all.
    constexpr int shownRows = 3;
    for (const QString &row : outcome.failedRows.mid(0, shownRows))
        reason += QLatin1Char('\n') + row;
    // For example, five failed rows show the first three, then a line giving the total of 5.
    if (outcome.failedRows.size() > shownRows)
        reason += QLatin1Char('\n') + tr("…共 %1 个参数").arg(outcome.failedRows.size());
    // Being unrecorded is tested first, so it overrides even a pass or a skip. Skipped comes
    // before passed, and interrupted before a plain failure.
    if (!recorded)
        show(State::Failed, tr("未记录"),
             tr("结果未能记录（本机记录日志无法写入）：请将此设备放在一边")
                 + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
    else if (outcome.skipped)
        show(State::Skipped, tr("已配置"), reason);
    else if (outcome.passed)
        show(State::Passed, tr("通过"), reason);
    else if (outcome.interrupted)
        show(State::Failed, tr("中断"), reason);
    else
        show(State::Failed, tr("失败"), reason);
}

void StationTile::unitGone()
{
    m_imei->setText(QStringLiteral("IMEI –"));
    m_step->clear();
    show(State::Waiting, tr("等待设备"), QString());
}

void StationTile::show(State state, const QString &result, const QString &reason)
{
    m_state = state;
    m_result->setText(result);
    // An empty port has no result, so no result's colour: a grey outline.
    m_result->setStyleSheet(
        state == State::Waiting
            ? QStringLiteral("QLabel { color: #9e9e9e; border: 2px dashed #bdbdbd; border-radius: 6px; }")
            : QStringLiteral("QLabel { background: %1; color: white; border-radius: 6px; }")
                  .arg(QLatin1String(colourOf(state))));
    // An empty reason clears the text left by the tile's previous unit.
    m_reason->setText(reason);
}

QString StationTile::resultText() const
{
    return m_result->text();
}

QString StationTile::reasonText() const
{
    return m_reason->text();
}

QString StationTile::imeiText() const
{
    return m_imei->text();
}

QString StationTile::stepText() const
{
    return m_step->text();
}

StationWindow::StationWindow(const StationSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("StationWindow"));
    resize(1100, 700);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("StationTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    m_title->setFont(titleFont);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("StationCounts"));
    QFont countsFont = m_counts->font();
    countsFont.setBold(true);
    countsFont.setPointSizeF(countsFont.pointSizeF() * 1.6);
    m_counts->setFont(countsFont);
    m_startStop = new QPushButton(this);
    m_startStop->setObjectName(QStringLiteral("StationStartStop"));
    m_startStop->setMinimumHeight(40);
    top->addWidget(m_title, 1);
    top->addWidget(m_counts);
    top->addSpacing(24);
    top->addWidget(m_startStop);
    layout->addLayout(top);
    m_store = new QLabel(this);
    m_store->setObjectName(QStringLiteral("StationStore"));
    m_store->setWordWrap(true);
    layout->addWidget(m_store);
    m_report = new QLabel(this);
    m_report->setObjectName(QStringLiteral("StationReport"));
    m_report->setWordWrap(true);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_report->hide();
    layout->addWidget(m_report);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("StationProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("QLabel { color: #c62828; font-weight: bold; }"));
    m_problem->hide();
    layout->addWidget(m_problem);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *tiles = new QWidget(scroll);
    m_grid = new QGridLayout(tiles);
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(tiles);
    layout->addWidget(scroll, 1);
    // The one button has three jobs. While stopping, it ends the wait for the record store; while
    // a run exists, it stops the shift; otherwise it starts one.
    connect(m_startStop, &QPushButton::clicked, this, [this] {
        // Stopping: the wait for the record store ends here (what it
        // lacks stays in the journal and is shown).
        if (m_stopping && m_run)
            m_run->records().stopWaiting();
        else if (m_run)
            stopShift();
        else
            startShift();
    });
    retranslate();
}

StationWindow::~StationWindow()
{
    // Stopping here lets units be cut off and records finished before the window goes.
    if (m_run)
        stopShift();
}

void StationWindow::retranslate()
{
    setWindowTitle(tr("生产配置站 - %1").arg(m_settings.store.station));
    m_title->setText(tr("配置站 %1：%2").arg(m_settings.store.station, QFileInfo(m_settings.plan.configPath).fileName())
                     + (m_run ? QString() : tr("（已停止，不接收设备）")));
    m_startStop->setText(m_run ? tr("停止") : tr("开始"));
    showCounts();
    showStore();
    showReport();
}

void StationWindow::changeEvent(QEvent *event)
{
    // A language change redraws every text that depends on state before the base class handles the
    // event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool StationWindow::startShift()
{
    // A call while the checks are still running, or once a shift is up, starts nothing and reports
    // whether a run exists.
    if (m_run || m_starting)
        return m_run != nullptr;
    // The checks read the files (a serial number table may hold a year of
    // units) and reach the record store (a server that does not answer
    // takes seconds): off the window's thread, which goes on meanwhile.
    m_starting = true;
    m_startStop->setEnabled(false);
    m_startStop->setText(tr("正在检查…"));
    // Each shift has a report of its own: the last one's stays as it was.
    StationSettings shift = m_settings;
    // The per-shift report path is built from the configured path, the station name and the
    // current time.
    if (!m_settings.reportPath.isEmpty())
        shift.reportPath = provisionreport::shiftPath(m_settings.reportPath, m_settings.store.station,
                                                      QDateTime::currentDateTime());
    auto run = std::make_unique<StationRun>(shift);
    QString error;
    bool ready = false;
    QEventLoop wait;
    // The lambda captures locals by reference. That holds up because wait.exec blocks this frame
    // until the thread posts quit, and join follows before any of them go out of scope.
    std::thread checks = startQtThread([&] {
        ready = run->check(&error);
        postQueued(&wait, [&wait] { wait.quit(); });
    });
    wait.exec();
    checks.join();
    // open runs on the window's thread, and only when check succeeded.
    ready = ready && run->open(&error);
    m_starting = false;
    m_startStop->setEnabled(true);
    // On failure, the unused run is destroyed as its unique_ptr leaves scope, the error is shown,
    // and retranslate puts the button text back.
    if (!ready) {
        showProblem(error);
        retranslate();
        return false;
    }
    m_run = std::move(run);
    showProblem({});
    m_passed = m_failed = m_skipped = 0;
    m_reportPath = shift.reportPath;
    m_storeNotice.clear();
    // Tiles are cleared before the new run's signals are connected, so the first unit of the shift
    // builds its tile fresh.
    clearTiles(); // a new shift's results only
    connect(m_run.get(), &StationRun::unitStarted, this, [this](const QString &port) { tileFor(port)->unitStarted(); });
    connect(m_run.get(), &StationRun::unitStep, this,
            [this](const QString &port, const QString &step, const QString &imei) { tileFor(port)->stepBegins(step, imei); });
    connect(m_run.get(), &StationRun::unitFinished, this, [this](const ProvisionOutcome &outcome, bool recorded) {
        const QString port = outcome.port;
        // An outcome's port may lack the "tcp:" prefix that its tile's key carries: a known key is
        // used as is, otherwise the prefixed one, so an outcome for "X" finds the tile keyed
        // "tcp:X".
        tileFor(m_tiles.contains(port) ? port : QStringLiteral("tcp:") + port)->unitFinished(outcome, recorded);
        // A unit without a record is not one to ship: it counts as failed.
        m_passed += outcome.passed && recorded ? 1 : 0;
        m_failed += (!outcome.passed && !outcome.skipped) || !recorded ? 1 : 0;
        m_skipped += outcome.skipped && recorded ? 1 : 0;
        showCounts();
    });
    // A unit taken off leaves an empty tile; one still being provisioned
    // when its port blinked (a loose cable) is left to its outcome.
    connect(m_run.get(), &StationRun::portGone, this, [this](const QString &port) {
        // Only a tile that is not Working goes back to waiting; a Working one keeps its state
        // until its outcome arrives.
        if (StationTile *tile = m_tiles.value(port); tile && tile->state() != StationTile::State::Working)
            tile->unitGone();
    });
    connect(m_run.get(), &StationRun::takingUnits, this, [this](bool taking, const QString &why) {
        showProblem(taking ? QString() : tr("已暂停：新接入的设备等待中。%1").arg(why));
    });
    connect(m_run.get(), &StationRun::notice, this, [this](const QString &text) {
        m_storeNotice = text;
        showStore();
    });
    // Each change in the undelivered count redraws the store line.
    connect(&m_run->records(), &RecordDelivery::undeliveredChanged, this, &StationWindow::showStore);
    // start comes after every connect, so no early signal from the run goes unhandled.
    m_run->start();
    retranslate();
    return true;
}

void StationWindow::stopShift()
{
    if (!m_run || m_stopping)
        return;
    // From here until the end, a click on the button goes to stopWaiting instead of starting a new
    // shift.
    m_stopping = true;
    m_startStop->setEnabled(false);
    m_startStop->setText(tr("正在停止…"));
    // Units under way are cut off (each recorded as interrupted): a stop
    // never waits for a unit's long reply timeouts.
    m_run->stop(true);
    // The nested loop waits for idle; meanwhile the run's signals keep updating tiles and counts.
    if (!m_run->isIdle()) {
        QEventLoop done;
        connect(m_run.get(), &StationRun::idle, &done, &QEventLoop::quit);
        done.exec();
    }
    // The record store gets its last chance; a click ends the wait.
    m_startStop->setText(tr("不再等待记录库"));
    m_startStop->setEnabled(true);
    const QVector<ProvisionJournal::Entry> left = m_run->finish(recordWaitMs);
    m_startStop->setEnabled(false);
    m_storeNotice.clear();
    // The wording depends on isJournalInPlace: kept for resending at the next start, or lost
    // because the journal was deleted or replaced.
    if (!left.isEmpty()) {
        m_storeNotice = (m_run->records().isJournalInPlace()
                             ? tr("记录库尚未收到 %1 台的记录，已存于本机日志 %2，下次开始时补送：")
                             : tr("记录库尚未收到 %1 台的记录，本机日志 %2 已被删除或替换，这些记录已丢失："))
                            .arg(left.size())
                            .arg(m_settings.store.journal);
        for (const ProvisionJournal::Entry &e : left)
            m_storeNotice += QStringLiteral("\n%1  IMEI %2").arg(e.outcome.port, e.outcome.imei);
    }
    // These units were saved in neither the journal nor the store; they are appended below any
    // undelivered list.
    if (const QVector<ProvisionOutcome> &lost = m_run->unrecorded(); !lost.isEmpty()) {
        if (!m_storeNotice.isEmpty())
            m_storeNotice += QLatin1Char('\n');
        m_storeNotice += tr("%1 台的结果未能记录（本机记录日志 %2 与记录库均未保存）：")
                             .arg(lost.size())
                             .arg(m_settings.store.journal);
        for (const ProvisionOutcome &o : lost)
            m_storeNotice += QStringLiteral("\n%1  IMEI %2").arg(o.port, o.imei);
    }
    // The run is destroyed before retranslate, so the button and title show the stopped state.
    m_run.reset();
    showProblem({}); // a paused shift is over
    m_stopping = false;
    m_startStop->setEnabled(true);
    retranslate();
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    // A window closed while the shift starts or ends stays until it has.
    if (m_stopping || m_starting) {
        event->ignore();
        return;
    }
    stopShift();
    QWidget::closeEvent(event);
}

StationTile *StationWindow::tileFor(const QString &port)
{
    if (StationTile *known = m_tiles.value(port))
        return known;
    // The label drops the "tcp:" prefix, while the key keeps it. The grid position follows the
    // tile count: the fifth tile (n=4) lands at row 1, column 0.
    auto *tile = new StationTile(port.startsWith(QLatin1String("tcp:")) ? port.mid(4) : port, this);
    const int n = int(m_tiles.size());
    m_grid->addWidget(tile, n / 4, n % 4);
    m_tiles.insert(port, tile);
    return tile;
}

void StationWindow::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

void StationWindow::clearTiles()
{
    // Deleting the tiles removes them from the grid, and emptying the map makes tileFor place new
    // tiles from the top-left again.
    for (StationTile *tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
}

void StationWindow::showCounts()
{
    // Shows the counters as they stand, including zeros right after a shift starts.
    m_counts->setText(tr("通过 %1    失败 %2    跳过 %3").arg(m_passed).arg(m_failed).arg(m_skipped));
}

void StationWindow::showReport()
{
    m_report->setText(m_reportPath.isEmpty() ? QString()
                                             : tr("报告：%1").arg(QDir::toNativeSeparators(m_reportPath)));
    // The line stays hidden until a shift with a report path has started.
    m_report->setVisible(!m_reportPath.isEmpty());
}

void StationWindow::showStore()
{
    const QString store = ProvisionRecords::shownName(m_settings.store.store);
    QString text = tr("记录库：%1").arg(store);
    if (m_run && m_run->records().undeliveredCount() > 0)
        text += tr("，未送达 %1 台").arg(m_run->records().undeliveredCount());
    if (!m_storeNotice.isEmpty())
        text += QStringLiteral("\n") + m_storeNotice;
    m_store->setText(text);
    // The text turns red when a notice exists and either no run is active or the run's store is
    // away.
    const bool trouble = !m_storeNotice.isEmpty() && !(m_run && !m_run->records().isStoreAway());
    m_store->setStyleSheet(trouble ? QStringLiteral("QLabel { color: #c62828; }") : QString());
}
