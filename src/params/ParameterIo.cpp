#include "params/ParameterIo.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "params/ParameterTable.h"
#include "params/ValueCodec.h"
#include "protocol/CommandFrame.h"
#include "session/Session.h"

ParameterIo::ReadOutcome ParameterIo::fail(const QString &text)
{
    m_session.showResult(text);
    emit m_session.logLine(text);
    return ReadOutcome::Failed;
}

bool ParameterIo::readButton()
{
    if (!m_session.requireOpenChannel())
        return false;
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const quint64 editsBefore = m_session.editCount();
    m_session.receiveRoute = 0;
    if (m_session.interfaceListShown)
        m_session.protocol().selectChannel(m_session.activeChannel == -1 ? 1 : m_session.activeChannel);
    return readParameters(editsBefore);
}

bool ParameterIo::readInterfaceButton()
{
    if (!m_session.requireOpenChannel())
        return false;
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const quint64 editsBefore = m_session.editCount();
    m_session.receiveRoute = 0;
    m_session.protocol().selectChannel(m_session.activeChannel == -1 ? 1 : 0);
    return readParameters(editsBefore);
}

bool ParameterIo::automaticFetch()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    if (!m_session.confirm(QStringLiteral("自动获取参数"), QStringLiteral("请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电")))
        return false;
    const quint64 editsBefore = m_session.editCount();
    emit m_session.serialBoxesChosen(QStringLiteral("9600"), QStringLiteral("8N1"));
    m_session.receiveRoute = 0;
    if (m_session.protocol().switchWorkMode(1) < 0)
        return false;
    return readParameters(editsBefore);
}

bool ParameterIo::readParameters()
{
    return readParameters(m_session.editCount());
}

bool ParameterIo::readParameters(quint64 editsBefore)
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    emit m_session.editorsHidden();
    const QString panelBefore = m_session.resultPanelText;
    m_session.showResult(QStringLiteral("[参数读取中，请稍候...]"));
    QVector<ReadOutcome> outcomes;
    if (m_session.activeChannel == m_session.mainChannel)
        outcomes << readParameterSet(m_session.files().mainNumberList, editsBefore);
    if (m_session.interfaceListShown && m_session.activeChannel == 0)
        outcomes << readParameterSet(m_session.files().extensionNumberList, editsBefore);
    // A read that never got to ask the device (no list to read, a busy
    // device, a script error) has not finished anything.
    if (outcomes.isEmpty() || outcomes.contains(ReadOutcome::Abandoned)) {
        m_session.showResult(panelBefore);
        return false;
    }
    // With an access code accepted the panel keeps what the read said.
    if (!m_session.accessCodeAccepted)
        m_session.showResult(QStringLiteral("[参数读取完毕]"));
    return !outcomes.contains(ReadOutcome::Failed);
}

ParameterIo::ReadOutcome ParameterIo::readParameterSet(const QByteArray &numbers, quint64 editsBefore)
{
    ScriptHost &script = m_session.script();
    const ScriptResult prefix = script.evaluate(QStringLiteral("PrevCmd();"));
    const ScriptResult replyCode = prefix.ok ? script.getCmd(QStringLiteral("CMD_REPLYCONFIG")) : prefix;
    if (!replyCode.ok) {
        m_session.reportScriptError(replyCode.error);
        return ReadOutcome::Abandoned;
    }
    int expected = (hex::hexToInt(replyCode.text.left(4)) >> 8) & 0xFF;
    if (m_session.activeChannel > 0 && m_session.altCodeFamily)
        expected = 0xF0;

    int status = Ok;
    if (editsBefore == ~quint64(0))
        editsBefore = m_session.editCount();
    const QByteArray reply = m_session.protocol().requestParameter(numbers, &status);
    if (status == ScriptFailed || status == ChannelBusy)
        return ReadOutcome::Abandoned;
    QByteArray records;
    switch (frame::parameterReply(reply, int(m_session.protocol().framePrefix().size()), expected,
                                  m_session.checksumMask, &records)) {
    case Ok: break;
    case NoReply: return fail(QStringLiteral("[参数读取失败，设备无响应！]"));
    case BadReply: return fail(QStringLiteral("[参数读取失败，返回数据包头非法！]"));
    case WrongReplyCode: return fail(QStringLiteral("[参数读取失败，返回数据包命令字非法！]"));
    default: return fail(QStringLiteral("[参数读取失败，返回数据包校验错！]"));
    }
    applyParameterRecords(records, editsBefore);
    emit m_session.logLine(QStringLiteral("[参数读取完毕]"));
    return ReadOutcome::Read;
}

bool ParameterIo::applyParameterRecords(const QByteArray &data, quint64 editCount)
{
    int at = 0;
    while (data.size() - at >= 4) {
        const int n = uchar(data[at]) * 256 + uchar(data[at + 1]);
        const quint16 number = quint16(uchar(data[at + 2]) * 256 + uchar(data[at + 3]));
        const QByteArray value = n >= 2 ? data.mid(at + 4, n - 2) : QByteArray();
        if (!applyParameterRecord(number, value, editCount))
            return false;
        at += n + 2;
    }
    return true;
}

bool ParameterIo::applyParameterRecord(quint16 number, const QByteArray &value, quint64 editCount)
{
    ParameterTable *list = m_session.editor().activeList();
    if (!list)
        return true;
    const QString key = hex::byteToHex(number >> 8) + hex::byteToHex(number & 0xFF);
    const int index = list->findRow(key);
    if (index < 0)
        return true; // a number this list does not have
    if (m_session.editedSince(key, editCount))
        return true; // edited while the device answered: the edit wins
    const QString digits = hex::bytesToHexText(value);
    list->setHexValue(index, QStringLiteral("HEX:") + digits);
    const ParameterRow &row = list->row(index);
    ScriptHost &script = m_session.script();
    script.setGlobal(QStringLiteral("hexinput"), digits);

    if (row.onList.startsWith(QLatin1String("[["))) {
        ValueList values;
        if (!ValueList::parse(row.onList, &values, nullptr))
            return false;
        const int i = values.indexOfLastHexValue(row.hexValue);
        if (i >= 0)
            list->setValueText(index, values.texts[i]);
        return true;
    }
    if (row.onGet.contains(QLatin1String("GetStr()"))) {
        list->setValueText(index, valuecodec::decodeHexString(digits));
    } else if (row.onGet.contains(QLatin1String("GetFloat()"))) {
        list->setValueText(index, valuecodec::decodeHexSingle(digits));
    } else {
        const ScriptResult r = script.evaluate(row.onGet);
        if (r.ok)
            list->setValueText(index, r.text);
    }
    return true;
}

int ParameterIo::writeRow(ParameterTable &table, int index)
{
    const ParameterRow row = table.row(index);
    const QString number = row.number;
    const QString digits = row.hexDigits();
    // Out of the pending list as its frame goes out: an edit made while the
    // device answers puts it back, and that edit must not be overwritten.
    m_session.removePending(number);
    emit m_session.rowSelected(&table, index);
    const int result = m_session.protocol().writeParameter(number, digits);
    if (result == BadReply)
        emit m_session.editorTextCleared();
    if (result == Ok && !m_session.isPending(number)) {
        // Stored by number: the rows may have moved while the device answered.
        const int at = table.findRow(number);
        if (at >= 0)
            table.setHexValue(at, QStringLiteral("HEX:") + digits);
    }
    return result;
}

int ParameterIo::writePass(ParameterTable &table)
{
    int failures = 0;
    for (int i = 0; i < table.size() && !m_session.shutdownRequested; ++i) {
        const ParameterRow &row = table.row(i);
        if (row.isHeader() || !m_session.isPending(row.number))
            continue;
        // "0091" is written only at access level 2; below, it stays pending.
        if (isLocked(row)) {
            m_lockedLeftOut << row.number;
            continue;
        }
        const int result = writeRow(table, i);
        if (result == ChannelBusy)
            return -1;
        if (result != Ok)
            ++failures;
    }
    return failures;
}

bool ParameterIo::isLocked(const ParameterRow &row) const
{
    return row.number == QLatin1String("0091") && m_session.accessLevel < 2;
}

int ParameterIo::writePendingRows()
{
    m_lockedLeftOut.clear();
    return writePending();
}

int ParameterIo::writePending()
{
    if (!m_session.requireOpenChannel())
        return -1;
    DeviceOperation op(m_session.operations());
    if (!op)
        return -1;
    int failures = 0;
    if (m_session.activeChannel == m_session.mainChannel)
        failures = writePass(m_session.mainList);
    if (failures >= 0 && m_session.activeChannel == 0 && m_session.interfaceListShown)
        failures = writePass(m_session.interfaceList);
    return failures;
}

QByteArray ParameterIo::registrationBytes(const QString &deviceNumber)
{
    return QByteArray::fromHex("01010014") + gbk::encode(deviceNumber) + QByteArray("0000");
}

void ParameterIo::prepareRegistration()
{
    ParameterTable &main = m_session.mainList;
    const int row = main.findRowExact(QStringLiteral("004C"));
    if (row < 0)
        return;
    const QString hexText = hex::bytesToHexText(registrationBytes(main.rowValueText(QStringLiteral("0091"))));
    emit m_session.rowSelected(&main, row);
    m_session.editor().applyText(main, row, hexText);
    main.setRowValueText(QStringLiteral("004C"), hexText);
}

int ParameterIo::batchWrite(ParameterTable &shown)
{
    // Without a channel nothing can be written: say so once, not once for
    // every row.
    if (!m_session.requireOpenChannel())
        return -1;
    DeviceOperation op(m_session.operations());
    if (!op)
        return -1;
    m_lockedLeftOut.clear();
    if (&shown == &m_session.mainList && m_session.channel().isSerialOpen())
        prepareRegistration();
    int failures = 0;
    for (int i = 0; i < shown.size() && !m_session.shutdownRequested; ++i) {
        const ParameterRow &row = shown.row(i);
        if (row.isHeader())
            continue;
        if (isLocked(row)) {
            m_lockedLeftOut << row.number;
            continue;
        }
        const bool editedBefore = m_session.isPending(row.number);
        m_session.addPending(row.number);
        emit m_session.rowSelected(&shown, i);
        const int result = writePending();
        if (result < 0) {
            // Nothing went out (the line is gone): the row is marked as
            // edited only if the user had edited it.
            if (!editedBefore)
                m_session.removePending(row.number);
            return -1;
        }
        failures += result;
    }
    return failures;
}
