#include "cli/Provision.h"

#include "cli/CliArguments.h"
#include "provision/ProvisionRecords.h"
#include "provision/ProvisionReport.h"
#include "provision/ProvisionStation.h"
#include "provision/RecordDelivery.h"
#include "script/ScriptHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

enum ExitCode { Success = 0, DeviceFailed = 1, BadUsage = 2 };

std::atomic<bool> g_stopAsked{false};

void askToStop(int)
{
    g_stopAsked = true;
}

} // namespace

int provisionCommand(const CliArguments &args, const Lines &print)
{
    auto usage = [&](const QString &message) {
        print.err(message);
        return BadUsage;
    };
    // Everything is checked before the first byte: the script, the file,
    // the edits, the serial number table, the ports, the record store and
    // the report file.
    ProvisionPlan plan;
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
    plan.checksumMask = !args.isSet("no-mask");
    plan.sharedSerial = args.isSet("shared-serial");
    QString error;
    if (args.isSet("serials") && !plan.loadUnits(args.value("serials"), &error))
        return usage(error);
    if (!plan.check(&error))
        return usage(error);

    const bool watching = args.isSet("watch");
    QStringList targets = ProvisionStation::expand(args.args);
    if (!watching)
        for (const QString &pattern : args.args)
            if (ProvisionStation::expand({pattern}).isEmpty())
                return usage(QStringLiteral("没有与“%1”相符的串口").arg(pattern));
    for (const QString &tcp : args.values("tcp")) {
        QString host;
        quint16 port = 0;
        CliArguments::hostAndPort(tcp, &host, &port);
        targets << QStringLiteral("tcp:%1:%2").arg(host).arg(port);
    }

    const QString reportPath = args.value("report");
    QVector<ProvisionOutcome> outcomes;
    if (!reportPath.isEmpty() && !provisionreport::write(reportPath, outcomes, &error))
        return usage(error);
    RecordDelivery records;
    RecordDelivery::Settings store;
    store.store = args.value("record");
    store.journal = args.isSet("journal") ? args.value("journal") : ProvisionJournal::defaultPath();
    store.station = args.isSet("station") ? args.value("station") : QHostInfo::localHostName();
    if (!records.open(store, &error))
        return usage(error);

    ProvisionStation devices(plan);
    devices.knowSerials(records.serialOwners());
    bool allPassed = true;
    bool journalBroken = false;
    QEventLoop done;
    // While the store is away every outcome waits in the journal; with
    // --store-away stop the station takes no new unit until it is back.
    const bool stopWhileAway = args.value("store-away") == QLatin1String("stop");
    QObject::connect(&records, &RecordDelivery::storeAway, [&](const QString &reason) {
        print.err(QStringLiteral("记录库暂时无法写入（%1）：记录先存于本机日志 %2，恢复后补送%3")
                      .arg(reason, store.journal, stopWhileAway ? QStringLiteral("；暂停接收新设备") : QString()));
        if (stopWhileAway)
            devices.setPaused(true);
    });
    QObject::connect(&records, &RecordDelivery::storeBack, [&] {
        print.err(QStringLiteral("记录库已恢复，本机日志中的记录正在补送"));
        if (stopWhileAway && !journalBroken)
            devices.setPaused(false);
    });
    QObject::connect(&devices, &ProvisionStation::finished, [&](const ProvisionOutcome &outcome) {
        print.out(outcome.line());
        for (const QString &row : outcome.failedRows)
            print.out(QStringLiteral("\t") + row);
        allPassed = allPassed && (outcome.passed || outcome.skipped);
        outcomes << outcome;
        QString why;
        if (!records.record(outcome, &why)) {
            // Nothing can keep a record now: no further unit is taken.
            print.err(QStringLiteral("%1：%2 的结果未能记录；不再接收新设备").arg(why, outcome.port));
            allPassed = false;
            journalBroken = true;
            devices.setPaused(true);
        }
        if (!reportPath.isEmpty() && !provisionreport::write(reportPath, outcomes, &why)) {
            print.err(why);
            allPassed = false;
        }
    });
    QObject::connect(&devices, &ProvisionStation::idle, &done, &QEventLoop::quit);
    if (watching) {
        // A station runs until it is told to stop (Ctrl+C, or a service
        // manager's SIGTERM); devices under way finish first.
        g_stopAsked = false;
        std::signal(SIGINT, askToStop);
        std::signal(SIGTERM, askToStop);
        QTimer stop;
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (!g_stopAsked)
                return;
            stop.stop();
            devices.stopWatching();
            if (devices.running() == 0)
                done.quit();
        });
        stop.start(100);
        for (const QString &target : std::as_const(targets))
            if (target.startsWith(QLatin1String("tcp:")))
                devices.start(target);
        devices.watch(args.args, args.isSet("again"));
        done.exec();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    } else {
        devices.startAll(targets);
        done.exec();
    }
    // The store gets a last chance; what it still lacks is named, and
    // stays in the journal for the next run.
    const QVector<ProvisionJournal::Entry> left = records.finish(args.recordWaitSeconds * 1000);
    if (!left.isEmpty()) {
        print.err(QStringLiteral("记录库 %1 尚未收到 %2 台的记录（已存于本机日志 %3，下次运行时补送）：")
                      .arg(ProvisionRecords::shownName(store.store))
                      .arg(left.size())
                      .arg(store.journal));
        for (const ProvisionJournal::Entry &e : left)
            print.err(QStringLiteral("\t%1\t%2\t%3").arg(e.outcome.port, e.outcome.imei.isEmpty() ? QStringLiteral("-") : e.outcome.imei, e.outcome.resultText()));
        allPassed = false;
    }
    return allPassed ? Success : DeviceFailed;
}

int recordsCommand(const CliArguments &args, const Lines &print)
{
    ProvisionRecords records;
    QString error;
    if (!records.open(args.value("record"), &error, ProvisionRecords::Access::ReadOnly)) {
        print.err(error);
        return BadUsage;
    }
    ProvisionRecords::Filter filter;
    filter.imei = args.value("imei");
    if (args.isSet("since"))
        filter.since = args.sinceTime();
    const QStringList lines = records.list(filter, &error);
    if (!error.isEmpty()) {
        print.err(error);
        return BadUsage;
    }
    for (const QString &line : lines)
        print.out(line);
    return Success;
}
