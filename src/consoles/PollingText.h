#pragma once

#include <QString>
#include <QVector>

// One of the twelve query strings of the polling parameter.
struct PollingQuery
{
    bool used = false;
    QString text;
    bool modbusCrc = false;
};

// The polling parameter's text: for every used query in order,
// "@C=" + text + ("V1" when the device appends a Modbus CRC) + "@D=1S".
QString composePollingText(const QVector<PollingQuery> &queries);
