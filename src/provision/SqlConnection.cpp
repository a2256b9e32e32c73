#include "provision/SqlConnection.h"

#include <QAtomicInt>
#include <QSqlError>

SqlConnection::SqlConnection(const QString &kind)
{
    static QAtomicInt count;
    m_name = QStringLiteral("%1-%2").arg(kind).arg(count.fetchAndAddRelaxed(1));
}

SqlConnection::~SqlConnection()
{
    {
        QSqlDatabase db = database();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QString SqlConnection::describe(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}
