#include "provision/ProvisionReport.h"

#include "link/GbkText.h"
#include "link/TrafficText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace provisionreport {

namespace {

// A cell a spreadsheet shows as text: control characters escaped (the
// failed rows keep their line breaks, inside quotes).
QString csvField(const QStringList &lines)
{
    QStringList escaped;
    for (const QString &line : lines)
        escaped << traffictext::escapeControls(line);
    return traffictext::csvCell(escaped.join(QLatin1Char('\n')));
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
            QStringList fields;
            for (const QStringList &cell : {QStringList{o.port}, {o.imei}, {o.version}, {o.serial}, {o.resultText()},
                                            {o.step}, {o.reason}, o.failedRows, {o.configDigest},
                                            {QString::number(o.elapsedMs)}, {o.finishedAt.toString(Qt::ISODateWithMs)}})
                fields << csvField(cell);
            text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    return gbk::writeFileAtomically(path, bytes, error);
}

QString shiftPath(const QString &base, const QString &station, const QDateTime &start)
{
    const QFileInfo info(base);
    QString name = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    // Letters of any script stay ("一号线"); separators, blanks and what
    // some file system or shell takes for itself do not.
    QString safe;
    for (const QChar c : station)
        safe += c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
                    ? c
                    : QLatin1Char('_');
    if (!safe.isEmpty())
        name += QLatin1Char('-') + safe;
    name += QLatin1Char('-') + start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The folder as `base` writes it, relative or not.
    const QString folder = base.left(base.size() - info.fileName().size());
    QString path = folder + name + suffix;
    // A link whose file is gone counts as there: writing would replace it.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder + name + QLatin1Char('-') + QString::number(n) + suffix;
    return path;
}

} // namespace provisionreport
