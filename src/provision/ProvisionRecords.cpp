#include "provision/ProvisionRecords.h"

#include "link/TrafficText.h"

#include <QFileInfo>
#include <algorithm>
#include <numeric>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QUrl>

namespace {

// The columns of a unit every version of the store has.
const char *const kColumns =
    "time, station, port, imei, version, serial, config_digest, result, step, reason, failed_rows";

} // namespace

ProvisionRecords::ProvisionRecords() : m_connection(QStringLiteral("provision-records")) {}

ProvisionRecords::~ProvisionRecords() = default;

bool ProvisionRecords::isUrl(const QString &fileOrUrl)
{
    return fileOrUrl.startsWith(QLatin1String("postgresql://")) || fileOrUrl.startsWith(QLatin1String("postgres://"));
}

bool ProvisionRecords::exec(const QString &sql, QString *error)
{
    QSqlQuery q(m_connection.database());
    if (q.exec(sql))
        return true;
    *error = SqlConnection::describe(q.lastError());
    return false;
}

QString ProvisionRecords::shownName(const QString &fileOrUrl)
{
    return isUrl(fileOrUrl) ? QUrl(fileOrUrl).toDisplayString(QUrl::RemovePassword) : fileOrUrl;
}

QString ProvisionRecords::storeKey(const QString &fileOrUrl)
{
    if (!isUrl(fileOrUrl))
        return QFileInfo(fileOrUrl).absoluteFilePath();
    QUrl url(fileOrUrl);
    url.setScheme(QStringLiteral("postgresql"));
    url.setPassword(QString());
    url.setPort(url.port(5432));
    return url.toString();
}

bool ProvisionRecords::open(const QString &fileOrUrl, QString *error, Access access)
{
    m_postgres = isUrl(fileOrUrl);
    const QString driver = m_postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = QStringLiteral("记录库：缺少 Qt 的 %1 驱动").arg(driver);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection.name());
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("记录库 %1 无法使用：%2").arg(shownName(fileOrUrl), why);
        return false;
    };
    if (m_postgres) {
        const QUrl url(fileOrUrl);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        // A server that vanishes with the connection open (a cut cable)
        // is noticed within seconds, not when TCP gives up.
        db.setConnectOptions(QStringLiteral(
            "connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=2;keepalives_count=3"));
    } else {
        db.setDatabaseName(fileOrUrl);
        if (access == Access::ReadOnly) {
            // A mistyped name must not leave an empty store behind.
            if (const QFileInfo file(fileOrUrl); !file.isFile())
                return fail(file.exists() ? QStringLiteral("不是文件") : QStringLiteral("文件不存在"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        } else {
            if (access == Access::WriteExisting && !QFileInfo(fileOrUrl).isFile())
                return fail(QStringLiteral("文件不存在（已被删除或移走）"));
            // A store another program holds for a moment is waited for a
            // little; a longer hold is ridden out by the station's journal.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyWaitMs));
        }
    }
    if (!db.open())
        return fail(SqlConnection::describe(db.lastError()));
    QString why;
    // Stations starting together take the store's lock in turn to make or
    // check it: while opening, a turn is waited for longer.
    if (!m_postgres && access != Access::ReadOnly
        && !exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(OpeningWaitMs), &why))
        return fail(why);
    const auto openingEnds = qScopeGuard([this] {
        QString ignored;
        if (!m_postgres)
            exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyWaitMs), &ignored);
    });
    // The server's notices ("already exists, skipping") are not the
    // station's business; its warnings and errors are.
    if (m_postgres && !exec(QStringLiteral("SET client_min_messages = warning"), &why))
        return fail(why);
    if (access != Access::ReadOnly && !makeSchema(&why))
        return fail(why);
    // The columns this program reads and writes: a table of another
    // program's named "units" is not taken for ours. Listing reads what
    // every version has.
    const bool listing = access == Access::ReadOnly;
    m_empty = false;
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT %1%2 FROM units WHERE 1 = 0").arg(kColumns, listing ? "" : ", unit_key"))) {
        // What is wrong with the store, not only that its table did not answer.
        const QSqlError e = probe.lastError();
        const QString code = e.nativeErrorCode();
        if (!m_postgres && (code == QLatin1String("5") || code == QLatin1String("6")))
            return fail(QStringLiteral("被其他程序锁定（%1）").arg(SqlConnection::describe(e)));
        if (!m_postgres && code == QLatin1String("26"))
            return fail(QStringLiteral("不是数据库文件"));
        // Anything but a missing table (a damaged file, one that cannot be
        // read back) is no empty store.
        if (code != QLatin1String(m_postgres ? "42P01" : "1"))
            return fail(QStringLiteral("无法读取（%1）").arg(SqlConnection::describe(e)));
        const QStringList tables = db.tables();
        // An empty database (an empty file) holds no records yet.
        if (listing && tables.isEmpty()) {
            m_empty = true;
            return true;
        }
        if (!tables.contains(QStringLiteral("units"), Qt::CaseInsensitive))
            return fail(QStringLiteral("没有表 units，不是本程序的记录库"));
        return fail(QStringLiteral("表 units 不是本程序的记录表（%1）").arg(SqlConnection::describe(e)));
    }
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("SELECT version FROM schema_version")) || !version.next())
        return fail(QStringLiteral("没有记录格式版本"));
    const int stored = version.value(0).toInt();
    // Done with reading: a statement left open holds the file's read lock,
    // and a station holding it while it asks to write can deadlock with
    // another that writes (SQLite then fails at once, without waiting).
    version.finish();
    probe.finish();
    if (listing ? stored < 1 || stored > SchemaVersion : stored != SchemaVersion)
        return fail(QStringLiteral("记录格式版本为 %1，本程序使用版本 %2").arg(stored).arg(SchemaVersion));
    m_path = fileOrUrl;
    m_file = m_postgres ? QByteArray() : SqlConnection::fileIdentity(fileOrUrl);
    if (access == Access::ReadOnly)
        return true;
    // A store that takes no write must stop the run now, not after the
    // first device: write, then take it back.
    if (!db.transaction())
        return fail(SqlConnection::describe(db.lastError()));
    if (!exec(QStringLiteral("UPDATE schema_version SET version = version"), &why)) {
        db.rollback();
        return fail(why);
    }
    if (!db.rollback())
        return fail(SqlConnection::describe(db.lastError()));
    return true;
}

bool ProvisionRecords::makeSchema(QString *error)
{
    // Stations starting together on a new store make it once: the whole
    // making is one transaction, under a lock every station takes first
    // (PostgreSQL: an advisory lock; SQLite: the file's write lock).
    if (!exec(m_postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    QString ignored;
    // A station that holds the lock and hangs does not hold the others
    // for ever: they give up after a while, saying why.
    if ((m_postgres && (!exec(QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(OpeningWaitMs), error)
                        || !exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLock), error)))
        || !makeSchemaUnderLock(error)) {
        exec(QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    return exec(QStringLiteral("COMMIT"), error);
}

bool ProvisionRecords::makeSchemaUnderLock(QString *error)
{
    const QString id = m_postgres ? QStringLiteral("id SERIAL PRIMARY KEY") : QStringLiteral("id INTEGER PRIMARY KEY");
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS units (%1, time TEXT NOT NULL, station TEXT NOT NULL, "
                             "port TEXT NOT NULL, imei TEXT NOT NULL, version TEXT NOT NULL, serial TEXT NOT NULL, "
                             "config_digest TEXT NOT NULL, result TEXT NOT NULL, step TEXT NOT NULL, "
                             "reason TEXT NOT NULL, failed_rows TEXT NOT NULL, unit_key TEXT)")
                  .arg(id),
              error))
        return false;
    // Nothing is added to a store whose "units" are another program's.
    if (!exec(QStringLiteral("SELECT %1 FROM units WHERE 1 = 0").arg(kColumns), error)) {
        *error = QStringLiteral("表 units 不是本程序的记录表（%1）").arg(*error);
        return false;
    }
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"), error))
        return false;
    QSqlQuery version(m_connection.database());
    if (!version.exec(QStringLiteral("SELECT version FROM schema_version"))) {
        *error = SqlConnection::describe(version.lastError());
        return false;
    }
    const bool made = !version.next();
    const int stored = made ? SchemaVersion : version.value(0).toInt();
    version.finish();
    if (made && !exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(SchemaVersion), error))
        return false;
    if (stored > SchemaVersion || stored < 1)
        return true; // one the caller refuses
    // Version 1 had no unit keys: its units keep none (NULLs never clash).
    if (stored == 1 && !exec(QStringLiteral("ALTER TABLE units ADD COLUMN unit_key TEXT"), error))
        return false;
    if (!exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS units_unit_key ON units (unit_key)"), error)
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS claims (serial TEXT PRIMARY KEY, imei TEXT NOT NULL, "
                                "station TEXT NOT NULL, port TEXT NOT NULL, time TEXT NOT NULL, unit_key TEXT)"),
                 error)
        || !exec(QStringLiteral("CREATE INDEX IF NOT EXISTS claims_imei ON claims (imei)"), error))
        return false;
    if (stored == SchemaVersion && !made)
        return true;
    // The serial numbers units were given before claims were kept: each
    // claimed by the unit that got it first.
    return exec(QStringLiteral("INSERT INTO claims (serial, imei, station, port, time, unit_key) "
                               "SELECT serial, imei, station, port, time, unit_key FROM units WHERE serial <> '' "
                               "ORDER BY id ON CONFLICT (serial) DO NOTHING"),
                error)
           && exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(SchemaVersion), error);
}

bool ProvisionRecords::add(const QVector<ProvisionJournal::Entry> &units, QString *error)
{
    if (!m_postgres && SqlConnection::fileIdentity(m_path) != m_file) {
        *error = QStringLiteral("记录库文件 %1 已被删除或替换").arg(m_path);
        return false;
    }
    QVector<QVariantList> rows;
    for (const ProvisionJournal::Entry &unit : units) {
        const ProvisionOutcome &o = unit.outcome;
        rows.append({o.finishedAt.toString(Qt::ISODateWithMs), unit.station, o.port, o.imei, o.version, o.serial,
                     o.configDigest, o.resultText(), o.step, o.reason, o.failedRows.join(QLatin1Char('\n')),
                     unit.key});
    }
    qsizetype refused = -1;
    // A unit under way is stored as such, and its end replaces that; an
    // ended unit is never replaced (a delivery of it again stores nothing).
    if (m_connection.execEach(QStringLiteral("INSERT INTO units (time, station, port, imei, version, serial, "
                                             "config_digest, result, step, reason, failed_rows, unit_key) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                             "ON CONFLICT (unit_key) DO UPDATE SET time = excluded.time, "
                                             "port = excluded.port, imei = excluded.imei, version = excluded.version, "
                                             "serial = excluded.serial, config_digest = excluded.config_digest, "
                                             "result = excluded.result, step = excluded.step, "
                                             "reason = excluded.reason, failed_rows = excluded.failed_rows "
                                             "WHERE units.result = '%1' AND excluded.result <> '%1'")
                                  .arg(ProvisionOutcome::underWayText()),
                              rows, error, &refused)) {
        // Claims the store lost (emptied, restored from an older copy)
        // come back with the units that hold them.
        // Only an ended unit's serial number is one it was granted and
        // read back: a unit under way (or interrupted) names the one asked.
        QVector<QVariantList> claims;
        for (const QVariantList &row : std::as_const(rows))
            if (!row[5].toString().isEmpty() && row[7] != ProvisionOutcome::underWayText()
                && row[7] != ProvisionOutcome::interruptedText())
                claims.append({row[5], row[3], row[1], row[2], row[0], row[11]});
        // In the order claims take them (see claim()).
        std::sort(claims.begin(), claims.end(),
                  [](const QVariantList &a, const QVariantList &b) { return a[0].toString() < b[0].toString(); });
        if (claims.isEmpty()
            || m_connection.execEach(QStringLiteral("INSERT INTO claims (serial, imei, station, port, time, unit_key) "
                                                    "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (serial) DO NOTHING"),
                                     claims, error))
            return true;
        *error = QStringLiteral("记录库写入失败：") + *error;
        return false;
    }
    // The units go in together: the one the store refused holds up the others.
    const QString unit = refused >= 0 ? QStringLiteral("（%1 IMEI %2）").arg(units[refused].outcome.port,
                                                                         units[refused].outcome.imei)
                                      : QString();
    *error = QStringLiteral("记录库写入失败%1：%2").arg(unit, *error);
    return false;
}

bool ProvisionRecords::claim(const QVector<UnitClaim> &claims, const QString &station, QVector<ClaimAnswer> *answers,
                             QString *error)
{
    answers->clear();
    if (!m_postgres && SqlConnection::fileIdentity(m_path) != m_file) {
        *error = QStringLiteral("记录库文件 %1 已被删除或替换").arg(m_path);
        return false;
    }
    // Every station takes its serial numbers in one order: two taking the
    // same ones in another order would each wait for the other (PostgreSQL
    // then ends one of them). Should the server still end one, it is tried
    // again.
    QVector<qsizetype> order(claims.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&claims](qsizetype a, qsizetype b) { return claims[a].unit.serial < claims[b].unit.serial; });
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        QString code;
        if (claimInOrder(claims, order, station, answers, error, &code))
            return true;
        // 40P01: deadlock detected; 40001: could not serialize.
        if (attempt == Attempts || (code != QLatin1String("40P01") && code != QLatin1String("40001")))
            return false;
    }
}

bool ProvisionRecords::claimInOrder(const QVector<UnitClaim> &claims, const QVector<qsizetype> &order,
                                    const QString &station, QVector<ClaimAnswer> *answers, QString *error,
                                    QString *errorCode)
{
    answers->fill(ClaimAnswer{}, claims.size());
    QSqlDatabase db = m_connection.database();
    // SQLite: the write lock from the start, so that two stations never
    // both read a serial number as free.
    if (!exec(m_postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // A station that went silent inside its own claim holds the numbers it
    // inserted: the others give up on them after a while, not for hours.
    if (m_postgres && !exec(QStringLiteral("SET LOCAL lock_timeout = '3s'"), error)) {
        QString ignored;
        exec(QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    QSqlQuery held(db), take(db), owner(db);
    held.prepare(QStringLiteral("SELECT serial FROM claims WHERE imei = ? ORDER BY time, serial LIMIT 1"));
    // The unique serial number decides: of two stations inserting one, the
    // second waits for the first to commit and then inserts nothing.
    take.prepare(QStringLiteral("INSERT INTO claims (serial, imei, station, port, time, unit_key) "
                                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (serial) DO NOTHING"));
    owner.prepare(QStringLiteral("SELECT imei FROM claims WHERE serial = ?"));
    auto failed = [&](const QSqlError &e) {
        *error = SqlConnection::describe(e);
        *errorCode = e.nativeErrorCode();
        QString ignored;
        exec(QStringLiteral("ROLLBACK"), &ignored);
        answers->clear();
        return false;
    };
    for (const qsizetype i : order) {
        const ProvisionOutcome &u = claims[i].unit;
        held.addBindValue(u.imei);
        if (!held.exec())
            return failed(held.lastError());
        const QString holds = held.next() ? held.value(0).toString() : QString();
        held.finish();
        if (!holds.isEmpty() && holds != u.serial) {
            (*answers)[i] = claims[i].mayKeepHeld
                                ? ClaimAnswer{true, holds, {}, {}}
                                : ClaimAnswer{false, {},
                                              QStringLiteral("IMEI %1 已持有序列号 %2（记录库），序列号表给的是 %3")
                                                  .arg(u.imei, holds, u.serial),
                                              QStringLiteral("序列号")};
            continue;
        }
        // A text not given is stored empty, never NULL.
        for (const QString &v : {u.serial, u.imei, station, u.port, u.finishedAt.toString(Qt::ISODateWithMs), u.key})
            take.addBindValue(v.isNull() ? QStringLiteral("") : v);
        if (!take.exec())
            return failed(take.lastError());
        owner.addBindValue(u.serial);
        if (!owner.exec())
            return failed(owner.lastError());
        const QString got = owner.next() ? owner.value(0).toString() : QString();
        owner.finish();
        (*answers)[i] = got == u.imei ? ClaimAnswer{true, u.serial, {}, {}}
                                      : ClaimAnswer{false, {},
                                                    QStringLiteral("序列号 %1 已分配给 IMEI %2").arg(u.serial, got),
                                                    QStringLiteral("序列号")};
    }
    QSqlQuery commit(db);
    if (commit.exec(QStringLiteral("COMMIT")))
        return true;
    return failed(commit.lastError());
}

bool ProvisionRecords::waitForLocks(int ms, QString *error)
{
    return m_postgres || exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms), error);
}

QSet<QString> ProvisionRecords::heldKeys(const QStringList &keys, QString *error)
{
    QSet<QString> held;
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; from < keys.size(); from += chunk) {
        const QStringList some = keys.mid(from, chunk);
        QStringList marks(some.size(), QStringLiteral("?"));
        QSqlQuery q(m_connection.database());
        q.prepare(QStringLiteral("SELECT unit_key FROM units WHERE unit_key IN (%1)").arg(marks.join(QLatin1Char(','))));
        for (const QString &key : some)
            q.addBindValue(key);
        if (!q.exec()) {
            *error = QStringLiteral("记录库读取失败：") + SqlConnection::describe(q.lastError());
            return {};
        }
        while (q.next())
            held.insert(q.value(0).toString());
    }
    return held;
}

QHash<QString, QString> ProvisionRecords::serialOwners(QString *error)
{
    QHash<QString, QString> owners;
    QSqlQuery q(m_connection.database());
    // A unit that failed after its serial number went out may hold it.
    q.prepare(QStringLiteral("SELECT serial, imei FROM units WHERE serial <> '' AND serial NOT IN "
                             "(SELECT serial FROM claims) UNION ALL SELECT serial, imei FROM claims"));
    if (!q.exec()) {
        *error = QStringLiteral("记录库读取失败：") + SqlConnection::describe(q.lastError());
        return owners;
    }
    while (q.next())
        owners.insert(q.value(0).toString(), q.value(1).toString());
    return owners;
}

QStringList ProvisionRecords::list(const Filter &filter, QString *error)
{
    if (m_empty)
        return {};
    QSqlQuery q(m_connection.database());
    QString sql = QStringLiteral("SELECT time, station, port, imei, version, serial, result, step, reason, "
                                 "config_digest FROM units WHERE 1 = 1");
    if (!filter.imei.isEmpty())
        sql += QStringLiteral(" AND imei = ?");
    if (filter.since.isValid())
        sql += QStringLiteral(" AND time >= ?");
    q.prepare(sql + QStringLiteral(" ORDER BY time, id"));
    if (!filter.imei.isEmpty())
        q.addBindValue(filter.imei);
    if (filter.since.isValid())
        q.addBindValue(filter.since.toString(Qt::ISODateWithMs));
    QStringList lines;
    if (!q.exec()) {
        *error = QStringLiteral("记录库读取失败：") + SqlConnection::describe(q.lastError());
        return lines;
    }
    while (q.next()) {
        QStringList fields;
        // One field a column: a tab or a line end in a value is shown, not
        // taken for the next column or line.
        for (int i = 0; i < 10; ++i)
            fields << traffictext::escapeControls(q.value(i).toString());
        if (fields[7].isEmpty()) // passed: no step, no reason
            fields.remove(7, 2);
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}
