#include "provision/ProvisionJournal.h"

#include "provision/ProvisionRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <mutex>

ProvisionJournal::ProvisionJournal() : m_connection(QStringLiteral("provision-journal")) {}

ProvisionJournal::~ProvisionJournal() = default;

QString ProvisionJournal::defaultPath()
{
    // One journal for dtuctl and the station window alike: what one could
    // not deliver, the other delivers on its next run.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("dtuctl/provision-journal.sqlite"));
}

bool ProvisionJournal::open(const QString &path, const QString &store, QString *error, const QString &run)
{
    m_run = run;
    // One name for the store however it was given (a relative file, a URL
    // with or without its port); a URL's password is not kept on the disk.
    m_store = ProvisionRecords::storeKey(store);
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("本机记录日志 %1 无法使用：%2").arg(path, why);
        return false;
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("缺少 Qt 的 QSQLITE 驱动"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection.name());
    db.setDatabaseName(path);
    // The device threads' outcomes and the delivery share it: a writer
    // waits for the other rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(SqlConnection::describe(db.lastError()));
    m_path = path;
    QSqlQuery q(db);
    // An outcome counts as kept once it is on the disk, not in a cache.
    for (const char *sql : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                            "CREATE TABLE IF NOT EXISTS outcomes (unit_key TEXT PRIMARY KEY, store TEXT NOT NULL, "
                            "delivered INTEGER NOT NULL, time TEXT NOT NULL, station TEXT NOT NULL, port TEXT NOT NULL, "
                            "imei TEXT NOT NULL, version TEXT NOT NULL, serial TEXT NOT NULL, "
                            "config_digest TEXT NOT NULL, result TEXT NOT NULL, step TEXT NOT NULL, "
                            "reason TEXT NOT NULL, failed_rows TEXT NOT NULL, elapsed_ms INTEGER NOT NULL)"})
        if (!q.exec(QString::fromLatin1(sql)))
            return fail(SqlConnection::describe(q.lastError()));
    // Units under way (since this program journals them before the first
    // write) carry their run, and each change to an entry counts, so that
    // a delivery of an older state never marks a newer one delivered. A
    // journal of an earlier version gets the columns.
    for (const char *column : {"run TEXT NOT NULL DEFAULT ''", "revision INTEGER NOT NULL DEFAULT 0"}) {
        const QString name = QString::fromLatin1(column).section(QLatin1Char(' '), 0, 0);
        if (q.exec(QStringLiteral("SELECT %1 FROM outcomes WHERE 0").arg(name)))
            continue;
        if (!q.exec(QStringLiteral("ALTER TABLE outcomes ADD COLUMN %1").arg(QLatin1String(column))))
            return fail(SqlConnection::describe(q.lastError()));
    }
    q.finish();
    m_file = SqlConnection::fileIdentity(path); // made by now
    return true;
}

QString ProvisionJournal::runLockPath(const QString &journal, const QString &run)
{
    return journal + QStringLiteral(".run-") + run + QStringLiteral(".lock");
}

namespace {

// The journal's two connections in this process, the station's adding
// outcomes and the delivery's marking them delivered, take turns here.
// Left to SQLite, the one that finds the file locked sleeps in its busy
// handler's steps of up to 25 ms: at the end of a run of 64 units the
// last delivery waited some 20 ms behind the burst of outcomes.
std::mutex &journalWrites()
{
    static std::mutex writes;
    return writes;
}

} // namespace

bool ProvisionJournal::isInPlace() const
{
    return !m_file.isEmpty() && SqlConnection::fileIdentity(m_path) == m_file;
}

QStringList ProvisionJournal::append(const QVector<ProvisionOutcome> &outcomes, const QString &station, QString *error)
{
    if (!isInPlace()) {
        *error = QStringLiteral("本机记录日志写入失败：%1 已被删除或替换").arg(m_path);
        return {};
    }
    QStringList keys;
    QVector<QVariantList> starts, ends;
    for (const ProvisionOutcome &o : outcomes) {
        keys << (o.key.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : o.key);
        (o.underWay ? starts : ends)
            .append({keys.last(), m_store, o.finishedAt.toString(Qt::ISODateWithMs), station, o.port, o.imei,
                     o.version, o.serial, o.configDigest, o.resultText(), o.step, o.reason,
                     o.failedRows.join(QLatin1Char('\n')), o.elapsedMs, m_run});
    }
    const QString insert = QStringLiteral("INSERT INTO outcomes (unit_key, store, delivered, time, station, port, imei, "
                                          "version, serial, config_digest, result, step, reason, failed_rows, "
                                          "elapsed_ms, run) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ");
    std::lock_guard<std::mutex> turn(journalWrites());
    // A unit's end replaces its state under way (to be delivered again);
    // a start that comes late never replaces its end.
    if ((starts.isEmpty() || m_connection.execEach(insert + QStringLiteral("ON CONFLICT (unit_key) DO NOTHING"), starts, error))
        && (ends.isEmpty()
            || m_connection.execEach(insert + QStringLiteral(
                                         "ON CONFLICT (unit_key) DO UPDATE SET delivered = 0, "
                                         "revision = outcomes.revision + 1, time = excluded.time, port = excluded.port, "
                                         "imei = excluded.imei, version = excluded.version, serial = excluded.serial, "
                                         "config_digest = excluded.config_digest, result = excluded.result, "
                                         "step = excluded.step, reason = excluded.reason, "
                                         "failed_rows = excluded.failed_rows, elapsed_ms = excluded.elapsed_ms"),
                                     ends, error)))
        return keys;
    *error = QStringLiteral("本机记录日志写入失败：") + *error;
    return {};
}

QVector<ProvisionJournal::Entry> ProvisionJournal::undelivered(QString *error) const
{
    // A run that stopped before its journal was opened left nothing in it.
    if (!m_connection.database().isOpen())
        return {};
    return entries(QStringLiteral("delivered = 0"), {}, error);
}

QVector<ProvisionJournal::Entry> ProvisionJournal::entries(const QString &where, const QVariantList &values,
                                                           QString *error) const
{
    QVector<Entry> entries;
    QSqlQuery q(m_connection.database());
    q.prepare(QStringLiteral("SELECT unit_key, station, time, port, imei, version, serial, config_digest, result, "
                             "step, reason, failed_rows, elapsed_ms, revision FROM outcomes "
                             "WHERE store = ? AND %1 ORDER BY rowid")
                  .arg(where));
    q.addBindValue(m_store);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = QStringLiteral("本机记录日志读取失败：") + SqlConnection::describe(q.lastError());
        return entries;
    }
    while (q.next()) {
        Entry e;
        e.key = q.value(0).toString();
        e.station = q.value(1).toString();
        ProvisionOutcome &o = e.outcome;
        o.finishedAt = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
        o.port = q.value(3).toString();
        o.imei = q.value(4).toString();
        o.version = q.value(5).toString();
        o.serial = q.value(6).toString();
        o.configDigest = q.value(7).toString();
        o.setResultText(q.value(8).toString());
        o.key = e.key;
        o.step = q.value(9).toString();
        o.reason = q.value(10).toString();
        const QString rows = q.value(11).toString();
        o.failedRows = rows.isEmpty() ? QStringList() : rows.split(QLatin1Char('\n'));
        o.elapsedMs = q.value(12).toLongLong();
        e.revision = q.value(13).toInt();
        entries << e;
    }
    return entries;
}

bool ProvisionJournal::markDelivered(const QVector<Entry> &entries, QString *error)
{
    QVector<QVariantList> rows;
    for (const Entry &e : entries)
        rows.append({e.key, e.revision});
    std::lock_guard<std::mutex> turn(journalWrites());
    if (m_connection.execEach(QStringLiteral("UPDATE outcomes SET delivered = 1 WHERE unit_key = ? AND revision = ?"),
                              rows, error))
        return true;
    *error = QStringLiteral("本机记录日志写入失败：") + *error;
    return false;
}

bool ProvisionJournal::markUndelivered(const QStringList &keys, QString *error)
{
    QVector<QVariantList> rows;
    for (const QString &key : keys)
        rows.append({key});
    std::lock_guard<std::mutex> turn(journalWrites());
    if (m_connection.execEach(QStringLiteral("UPDATE outcomes SET delivered = 0, revision = revision + 1 "
                                             "WHERE unit_key = ?"),
                              rows, error))
        return true;
    *error = QStringLiteral("本机记录日志写入失败：") + *error;
    return false;
}

QStringList ProvisionJournal::deliveredKeys(QString *error) const
{
    QStringList keys;
    QSqlQuery q(m_connection.database());
    q.prepare(QStringLiteral("SELECT unit_key FROM outcomes WHERE store = ? AND delivered = 1"));
    q.addBindValue(m_store);
    if (!q.exec()) {
        *error = QStringLiteral("本机记录日志读取失败：") + SqlConnection::describe(q.lastError());
        return keys;
    }
    while (q.next())
        keys << q.value(0).toString();
    return keys;
}

QVector<ProvisionJournal::Entry> ProvisionJournal::interruptLeftovers(QString *error)
{
    QSqlQuery q(m_connection.database());
    q.prepare(QStringLiteral("SELECT DISTINCT run FROM outcomes WHERE store = ? AND result = ? AND run <> ?"));
    q.addBindValue(m_store);
    q.addBindValue(ProvisionOutcome::underWayText());
    q.addBindValue(m_run);
    if (!q.exec()) {
        *error = QStringLiteral("本机记录日志读取失败：") + SqlConnection::describe(q.lastError());
        return {};
    }
    // A run that goes on holds its lock; one that ended (however) does not.
    QStringList ended;
    while (q.next()) {
        QLockFile lock(runLockPath(m_path, q.value(0).toString()));
        if (lock.tryLock(0))
            ended << q.value(0).toString();
    }
    q.finish();
    QVector<Entry> left;
    for (const QString &run : std::as_const(ended))
        left += entries(QStringLiteral("result = ? AND run = ?"), {ProvisionOutcome::underWayText(), run}, error);
    if (!error->isEmpty() || left.isEmpty())
        return {};
    const QString reason = QStringLiteral("运行在配置中途结束（程序退出或崩溃）：设备可能已写入部分参数");
    QVector<QVariantList> rows;
    for (Entry &e : left) {
        e.outcome.underWay = false;
        e.outcome.interrupted = true;
        e.outcome.reason = reason;
        rows.append({e.outcome.resultText(), reason, e.key});
    }
    std::lock_guard<std::mutex> turn(journalWrites());
    if (!m_connection.execEach(QStringLiteral("UPDATE outcomes SET result = ?, reason = ?, delivered = 0, "
                                              "revision = revision + 1 WHERE unit_key = ?"),
                               rows, error)) {
        *error = QStringLiteral("本机记录日志写入失败：") + *error;
        return {};
    }
    return left;
}
