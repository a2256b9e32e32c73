#pragma once

#include "link/TrafficText.h"
#include "session/LogFile.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// Every line dtuctl prints, also appended to the --log file.
class Printer
{
public:
    LogFile log;

    // A line of the program's own: tabs may separate its fields; other
    // control characters never reach the output raw.
    void out(const QString &line)
    {
        const QString shown = traffictext::escapeControls(line, true);
        m_out << shown << Qt::endl;
        toLog(shown);
    }
    // A line that carries a device's text: no raw tab either, so scripts
    // that split output at tabs and lines are never misled.
    void text(const QString &line) { out(traffictext::escapeControls(line)); }
    // Fields separated by tabs, each escaped whole.
    void fields(const QStringList &values)
    {
        QStringList shown;
        for (const QString &v : values)
            shown << traffictext::escapeControls(v);
        out(shown.join(QLatin1Char('\t')));
    }
    void err(const QString &line)
    {
        m_err << "dtuctl：" << line << Qt::endl;
        toLog(QStringLiteral("dtuctl：") + line);
    }

private:
    // A log that cannot be written any more (a full disk) is said once;
    // the command goes on.
    void toLog(const QString &line)
    {
        QString error;
        if (log.isOpen() && !log.append(line, &error))
            m_err << "dtuctl：日志文件写入失败：" << error << Qt::endl;
    }

    QTextStream m_out{stdout};
    QTextStream m_err{stderr};
};
