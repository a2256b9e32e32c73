/*
 * Runs the `provision` and `records` commands. `provision` turns the arguments into
 * StationSettings and has StationRun check them all before anything is sent. It then runs an event
 * loop until the station goes idle and waits for the record store. Last, it lists the units whose
 * records the store still lacks and those recorded nowhere. Ctrl+C and SIGTERM only bump atomic
 * counters; a 100 ms timer turns those counts into Qt calls. `records` opens the store read-only
 * and prints the filtered lines.
 */
#include "cli/Provision.h"

#include "cli/CliArguments.h"
#include "link/DeviceChannel.h"
#include "provision/ProvisionRecords.h"
#include "provision/StationRun.h"
#include "script/ScriptHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

// The same numbers as Dtuctl::ExitCode, so a status from either place means the same.
enum ExitCode { Success = 0, DeviceFailed = 1, BadUsage = 2 };

// Ctrl+C and SIGTERM received, and how many of them are asks: the next
// one after those ends the program at once, as if no handler were there.
std::atomic<int> g_stopAsks{0};
// With 1, the first signal is counted and the second takes the default action: stopAsks 0 ≥ 1
// fails, so it becomes 1; next time 1 ≥ 1 holds.
std::atomic<int> g_asksTaken{1};

void askToStop(int signal)
{
    if (g_stopAsks >= g_asksTaken) {
        // The default disposition is restored before re-raising, so the process ends exactly as it
        // would with no handler.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    ++g_stopAsks;
}

} // namespace

int provisionCommand(const CliArguments &args, const Lines &print)
{
    auto usage = [&](const QString &message) {
        print.err(message);
        return BadUsage;
    };
    StationSettings settings;
    ProvisionPlan &plan = settings.plan;
    plan.configPath = args.value("config");
    plan.scriptPath = args.value("script");
    if (!args.isSet("script")) {
        QStringList lookedAt;
        plan.scriptPath = findDeviceScript(plan.configPath, &lookedAt);
        if (plan.scriptPath.isEmpty())
            return usage(QStringLiteral("找不到设备脚本 script.js，已查找：%1（可用 --script 指定）")
                             .arg(lookedAt.join(QStringLiteral("、"))));
    }
    if (args.isSet("baud"))
        plan.baud = args.value("baud");
    if (args.isSet("format"))
        plan.format = args.value("format");
    plan.sets = args.values("set");
    plan.accessCode = args.value("access-code");
    plan.password = args.value("password");
    plan.replyTimeoutMs = args.replyTimeoutMs;
    if (args.identityWaitMs > 0)
        plan.identityWaitMs = args.identityWaitMs;
    // The checksum mask is on unless --no-mask is given.
    plan.checksumMask = !args.isSet("no-mask");
    plan.sharedSerial = args.isSet("shared-serial");
    settings.serialsPath = args.value("serials");
    settings.ports = args.args;
    for (const QString &tcp : args.values("tcp")) {
        QString host;
        quint16 port = 0;
        CliArguments::hostAndPort(tcp, &host, &port);
        settings.tcpTargets << QStringLiteral("tcp:") + DeviceChannel::addressText(host, port);
    }
    settings.watch = args.isSet("watch");
    settings.again = args.isSet("again");
    settings.reportPath = args.value("report");
    settings.store.store = args.value("record");
    // Without --journal or --station, the journal's default path and this host's name are used.
    settings.store.journal = args.isSet("journal") ? args.value("journal") : ProvisionJournal::defaultPath();
    settings.store.station = args.isSet("station") ? args.value("station") : QHostInfo::localHostName();
    settings.stopWhileStoreAway = args.value("store-away") == QLatin1String("stop");

    // Everything is checked before the first byte.
    StationRun run(settings);
    QString error;
    if (!run.prepare(&error))
        return usage(error);
    // The lambdas capture print and the loop by reference; they stay valid because run lives and
    // emits only within this function.
    QObject::connect(&run, &StationRun::notice, [&](const QString &text) { print.err(text); });
    QObject::connect(&run, &StationRun::unitFinished, [&](const ProvisionOutcome &outcome, bool) {
        print.out(outcome.line());
        for (const QString &row : outcome.failedRows)
            print.out(QStringLiteral("\t") + row);
    });
    QEventLoop done;
    QObject::connect(&run, &StationRun::idle, &done, &QEventLoop::quit);
    // Ctrl+C, or a service manager's SIGTERM: no new unit is taken, and
    // the units under way finish and are recorded (a unit cut off while
    // written would have no record). A second one ends at once.
    g_stopAsks = 0;
    // Both counters are reset before the handlers go in, so each call starts with no asks.
    g_asksTaken = 1;
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);
    QTimer stop;
    // The handler cannot reach run, so this poll moves a counted ask into run.stop() on the event
    // loop's thread; isStopping keeps the notice to one.
    const auto shiftStop = QObject::connect(&stop, &QTimer::timeout, [&] {
        if (g_stopAsks == 0 || run.isStopping())
            return;
        print.err(QStringLiteral("正在结束：等待进行中的设备完成并记录（再按一次 Ctrl+C 立即退出）"));
        run.stop();
    });
    stop.start(100);
    run.start();
    done.exec();
    // The store gets a last chance; what it still lacks is named, and
    // stays in the journal for the next run. One more ask ends the wait
    // (the list is still given), the next one the program.
    QObject::disconnect(shiftStop);
    // Raising the threshold past the asks already made lets exactly one more signal be counted.
    // After one Ctrl+C, asksBefore is 1 and asksTaken is 2: the second ends the wait, the third
    // the program.
    const int asksBefore = g_stopAsks;
    g_asksTaken = asksBefore + 1;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (g_stopAsks > asksBefore)
            run.records().stopWaiting();
    });
    // A wait that lasts is told (a store that answers ends it at once).
    QTimer lasting;
    // Single shot after a second, and stopped as soon as finish returns, so a store that answers
    // quickly prompts no notice.
    lasting.setSingleShot(true);
    QObject::connect(&lasting, &QTimer::timeout, [&] {
        print.err(QStringLiteral("正在等待记录库接收 %1 台的记录（至多 %2 秒；按 Ctrl+C 不再等待）")
                      .arg(run.records().undeliveredCount())
                      .arg(args.recordWaitSeconds));
    });
    lasting.start(1000);
    // The limit is given in seconds and finish takes milliseconds.
    const QVector<ProvisionJournal::Entry> left = run.finish(args.recordWaitSeconds * 1000);
    lasting.stop();
    stop.stop();
    // The default dispositions are back, so a signal from here on ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!left.isEmpty()) {
        // Which text is used depends on whether the journal file is still the one written, since
        // only then can the next run resend the entries.
        print.err((run.records().isJournalInPlace()
                       ? QStringLiteral("记录库 %1 尚未收到 %2 台的记录（已存于本机日志 %3，下次运行时补送）：")
                       : QStringLiteral("记录库 %1 尚未收到 %2 台的记录，本机日志 %3 已被删除或替换，这些记录已丢失："))
                      .arg(ProvisionRecords::shownName(settings.store.store))
                      .arg(left.size())
                      .arg(settings.store.journal));
        for (const ProvisionJournal::Entry &e : left)
            print.err(QStringLiteral("\t%1\t%2\t%3")
                          .arg(e.outcome.port, e.outcome.imei.isEmpty() ? QStringLiteral("-") : e.outcome.imei,
                               e.outcome.resultText()));
    }
    // Outcomes that reached neither the journal nor the store; unlike the list above, nothing will
    // resend them.
    if (const QVector<ProvisionOutcome> &lost = run.unrecorded(); !lost.isEmpty()) {
        print.err(QStringLiteral("%1 台的结果未能记录（本机记录日志 %2 与记录库均未保存）：")
                      .arg(lost.size())
                      .arg(settings.store.journal));
        for (const ProvisionOutcome &o : lost)
            print.err(QStringLiteral("\t%1\t%2\t%3")
                          .arg(o.port, o.imei.isEmpty() ? QStringLiteral("-") : o.imei, o.resultText()));
    }
    return run.allPassed() ? Success : DeviceFailed;
}

int recordsCommand(const CliArguments &args, const Lines &print)
{
    ProvisionRecords records;
    QString error;
    // A store that cannot be opened ends with the usage status, not a device failure.
    if (!records.open(args.value("record"), &error, ProvisionRecords::Access::ReadOnly)) {
        print.err(error);
        return BadUsage;
    }
    ProvisionRecords::Filter filter;
    filter.imei = args.value("imei");
    if (args.isSet("since"))
        filter.since = args.sinceTime();
    // The error text, not the list, tells whether listing failed; an empty list with no error
    // prints nothing and succeeds.
    const QStringList lines = records.list(filter, &error);
    if (!error.isEmpty()) {
        print.err(error);
        return BadUsage;
    }
    for (const QString &line : lines)
        print.out(line);
    return Success;
}
