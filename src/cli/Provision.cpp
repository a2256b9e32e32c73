#include "cli/Provision.h"

#include "cli/CliArguments.h"
#include "provision/ProvisionRecords.h"
#include "provision/ProvisionReport.h"
#include "provision/ProvisionStation.h"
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

    ProvisionRecords records;
    if (!records.open(args.value("record"), &error))
        return usage(error);
    const QString reportPath = args.value("report");
    QVector<ProvisionOutcome> outcomes;
    if (!reportPath.isEmpty() && !provisionreport::write(reportPath, outcomes, &error))
        return usage(error);
    const QString station = args.isSet("station") ? args.value("station") : QHostInfo::localHostName();

    ProvisionStation devices(plan);
    bool allPassed = true;
    QEventLoop done;
    QObject::connect(&devices, &ProvisionStation::finished, [&](const ProvisionOutcome &outcome) {
        print.out(outcome.line());
        for (const QString &row : outcome.failedRows)
            print.out(QStringLiteral("\t") + row);
        allPassed = allPassed && (outcome.passed || outcome.skipped);
        outcomes << outcome;
        QString why;
        if (!records.add(outcome, station, &why)) {
            print.err(why);
            allPassed = false;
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
        for (const QString &target : std::as_const(targets))
            devices.start(target);
        done.exec();
    }
    return allPassed ? Success : DeviceFailed;
}

int recordsCommand(const CliArguments &args, const Lines &print)
{
    ProvisionRecords records;
    QString error;
    if (!records.open(args.value("record"), &error)) {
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
