#pragma once

#include "provision/Provisioning.h"

// The report of a provisioning run: a CSV file (UTF-8 with a byte order
// mark, for spreadsheets) or a JSON file, by the file's extension; one
// entry per device with what failed and the device's answer.
namespace provisionreport {

bool write(const QString &path, const QVector<ProvisionOutcome> &outcomes, QString *error);

// The report of one shift of a station, never one an earlier shift wrote:
// `base`'s folder and extension, its name followed by the station and the
// shift's start ("shift.csv" -> "shift-bench-3-20261214-141502.csv"). A
// character of the station's name that is no letter, digit, '-', '_' or
// '.' becomes '_'; when the file exists already "-2", "-3"... follow.
QString shiftPath(const QString &base, const QString &station, const QDateTime &start);

} // namespace provisionreport
