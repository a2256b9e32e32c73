#include "provision/ProvisionRecords.h"

#include "link/TrafficText.h"

#include <QFileInfo>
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
    if ((m_postgres && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLock), error))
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
    if (!version.next())
        return exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(SchemaVersion), error)
               && exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS units_unit_key ON units (unit_key)"), error);
    if (version.value(0).toInt() != 1)
        return true; // this version, or one the caller refuses
    // Version 1 had no unit keys: its units keep none (NULLs never clash).
    return exec(QStringLiteral("ALTER TABLE units ADD COLUMN unit_key TEXT"), error)
           && exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS units_unit_key ON units (unit_key)"), error)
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
    if (m_connection.execEach(QStringLiteral("INSERT INTO units (time, station, port, imei, version, serial, "
                                             "config_digest, result, step, reason, failed_rows, unit_key) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                             "ON CONFLICT (unit_key) DO NOTHING"),
                              rows, error, &refused))
        return true;
    // The units go in together: the one the store refused holds up the others.
    const QString unit = refused >= 0 ? QStringLiteral("（%1 IMEI %2）").arg(units[refused].outcome.port,
                                                                         units[refused].outcome.imei)
                                      : QString();
    *error = QStringLiteral("记录库写入失败%1：%2").arg(unit, *error);
    return false;
}

QHash<QString, QString> ProvisionRecords::serialOwners(QString *error)
{
    QHash<QString, QString> owners;
    QSqlQuery q(m_connection.database());
    // A unit that failed after its serial number went out may hold it.
    q.prepare(QStringLiteral("SELECT serial, imei FROM units WHERE serial <> '' ORDER BY id"));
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
