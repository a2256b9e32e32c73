#pragma once

#include <QByteArray>
#include <QString>

class ParameterTable;
class Session;

// Reading the device's parameters into the lists and writing edited rows
// back, for the window and the command line alike.
class ParameterIo
{
public:
    explicit ParameterIo(Session &session) : m_session(session) {}

    // "读取" on the main tab: channel test, route 0, channel choice, read.
    bool readButton();
    // "读取" on the interface tab.
    bool readInterfaceButton();
    // "自动获取参数": catch a device while it powers up, then read.
    bool automaticFetch();

    // Reads the list(s) the device serves now. True when every list read
    // was answered with a valid reply.
    bool readParameters();
    bool readParameterSet(const QByteArray &numbers);
    // The records of a reply's data; unknown numbers are skipped. False
    // when a record could not be applied (the records before it stay).
    bool applyParameterRecords(const QByteArray &data);
    bool applyParameterRecord(quint16 number, const QByteArray &value);

    // "设置": writes the pending rows of the active list in list order.
    // Returns the number of writes that failed, or -1 with no channel open.
    int writePendingRows();
    int writeSelectedRow(ParameterTable &table, int index);
    // "批量写参数": prepares "004C" from "0091" over a serial port, then
    // writes every numbered row of the shown list.
    int batchWrite(bool interfaceListShownInWindow);

    // The bytes prepared for parameter "004C" from the device number.
    static QByteArray registrationBytes(const QString &deviceNumber);

private:
    bool fail(const QString &text);
    int writePass(ParameterTable &table);

    Session &m_session;
};
