#include "provision/ProvisionReport.h"

#include "link/GbkText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace provisionreport {

namespace {

QString csvField(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

} // namespace

bool write(const QString &path, const QVector<ProvisionOutcome> &outcomes, QString *error)
{
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        QJsonArray devices;
        for (const ProvisionOutcome &o : outcomes)
            devices.append(QJsonObject{{"port", o.port},
                                       {"imei", o.imei},
                                       {"version", o.version},
                                       {"serial", o.serial},
                                       {"result", o.resultText()},
                                       {"passed", o.passed},
                                       {"step", o.step},
                                       {"reason", o.reason},
                                       {"failedRows", QJsonArray::fromStringList(o.failedRows)},
                                       {"configDigest", o.configDigest},
                                       {"elapsedMs", o.elapsedMs},
                                       {"time", o.finishedAt.toString(Qt::ISODateWithMs)}});
        bytes = QJsonDocument(QJsonObject{{"devices", devices}}).toJson();
    } else {
        QString text = QStringLiteral("port,imei,version,serial,result,step,reason,failed_rows,config_digest,"
                                      "elapsed_ms,time\r\n");
        for (const ProvisionOutcome &o : outcomes) {
            QStringList fields{o.port,   o.imei,   o.version, o.serial, o.resultText(), o.step,
                               o.reason, o.failedRows.join(QLatin1Char('\n')), o.configDigest,
                               QString::number(o.elapsedMs), o.finishedAt.toString(Qt::ISODateWithMs)};
            for (QString &f : fields)
                f = csvField(f);
            text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    return gbk::writeFileAtomically(path, bytes, error);
}

} // namespace provisionreport
