#pragma once

#include "provision/Provisioning.h"

// The report of a provisioning run: a CSV file (UTF-8 with a byte order
// mark, for spreadsheets) or a JSON file, by the file's extension; one
// entry per device with what failed and the device's answer.
namespace provisionreport {

bool write(const QString &path, const QVector<ProvisionOutcome> &outcomes, QString *error);

} // namespace provisionreport
