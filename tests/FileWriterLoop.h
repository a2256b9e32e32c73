#pragma once

// The file writes of a working session, over and over: a 2000-row
// parameter file saved with one value changed, the port settings written
// back into the loaded file, lastfile.log. The crash test runs it in a child
// it kills, and in-process to learn every version a file can have.
#include "params/ParameterFiles.h"
#include "session/Session.h"

#include <QDir>

namespace filewriter {

const int Rows = 2000;

// A parameter file with `Rows` rows, as a device folder would hold it.
inline QString templateText()
{
    QString params;
    for (int i = 0; i < Rows; ++i)
        params += QStringLiteral("%1{\"CMDID\": \"%2\", \"PNAME\": \"参数%3\", \"PVALUE\": \"HEX:%4\", "
                                 "\"ONLIST\": \"Length=5;\", \"ONGET\": \"GetU16()\", \"ONSET\": \"SetU16()\"}")
                      .arg(i ? QStringLiteral(",\n        ") : QString())
                      .arg(0x1000 + i, 4, 16, QLatin1Char('0'))
                      .arg(i)
                      .arg(i % 65536, 4, 16, QLatin1Char('0'));
    return QStringLiteral("{\n    \"Title\": \"crash\",\n    \"Baudrate\": \"57600\",\n    \"Params\": [\n        %1\n    ]\n}\n")
        .arg(params);
}

// Works in `dir` (which holds script.js and doc.txt).
struct Loop
{
    Session session;

    bool start(const QString &dir)
    {
        QDir::setCurrent(dir);
        QString error;
        return session.loadScriptFile(QStringLiteral("script.js"), &error) && session.files().load("doc.txt").ok;
    }
    // Step k: a value, then the three writes.
    void step(int k)
    {
        const bool even = k % 2 == 0;
        session.lists().main.setHexValue(session.lists().main.findRow(QStringLiteral("1001")),
                                     even ? QStringLiteral("HEX:AAAA") : QStringLiteral("HEX:BBBB"));
        session.files().save(QStringLiteral("saved.txt"), nullptr);
        session.files().writeBackPortSettings(QStringLiteral("/dev/ttyUSB0"), even ? QStringLiteral("9600")
                                                                                   : QStringLiteral("115200"),
                                              QStringLiteral("8N1"));
        ParameterFiles::rememberLastFile(even ? QStringLiteral("even.txt") : QStringLiteral("odd.txt"));
    }
};

} // namespace filewriter
