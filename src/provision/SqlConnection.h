#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// A connection of Qt's SQL module that belongs to one object (and so to
// one thread): a name of its own, closed and removed with the object.
class SqlConnection
{
public:
    explicit SqlConnection(const QString &kind);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    const QString &name() const { return m_name; }
    // The connection, once added under name(); invalid before.
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    // A driver's error as the program shows it.
    static QString describe(const QSqlError &error);

private:
    QString m_name;
};
