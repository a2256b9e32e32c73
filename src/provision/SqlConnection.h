#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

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
    // Which file `path` names now (its device and inode); empty when none.
    // A database file deleted or replaced under an open connection takes
    // its writes somewhere nobody will read them: compare before writing.
    static QByteArray fileIdentity(const QString &path);
    // Runs `sql` once for each of `rows` (the values of its placeholders,
    // in order; a null text is stored as an empty one), all in one
    // transaction: every row or none, and one sync to the disk however many
    // rows. False with the reason, and in `failedRow` (when given) the
    // index of the row refused (-1: the transaction itself failed).
    bool execEach(const QString &sql, const QVector<QVariantList> &rows, QString *error, qsizetype *failedRow = nullptr);

private:
    QString m_name;
};
