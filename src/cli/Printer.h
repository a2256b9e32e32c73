#pragma once

#include "session/LogFile.h"

#include <QString>
#include <QTextStream>

// Every line dtuctl prints, also appended to the --log file.
class Printer
{
public:
    LogFile log;

    void out(const QString &line)
    {
        m_out << line << Qt::endl;
        toLog(line);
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
