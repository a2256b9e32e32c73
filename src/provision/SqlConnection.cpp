/*
 * Gives each object its own named Qt SQL connection, removed with it, and runs batches of rows in
 * one transaction; fileIdentity compares database files by identity rather than by path.
 */
#include "provision/SqlConnection.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

SqlConnection::SqlConnection(const QString &kind)
{
    static QAtomicInt count;
    // The counter is shared by every kind and thread, so names never repeat: "journal" then
    // "store" gives "journal-0", "store-1".
    m_name = QStringLiteral("%1-%2").arg(kind).arg(count.fetchAndAddRelaxed(1));
}

SqlConnection::~SqlConnection()
{
    {
        // Scoped so this handle is gone before removeDatabase, which Qt warns about while copies
        // remain in use.
        QSqlDatabase db = database();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool SqlConnection::execEach(const QString &sql, const QVector<QVariantList> &rows, QString *error, qsizetype *failedRow)
{
    if (failedRow)
        *failedRow = -1;
    QSqlDatabase db = database();
    if (!db.transaction()) {
        *error = describe(db.lastError());
        return false;
    }
    QSqlQuery q(db);
    bool done = q.prepare(sql);
    for (qsizetype i = 0; done && i < rows.size(); ++i) {
        for (const QVariant &v : rows[i])
            q.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral("")) : v);
        done = q.exec();
        // A failed exec also ends the loop, so later rows are never tried.
        if (!done && failedRow)
            *failedRow = i;
    }
    if (done && db.commit())
        return true;
    *error = describe(q.lastError().isValid() ? q.lastError() : db.lastError());
    db.rollback();
    return false;
}

QString SqlConnection::describe(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

QByteArray SqlConnection::fileIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Device and inode, as in "2049:131075".
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
#else
    return QFileInfo(path).isFile() ? QFileInfo(path).canonicalFilePath().toUtf8() : QByteArray();
#endif
}
