/*
 * Loads a station's JSON settings and then drives one provisioning run. check() validates the
 * plan, ports and file clashes and reaches the record store. open() starts record delivery and
 * gives the device station the known serial owners and the claimer. start() launches the devices
 * or the port watch. Each batch of outcomes arrives in take(), which journals them through
 * RecordDelivery, counts passes and failures, and rewrites the report. Two paths can pause new
 * units: a journal that refuses outcomes, and a store that is away when the settings say stop.
 * Each path resumes units only once the other no longer holds them.
 */
#include "provision/StationRun.h"

#include "link/InputFile.h"
#include "params/ParameterFile.h"
#include "params/ParameterFiles.h"

#include "provision/ProvisionRecords.h"
#include "provision/ProvisionReport.h"
#include "script/ScriptHost.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QUuid>

bool StationSettings::load(const QString &path, QString *error)
{
    // Kept even when the read below fails, so fileWrittenOverAnother can refuse any output that
    // would land on the station file itself.
    stationFile = path;
    QByteArray bytes;
    QString why;
    // The read is capped at MaxStationFileBytes (1 MiB), far above the few kilobytes a station
    // file needs.
    if (!inputfile::read(path, MaxStationFileBytes, &bytes, &why)) {
        *error = QStringLiteral("无法读取配置站文件：%1").arg(why);
        return false;
    }
    QJsonParseError parse;
    // A failed parse is caught by the error check that follows. A document that parses but is an
    // array yields an empty object and fails later for lacking "config".
    const QJsonObject o = QJsonDocument::fromJson(bytes, &parse).object();
    // Stores the message and returns false, so both the helpers below and the call sites can end
    // with `return fail(...)`.
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("配置站文件 %1：%2").arg(path, why);
        return false;
    };
    if (parse.error != QJsonParseError::NoError)
        return fail(parse.errorString());
    const QDir folder = QFileInfo(path).absoluteDir();
    // An absent key leaves the value at its default and counts as success; a key holding anything
    // but a string fails the whole load.
    auto text = [&](const char *key, QString *value) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return fail(QStringLiteral("“%1”应为文字").arg(QLatin1String(key)));
        *value = v.toString();
        return true;
    };
    // Appends rather than replaces. One non-string item fails the key, even after earlier items
    // were already appended.
    auto list = [&](const char *key, QStringList *values) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return fail(QStringLiteral("“%1”应为文字的列表").arg(QLatin1String(key)));
        for (const QJsonValue &item : v.toArray()) {
            if (!item.isString())
                return fail(QStringLiteral("“%1”应为文字的列表").arg(QLatin1String(key)));
            *values << item.toString();
        }
        return true;
    };
    // Empty paths stay empty, so "none" keeps meaning none. A relative path is taken from the
    // station file's folder, e.g. "report.csv" beside /line/a/station.json becomes
    // /line/a/report.csv.
    auto inFolder = [&](QString *p) {
        if (!p->isEmpty() && QFileInfo(*p).isRelative())
            *p = folder.filePath(*p);
    };
    // Defaults set before reading, so a file without "record" uses provision.sqlite, later placed
    // in the station folder by inFolder.
    QString storeAway = QStringLiteral("journal");
    store.store = QStringLiteral("provision.sqlite");
    // Short-circuits, so the first malformed key is the one reported.
    if (!text("config", &plan.configPath) || !text("script", &plan.scriptPath) || !list("set", &plan.sets)
        || !text("serials", &serialsPath) || !text("accessCode", &plan.accessCode) || !list("ports", &ports)
        || !text("report", &reportPath) || !text("record", &store.store) || !text("journal", &store.journal)
        || !text("station", &store.station) || !text("storeAway", &storeAway))
        return false;
    if (plan.configPath.isEmpty())
        return fail(QStringLiteral("没有“config”（参数文件）"));
    if (ports.isEmpty())
        return fail(QStringLiteral("没有“ports”（要看守的串口）"));
    if (storeAway != QLatin1String("journal") && storeAway != QLatin1String("stop"))
        return fail(QStringLiteral("“storeAway”应为 journal 或 stop"));
    if (o.contains(QLatin1String("again")) && !o.value(QLatin1String("again")).isBool())
        return fail(QStringLiteral("“again”应为 true 或 false"));
    // An absent "again" reads as false.
    again = o.value(QLatin1String("again")).toBool();
    if (const QJsonValue wait = o.value(QLatin1String("identityWait")); !wait.isUndefined()) {
        // The value must be a whole number of milliseconds from 1 to 600000. A fractional 1500.5
        // fails the last comparison, because toInt() does not return 1500.5.
        if (!wait.isDouble() || wait.toDouble() < 1 || wait.toDouble() > 600000 || wait.toDouble() != wait.toInt())
            return fail(QStringLiteral("“identityWait”应为 1 到 600000 的毫秒数"));
        plan.identityWaitMs = wait.toInt();
    }
    stopWhileStoreAway = storeAway == QLatin1String("stop");
    // An empty journal path stays empty here and receives ProvisionJournal::defaultPath() below,
    // which is not resolved against the folder.
    for (QString *p : {&plan.configPath, &plan.scriptPath, &serialsPath, &reportPath, &store.journal})
        inFolder(p);
    // A store given as a URL is left exactly as written.
    if (!ProvisionRecords::isUrl(store.store))
        inFolder(&store.store);
    // Only patterns holding a slash are treated as paths relative to the station folder; bare
    // names are left as given.
    for (QString &port : ports)
        if (port.contains(QLatin1Char('/')))
            inFolder(&port);
    plan.portFolder = folder.absolutePath();
    if (plan.scriptPath.isEmpty()) {
        QStringList lookedAt;
        // lookedAt collects every place searched, so the error can list them.
        plan.scriptPath = findDeviceScript(plan.configPath, &lookedAt);
        if (plan.scriptPath.isEmpty())
            return fail(QStringLiteral("找不到设备脚本 script.js，已查找：%1").arg(lookedAt.join(QStringLiteral("、"))));
    }
    if (store.journal.isEmpty())
        store.journal = ProvisionJournal::defaultPath();
    if (store.station.isEmpty())
        store.station = QHostInfo::localHostName();
    // Every station file run watches for ports rather than taking a fixed list.
    watch = true;
    return true;
}

StationRun::StationRun(const StationSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_devices(settings.plan)
{
    connect(&m_devices, &ProvisionStation::started, this, &StationRun::unitStarted);
    // Outcomes from the device station arrive in batches through take().
    connect(&m_devices, &ProvisionStation::finished, this, &StationRun::take);
    connect(&m_devices, &ProvisionStation::idle, this, &StationRun::idle);
    connect(&m_devices, &ProvisionStation::portGone, this, &StationRun::portGone);
    // While the store is away every outcome waits in the journal; a
    // station told to stop then takes no new unit until it is back.
    connect(&m_records, &RecordDelivery::storeAway, this, [this](const QString &reason) {
        emit notice(tr("记录库暂时无法写入（%1）：记录先存于本机日志 %2，恢复后补送%3")
                        .arg(reason, m_settings.store.journal,
                             m_settings.stopWhileStoreAway ? tr("；暂停接收新设备") : QString()));
        // Pausing on an absent store happens only when "storeAway" was "stop"; otherwise units go
        // on and their outcomes wait in the journal.
        if (m_settings.stopWhileStoreAway) {
            m_devices.setPaused(true);
            emit takingUnits(false, tr("记录库恢复后自动继续"));
        }
    });
    // Keys the store confirmed directly are remembered, so unrecorded() does not report those
    // outcomes as lost.
    connect(&m_records, &RecordDelivery::deliveredDirectly, this, [this](const QStringList &keys) {
        for (const QString &key : keys)
            m_storedDirectly.insert(key);
        emit notice(tr("记录库已直接收到 %1 台的结果（本机记录日志未能保存）").arg(keys.size()));
    });
    connect(&m_records, &RecordDelivery::storeLacked, this, [this](int count) {
        emit notice(tr("记录库缺少已送达的 %1 条记录（记录库被清空或从旧备份恢复？）：从本机记录日志重新补送").arg(count));
    });
    // The timer is started only by journalFailed and stopped once retryJournal succeeds or
    // finish() runs.
    m_journalRetry.setInterval(2000);
    connect(&m_journalRetry, &QTimer::timeout, this, &StationRun::retryJournal);
    connect(&m_records, &RecordDelivery::storeBack, this, [this] {
        emit notice(tr("记录库已恢复，本机日志中的记录正在补送"));
        // While the journal is broken, units stay paused; retryJournal resumes them once the
        // journal keeps its backlog.
        if (m_settings.stopWhileStoreAway && !m_journalBroken) {
            m_devices.setPaused(false);
            emit takingUnits(true, {});
        }
    });
}

bool StationRun::check(QString *error)
{
    ProvisionPlan &plan = m_settings.plan;
    // The serial table is loaded before plan.check(), so the checks see its units.
    if (!m_settings.serialsPath.isEmpty() && !plan.loadUnits(m_settings.serialsPath, error))
        return false;
    if (!plan.check(error))
        return false;
    // Kept for a run that does not watch, which starts exactly these ports.
    m_targets = ProvisionStation::expand(m_settings.ports);
    // Without watching, each pattern must match a port now. A watching run waits for ports to
    // appear instead.
    if (!m_settings.watch)
        for (const QString &pattern : std::as_const(m_settings.ports))
            if (ProvisionStation::expand({pattern}).isEmpty()) {
                *error = QStringLiteral("没有与“%1”相符的串口").arg(pattern);
                return false;
            }
    if (const QString clash = fileWrittenOverAnother(); !clash.isEmpty()) {
        *error = clash;
        return false;
    }
    // An empty report is written up front, so an unwritable report path fails before any device is
    // written.
    if (!m_settings.reportPath.isEmpty() && !provisionreport::write(m_settings.reportPath, {}, error))
        return false;
    // Also fills m_serialOwners with the store's serial-to-IMEI map, which open() extends.
    return RecordDelivery::checkStore(m_settings.store.store, &m_serialOwners, error);
}

QString StationRun::fileWrittenOverAnother() const
{
    // The same file under another name (a link, a relative path) counts.
    using inputfile::sameFile;
    const StationSettings &s = m_settings;
    const ProvisionPlan &plan = s.plan;
    QString interfaceFile;
    // The interface file named by "ExParamFile" counts only when the parameter file was loaded and
    // the name is not blank.
    if (plan.configuration)
        if (const QString name = plan.configuration->file.text("ExParamFile"); !name.trimmed().isEmpty())
            interfaceFile = ParameterFile::resolveExtensionPath(plan.configPath, name);
    // Resolves the default journal the same way load() would, so the check sees the file that will
    // actually be written.
    const QString journal = s.store.journal.isEmpty() ? ProvisionJournal::defaultPath() : s.store.journal;
    // A URL store is not a file on this machine and takes no part in the comparison.
    const QString storeFile = ProvisionRecords::isUrl(s.store.store) ? QString() : s.store.store;
    struct Named
    {
        QString path;
        QString what;
        bool written; // the run writes it
    };
    const Named files[] = {
        {s.reportPath, QStringLiteral("报告"), true},
        {journal, QStringLiteral("本机记录日志"), true},
        {storeFile, QStringLiteral("记录库"), true},
        {plan.configPath, QStringLiteral("参数文件"), false},
        {interfaceFile, QStringLiteral("接口参数文件"), false},
        {plan.scriptPath, QStringLiteral("设备脚本"), false},
        {s.serialsPath, QStringLiteral("序列号表"), false},
        {s.stationFile, QStringLiteral("配置站文件"), false},
    };
    // Only written files are compared against all the others; two files that are only read may
    // coincide. The first clash found is returned, e.g. a report path equal to the serial table
    // path names the report and the serial table.
    for (const Named &out : files) {
        if (!out.written || out.path.isEmpty())
            continue;
        for (const Named &other : files)
            if (&other != &out && !other.path.isEmpty() && sameFile(out.path, other.path))
                return QStringLiteral("%1 %2 与%3是同一个文件：写%1会把它覆盖").arg(out.what, out.path, other.what);
    }
    return {};
}

bool StationRun::open(QString *error)
{
    // Serials handed out in earlier runs whose records still wait in the journal are added too.
    // This keeps them from being given to another IMEI before the store learns of them.
    if (!m_records.open(m_settings.store, error))
        return false;
    // Serial numbers given out in runs whose records wait in the journal
    // are given out as well.
    for (const ProvisionJournal::Entry &e : m_records.undelivered())
        if (!e.outcome.serial.isEmpty())
            m_serialOwners.insert(e.outcome.serial, e.outcome.imei);
    // Passed again because check() may have changed the plan since construction, for example by
    // loading the serial table into it.
    m_devices.setPlan(m_settings.plan);
    m_devices.knowSerials(m_serialOwners);
    m_devices.setClaimer(m_records.claimer());
    return true;
}

void StationRun::start()
{
    // Units an earlier run left half-written are named before new ones come.
    if (const auto &left = m_records.interruptedUnits(); !left.isEmpty()) {
        QStringList lines;
        for (const ProvisionJournal::Entry &e : left)
            lines << QStringLiteral("\t%1\t%2\t%3\t%4")
                         .arg(e.outcome.port, e.outcome.imei,
                              e.outcome.serial.isEmpty() ? QStringLiteral("-") : e.outcome.serial,
                              e.outcome.finishedAt.toString(Qt::ISODate));
        emit notice(tr("上次运行在配置中途结束：%1 台设备的配置未完成，已记为“中断”（端口、IMEI、序列号、开始时间）：\n%2")
                        .arg(left.size())
                        .arg(lines.join(QLatin1Char('\n'))));
    }
    if (m_settings.watch) {
        // TCP targets cannot be watched, so they start once; the serial ports are watched.
        for (const QString &target : std::as_const(m_settings.tcpTargets))
            m_devices.start(target);
        m_devices.watch(m_settings.ports, m_settings.again);
    } else {
        // Without watching, the ports expanded in check() start together with the TCP targets.
        m_devices.startAll(m_targets + m_settings.tcpTargets);
    }
}

void StationRun::stop(bool cutOff)
{
    m_stopping = true;
    // cutOff ends running units now; otherwise only the watch stops and running units finish.
    if (cutOff)
        m_devices.interruptUnits();
    else
        m_devices.stopWatching();
}

void StationRun::take(const QVector<ProvisionOutcome> &given)
{
    // A copy, so missing keys can be filled in before the outcomes are journalled and stored.
    QVector<ProvisionOutcome> outcomes = given;
    // One key a unit, whichever of the journal and the store keeps it.
    for (ProvisionOutcome &o : outcomes)
        if (o.key.isEmpty())
            o.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString why;
    // Outcomes wait behind those the journal refused before: kept in order.
    const bool recorded = m_unjournalled.isEmpty() && m_records.record(outcomes, &why);
    if (!recorded)
        journalFailed(outcomes, why.isEmpty() ? tr("本机记录日志仍无法写入") : why);
    for (const ProvisionOutcome &outcome : outcomes) {
        // Skipped units count neither as passed nor as failed, and leave allPassed untouched.
        m_allPassed = m_allPassed && (outcome.passed || outcome.skipped);
        m_passed += outcome.passed ? 1 : 0;
        m_failed += !outcome.passed && !outcome.skipped ? 1 : 0;
    }
    m_outcomes += outcomes;
    // The report is rewritten with every outcome of the run so far. A failed write clears
    // allPassed even when every unit passed.
    if (!m_settings.reportPath.isEmpty() && !provisionreport::write(m_settings.reportPath, m_outcomes, &why)) {
        emit notice(why);
        m_allPassed = false;
    }
    // `recorded` is the same for the whole batch.
    for (const ProvisionOutcome &outcome : outcomes)
        emit unitFinished(outcome, recorded);
}

void StationRun::journalFailed(const QVector<ProvisionOutcome> &outcomes, const QString &why)
{
    QStringList ports;
    for (const ProvisionOutcome &outcome : outcomes)
        ports << outcome.port;
    emit notice(tr("%1：%2 的结果未能记入本机日志，已直接送往记录库；不再接收新设备，直到本机日志恢复")
                    .arg(why, ports.join(QStringLiteral("、"))));
    m_allPassed = false;
    m_journalBroken = true;
    // The backlog grows with each refused batch and is offered whole to the journal on each retry.
    m_unjournalled += outcomes;
    m_records.deliverDirectly(outcomes);
    m_devices.setPaused(true);
    emit takingUnits(false, tr("本机记录日志无法写入：恢复后自动继续"));
    // Restarting an already running timer only delays its next try.
    m_journalRetry.start();
}

void StationRun::retryJournal()
{
    QString why;
    // The whole backlog goes in one call; on failure the timer simply fires again in two seconds.
    if (!m_records.record(m_unjournalled, &why))
        return;
    emit notice(tr("本机记录日志恢复写入：%1 台的结果已补记").arg(m_unjournalled.size()));
    m_unjournalled.clear();
    // Once the journal holds the backlog, the direct deliveries need no separate tracking.
    m_storedDirectly.clear();
    m_journalBroken = false;
    m_journalRetry.stop();
    // Units stay paused if the store is away and the station was told to stop for that.
    if (!(m_settings.stopWhileStoreAway && m_records.isStoreAway())) {
        m_devices.setPaused(false);
        emit takingUnits(true, {});
    }
}

// The outcomes the journal refused and the store never confirmed directly.
QVector<ProvisionOutcome> StationRun::unrecorded() const
{
    QVector<ProvisionOutcome> lost;
    for (const ProvisionOutcome &o : m_unjournalled)
        if (!m_storedDirectly.contains(o.key))
            lost << o;
    return lost;
}

QVector<ProvisionJournal::Entry> StationRun::finish(int ms)
{
    // A last try to keep what the journal refused for the next run.
    if (!m_unjournalled.isEmpty())
        retryJournal();
    m_journalRetry.stop();
    const QVector<ProvisionJournal::Entry> left = m_records.finish(ms);
    // Any outcome the store still lacks clears allPassed.
    if (!left.isEmpty())
        m_allPassed = false;
    return left;
}

void StationRun::connectNotify(const QMetaMethod &signal)
{
    // UniqueConnection keeps a second listener on unitStep from forwarding each step twice.
    if (signal == QMetaMethod::fromSignal(&StationRun::unitStep))
        connect(&m_devices, &ProvisionStation::progress, this, &StationRun::unitStep, Qt::UniqueConnection);
}
