#include "provision/ProvisionRecords.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

QString describe(const QSqlError &e)
{
    return e.text().trimmed().isEmpty() ? QStringLiteral("未知错误") : e.text().trimmed();
}

} // namespace

ProvisionRecords::ProvisionRecords()
{
    static QAtomicInt count;
    m_connection = QStringLiteral("provision-records-%1").arg(count.fetchAndAddRelaxed(1));
}

ProvisionRecords::~ProvisionRecords()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool ProvisionRecords::isUrl(const QString &fileOrUrl)
{
    return fileOrUrl.startsWith(QLatin1String("postgresql://")) || fileOrUrl.startsWith(QLatin1String("postgres://"));
}

bool ProvisionRecords::exec(const QString &sql, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(sql))
        return true;
    *error = describe(q.lastError());
    return false;
}

bool ProvisionRecords::open(const QString &fileOrUrl, QString *error)
{
    m_postgres = isUrl(fileOrUrl);
    const QString driver = m_postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = QStringLiteral("记录库：缺少 Qt 的 %1 驱动").arg(driver);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    QString shown = fileOrUrl;
    if (m_postgres) {
        const QUrl url(fileOrUrl);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        shown = url.toDisplayString(QUrl::RemovePassword);
    } else {
        db.setDatabaseName(fileOrUrl);
    }
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("记录库 %1 无法使用：%2").arg(shown, why);
        return false;
    };
    if (!db.open())
        return fail(describe(db.lastError()));
    const QString id = m_postgres ? QStringLiteral("id SERIAL PRIMARY KEY") : QStringLiteral("id INTEGER PRIMARY KEY");
    QString why;
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"), &why)
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS units (%1, time TEXT NOT NULL, station TEXT NOT NULL, "
                                "port TEXT NOT NULL, imei TEXT NOT NULL, version TEXT NOT NULL, serial TEXT NOT NULL, "
                                "config_digest TEXT NOT NULL, result TEXT NOT NULL, step TEXT NOT NULL, "
                                "reason TEXT NOT NULL, failed_rows TEXT NOT NULL)")
                     .arg(id),
                 &why))
        return fail(why);
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("SELECT version FROM schema_version")))
        return fail(describe(version.lastError()));
    if (!version.next()) {
        if (!exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(SchemaVersion), &why))
            return fail(why);
    } else if (version.value(0).toInt() != SchemaVersion) {
        return fail(QStringLiteral("记录格式版本为 %1，本程序使用版本 %2").arg(version.value(0).toInt()).arg(SchemaVersion));
    }
    // A store that takes no write must stop the run now, not after the
    // first device: write, then take it back.
    if (!db.transaction())
        return fail(describe(db.lastError()));
    if (!exec(QStringLiteral("UPDATE schema_version SET version = version"), &why)) {
        db.rollback();
        return fail(why);
    }
    if (!db.rollback())
        return fail(describe(db.lastError()));
    return true;
}

bool ProvisionRecords::add(const ProvisionOutcome &o, const QString &station, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO units (time, station, port, imei, version, serial, config_digest, result, "
                             "step, reason, failed_rows) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QString &v : {o.finishedAt.toString(Qt::ISODateWithMs), station, o.port, o.imei, o.version, o.serial,
                             o.configDigest, o.resultText(), o.step, o.reason, o.failedRows.join(QLatin1Char('\n'))})
        q.addBindValue(v.isNull() ? QStringLiteral("") : v); // a null string would be NULL
    if (q.exec())
        return true;
    *error = QStringLiteral("记录库写入失败：") + describe(q.lastError());
    return false;
}

QStringList ProvisionRecords::list(const Filter &filter, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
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
        *error = QStringLiteral("记录库读取失败：") + describe(q.lastError());
        return lines;
    }
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < 10; ++i)
            fields << q.value(i).toString();
        if (fields[7].isEmpty()) // passed: no step, no reason
            fields.remove(7, 2);
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}
