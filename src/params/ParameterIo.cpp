#include "params/ParameterIo.h"

#include <QCoreApplication>

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "params/ParameterEditor.h"
#include "params/ParameterFiles.h"
#include "params/ParameterLists.h"
#include "params/ValueCodec.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "script/ScriptHost.h"
#include "link/DeviceLink.h"

#include <QScopeGuard>

ParameterIo::ParameterIo(ParameterLists &lists, ParameterFiles &files, ParameterEditor &editor,
                         DeviceProtocol &protocol, ScriptHost &script, RunState &state, Reporter &reporter)
    : m_lists(lists), m_files(files), m_editor(editor), m_protocol(protocol), m_script(script), m_state(state),
      m_reporter(reporter)
{
}

ParameterIo::ReadOutcome ParameterIo::fail(int status)
{
    m_reporter.reportResult(Operation::ParameterRead, status);
    return ReadOutcome::Failed;
}

bool ParameterIo::readButton()
{
    const auto choiceEnds = qScopeGuard([this] { m_takeDeviceValues.clear(); });
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    if (!settlePendingBeforeRead())
        return false;
    const quint64 editsBefore = m_lists.editCount();
    m_state.receiveRoute = ReceiveRoute::Dialogue;
    return readParameters(editsBefore);
}

bool ParameterIo::readInterfaceButton()
{
    const auto choiceEnds = qScopeGuard([this] { m_takeDeviceValues.clear(); });
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    m_state.activeChannel = channels::Interface; // told to the device by the read
    if (!settlePendingBeforeRead())
        return false;
    const quint64 editsBefore = m_lists.editCount();
    m_state.receiveRoute = ReceiveRoute::Dialogue;
    return readParameters(editsBefore);
}

bool ParameterIo::automaticFetch()
{
    const auto choiceEnds = qScopeGuard([this] { m_takeDeviceValues.clear(); });
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    if (nothingToRead()) {
        fail(NothingToRead); // before the user powers the device down for nothing
        return false;
    }
    if (!settlePendingBeforeRead())
        return false;
    if (!m_reporter.confirm(QStringLiteral("自动获取参数"), QStringLiteral("请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电")))
        return false;
    const quint64 editsBefore = m_lists.editCount();
    emit serialBoxesChosen(QStringLiteral("9600"), QStringLiteral("8N1"));
    m_state.receiveRoute = ReceiveRoute::Dialogue;
    if (m_protocol.switchWorkMode(1) < 0)
        return false;
    // It has just powered up: a device this connection switched before may
    // serve its default list again. One never switched still serves it.
    if (m_state.servedChannel != channels::NotTold)
        m_state.servedChannel = channels::Unknown;
    return readParameters(editsBefore);
}

bool ParameterIo::settlePendingEdits(const QString &action)
{
    if (!m_lists.hasPending())
        return true;
    // The question and the writes it leads to are one operation: while
    // another runs, nothing is asked and nothing settled.
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    // A text made of values is put into the window's language here.
    const QByteArray actionSource = action.toUtf8();
    const int answer = m_reporter.choice(
        QStringLiteral("未写入的修改"),
        QCoreApplication::translate("DeviceTexts", "您修改的参数还没有写入设备。%1之前要写入吗？")
            .arg(QCoreApplication::translate("DeviceTexts", actionSource.constData())),
        {QStringLiteral("写入"), QStringLiteral("放弃修改")});
    if (answer == 1) {
        m_lists.clearPending();
        return true;
    }
    if (answer != 0)
        return false;
    writeEveryList();
    if (!m_lists.hasPending())
        return true;
    m_reporter.tellUser(QCoreApplication::translate("DeviceTexts", "有修改未能写入设备，仍保留为未写入：%1")
                            .arg(m_lists.pending().join(QLatin1Char(' '))));
    return false;
}

void ParameterIo::writeEveryList()
{
    // Edits kept on a list shown before ("not now" at a tab change) go to
    // that list: the device is switched to it for them, then addressed
    // again as the tab on screen wants.
    const int addressed = m_state.activeChannel;
    const auto readdress = qScopeGuard([this, addressed] { m_state.activeChannel = addressed; });
    ParameterTable *first = m_editor.activeList();
    ParameterTable *second = first == &m_lists.interface ? &m_lists.main : &m_lists.interface;
    for (ParameterTable *list : {first ? first : &m_lists.main, second}) {
        if (m_lists.pendingIn(*list).isEmpty() || m_state.stopping())
            continue;
        m_state.activeChannel = list == &m_lists.interface ? channels::Interface : m_state.mainChannel;
        if (writePendingRows() < 0)
            return;
    }
}

bool ParameterIo::settlePendingBeforeRead()
{
    const ParameterTable *list = m_editor.activeList();
    const QStringList pending = list ? m_lists.pendingIn(*list) : QStringList();
    if (pending.isEmpty())
        return true;
    const int answer = m_reporter.choice(
        QStringLiteral("未写入的修改"),
        QCoreApplication::translate("DeviceTexts", "您修改的 %1 个参数还没有写入设备。读取时：").arg(pending.size()),
        {QStringLiteral("保留我的修改"), QStringLiteral("采用设备的值")});
    // Taken row by row as the device's values come: an edit the read does
    // not replace (no reply, a row left out) stays the user's.
    m_takeDeviceValues.clear();
    if (answer == 1)
        for (const QString &number : pending)
            m_takeDeviceValues.insert(number.toUpper());
    return answer >= 0;
}

bool ParameterIo::readsMainList() const
{
    return m_state.activeChannel == m_state.mainChannel;
}

bool ParameterIo::readsInterfaceList() const
{
    return m_state.interfaceListShown && m_state.activeChannel == channels::Interface;
}

bool ParameterIo::nothingToRead() const
{
    const bool mainEmpty = !readsMainList() || m_files.mainNumberList.isEmpty();
    const bool interfaceEmpty = !readsInterfaceList() || m_files.extensionNumberList.isEmpty();
    return (readsMainList() || readsInterfaceList()) && mainEmpty && interfaceEmpty;
}

bool ParameterIo::readParameters()
{
    return readParameters(m_lists.editCount());
}

bool ParameterIo::readParameters(quint64 editsBefore)
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    emit editorsHidden();
    m_contradicted.clear();
    const bool hadResult = m_reporter.hasResult();
    const ResultKey resultBefore = m_reporter.result();
    m_reporter.showResult(Operation::ParameterRead, InProgress);
    if (nothingToRead()) {
        fail(NothingToRead); // before the device is switched for nothing
        return false;
    }
    // The device may serve another list than the one addressed (a file was
    // loaded, a switch went unanswered): it is told first, and a read it
    // would answer from another list does not go out.
    if (const int selected = m_protocol.selectAddressedChannel(); selected != Ok) {
        if (selected == ScriptFailed) // nothing went out: the script's message says why
            m_reporter.restoreResult(hadResult, resultBefore);
        else
            fail(m_protocol.lostOr(selected));
        return false;
    }
    QVector<ReadOutcome> outcomes;
    if (readsMainList())
        outcomes << readParameterSet(m_files.mainNumberList, editsBefore);
    if (readsInterfaceList())
        outcomes << readParameterSet(m_files.extensionNumberList, editsBefore);
    // A read that never got to ask the device (no list to read, a busy
    // device, a script error) has not finished anything.
    if (outcomes.isEmpty() || outcomes.contains(ReadOutcome::Abandoned)) {
        m_reporter.restoreResult(hadResult, resultBefore);
        return false;
    }
    // A failed read keeps its failure in the panel.
    if (outcomes.contains(ReadOutcome::Failed))
        return false;
    m_reporter.showResult(Operation::ParameterRead, Ok);
    return true;
}

bool ParameterIo::readDeviceCopy(ParameterTable &copy)
{
    const ParameterTable *list = m_editor.activeList();
    copy.clear();
    if (!list)
        return false;
    for (int i = 0; i < list->size(); ++i) {
        ParameterRow row = list->row(i);
        row.hexValue.clear();
        row.valueText.clear();
        copy.appendRow(row);
    }
    m_readInto = &copy;
    const bool read = readParameters(~quint64(0));
    m_readInto = nullptr;
    return read;
}

ParameterIo::Verification ParameterIo::verifyWritten(ParameterTable &list, const QVector<QPair<QString, QString>> &written)
{
    ParameterTable device;
    const bool read = readDeviceCopy(device);
    Verification v;
    QStringList &differing = v.differing;
    // A row written twice in one batch is one row, checked against the
    // value it went out with last.
    QVector<QPair<QString, QString>> rows;
    for (const auto &row : written) {
        const auto same = std::find_if(rows.begin(), rows.end(), [&row](const auto &r) {
            return r.first.compare(row.first, Qt::CaseInsensitive) == 0;
        });
        if (same != rows.end())
            same->second = row.second;
        else
            rows.append(row);
    }
    for (const auto &[number, hexValue] : std::as_const(rows)) {
        if (const int row = list.findRow(number); row >= 0 && !list.row(row).isAskedFor()) {
            list.setOrigin(number, ParameterTable::Origin::NotVerifiable);
            v.notVerifiable << number;
            continue;
        }
        const int at = device.findRow(number);
        const QString back = read && at >= 0 ? device.row(at).hexValue : QString();
        const bool same = !back.isEmpty() && back.compare(hexValue, Qt::CaseInsensitive) == 0;
        // Without a read-back nothing was learnt of the rows; a row edited
        // meanwhile no longer holds what was written.
        if (read && !m_lists.isPending(list, number))
            list.setOrigin(number, same ? ParameterTable::Origin::Kept : ParameterTable::Origin::NotKept, back);
        if (same)
            continue;
        differing << number;
        if (read)
            v.lines << (m_contradicted.contains(number) ? QStringLiteral("校验：参数 %1 写入 %2，读回两个不同的值").arg(number, hexValue)
                        : back.isEmpty() ? QStringLiteral("校验：参数 %1 写入 %2，设备未报回").arg(number, hexValue)
                                         : QStringLiteral("校验：参数 %1 写入 %2，读回 %3").arg(number, hexValue, back));
    }
    v.checked = int(rows.size() - v.notVerifiable.size());
    v.read = read;
    return v;
}

QString ParameterIo::Verification::summary(bool shown) const
{
    static const char *const notRead = QT_TRANSLATE_NOOP("DeviceTexts", "[校验失败：参数读回失败，%1 个参数未校验]");
    static const char *const kept = QT_TRANSLATE_NOOP("DeviceTexts", "[校验完毕：%1 个参数读回与写入一致]");
    static const char *const notKept = QT_TRANSLATE_NOOP("DeviceTexts", "[校验失败：%1 个参数中 %2 个读回与写入不符]");
    static const char *const unverifiable = QT_TRANSLATE_NOOP("DeviceTexts", "（另有 %1 个参数不读取，无法校验）");
    auto inLanguage = [shown](const char *source) {
        return shown ? QCoreApplication::translate("DeviceTexts", source) : QString::fromUtf8(source);
    };
    const char *pattern = !read ? notRead : passed() ? kept : notKept;
    const QString text = inLanguage(pattern);
    const QString summary = !read || passed() ? text.arg(checked) : text.arg(checked).arg(differing.size());
    return notVerifiable.isEmpty() ? summary : summary + inLanguage(unverifiable).arg(notVerifiable.size());
}

ParameterIo::ReadOutcome ParameterIo::readParameterSet(const QByteArray &numbers, quint64 editsBefore)
{
    const ScriptResult prefix = m_script.evaluate(QStringLiteral("PrevCmd();"));
    const ScriptResult replyCode = prefix.ok ? m_script.getCmd(QStringLiteral("CMD_REPLYCONFIG")) : prefix;
    if (!replyCode.ok) {
        m_reporter.reportScriptError(replyCode.error);
        return ReadOutcome::Abandoned;
    }
    // Nothing to ask for: an answer of no rows would pass for any list.
    if (numbers.isEmpty())
        return fail(NothingToRead);
    int expected = (hex::hexToInt(replyCode.text.left(4)) >> 8) & 0xFF;
    if (m_state.activeChannel > 0 && m_state.altCodeFamily)
        expected = 0xF0;

    int status = Ok;
    if (editsBefore == ~quint64(0))
        editsBefore = m_lists.editCount();
    const QByteArray reply = m_protocol.requestParameter(numbers, &status);
    if (status == ScriptFailed || status == ChannelBusy)
        return ReadOutcome::Abandoned;
    QByteArray records;
    status = m_protocol.lostOr(frame::parameterReply(reply, int(m_protocol.framePrefix().size()), expected,
                                                     m_state.checksumMask, &records));
    if (status != Ok)
        return fail(status);
    // A reply without one row of the list asked for came from another list
    // (or from none): nothing was read, and the device is told its list
    // again before the next read or write, whatever it was told before.
    if (!holdsAnyOf(records, numbers)) {
        m_state.servedChannel = channels::Unknown;
        return fail(ListNotServed);
    }
    applyParameterRecords(records, editsBefore);
    m_reporter.log(TrafficKind::Result, resulttexts::text(Operation::ParameterRead, Ok));
    return ReadOutcome::Read;
}

bool ParameterIo::holdsAnyOf(const QByteArray &records, const QByteArray &numbers)
{
    for (int at = 0; records.size() - at >= 4; at += uchar(records[at]) * 256 + uchar(records[at + 1]) + 2)
        for (int n = 0; n + 1 < numbers.size(); n += 2)
            if (records.mid(at + 2, 2) == numbers.mid(n, 2))
                return true;
    return false;
}

bool ParameterIo::applyParameterRecords(const QByteArray &data, quint64 editCount)
{
    int at = 0;
    QHash<quint16, QByteArray> told;
    bool applied = true;
    while (applied && data.size() - at >= 4) {
        const int n = uchar(data[at]) * 256 + uchar(data[at + 1]);
        const quint16 number = quint16(uchar(data[at + 2]) * 256 + uchar(data[at + 3]));
        const QByteArray value = n >= 2 ? data.mid(at + 4, n - 2) : QByteArray();
        const QString key = hex::byteToHex(number >> 8) + hex::byteToHex(number & 0xFF);
        if (const auto earlier = told.constFind(number); earlier != told.constEnd() && *earlier != value
                                                          && !m_contradicted.contains(key))
            m_contradicted << key;
        told.insert(number, value);
        applied = applyParameterRecord(number, value, editCount);
        at += n + 2;
    }
    // A side copy serves checks: a row told two ways holds neither.
    if (m_readInto)
        for (const QString &key : std::as_const(m_contradicted))
            if (const int row = m_readInto->findRow(key); row >= 0) {
                m_readInto->setHexValue(row, QString());
                m_readInto->setValueText(row, QString());
            }
    return applied;
}

bool ParameterIo::applyParameterRecord(quint16 number, const QByteArray &value, quint64 editCount)
{
    ParameterTable *list = m_readInto ? m_readInto : m_editor.activeList();
    if (!list)
        return true;
    const QString key = hex::byteToHex(number >> 8) + hex::byteToHex(number & 0xFF);
    const int index = list->findRow(key);
    if (index < 0)
        return true; // a number this list does not have
    const QString digits = hex::bytesToHexText(value);
    QString text;
    // A pending edit is the user's until written or given up: the device's
    // value is shown beside it, never put in its place.
    const bool editedDuringRead = !m_readInto && m_lists.editedSince(*list, key, editCount);
    if (!m_readInto && !editedDuringRead && m_takeDeviceValues.remove(key))
        m_lists.removePending(*list, key); // the user chose the device's value for it
    if (!m_readInto && (m_lists.isPending(*list, key) || editedDuringRead)) {
        const bool decoded = valueTextOf(list->row(index), digits, &text);
        list->setDeviceValue(key, decoded && !text.isNull() ? text : QStringLiteral("HEX:") + digits);
        return true;
    }
    if (!m_readInto)
        m_editor.forgetRefusedEdit(*list, key);
    const bool applied = putRowValue(*list, index, digits);
    if (!m_readInto)
        list->setOrigin(key, ParameterTable::Origin::Device);
    return applied;
}

bool ParameterIo::putRowValue(ParameterTable &list, int index, const QString &digits)
{
    list.setHexValue(index, QStringLiteral("HEX:") + digits);
    // A value list that cannot be read ends the records: the value stays
    // without its text.
    QString text;
    if (!valueTextOf(list.row(index), digits, &text))
        return false;
    if (!text.isNull())
        list.setValueText(index, text);
    return true;
}

bool ParameterIo::valueTextOf(const ParameterRow &row, const QString &digits, QString *text)
{
    const bool asksScript = !row.onList.startsWith(QLatin1String("[["))
                            && !row.onGet.contains(QLatin1String("GetStr()"))
                            && !row.onGet.contains(QLatin1String("GetFloat()"));
    if (asksScript) {
        // The turn is held only while the script is asked: a station's
        // units share the engine.
        ScriptHost::Turn turn(m_script); // OnGet sees this record's hexinput
        m_script.setGlobal(QStringLiteral("hexinput"), digits);
        const ScriptResult told = m_script.evaluate(row.onGet);
        if (told.ok)
            *text = told.text;
        return true;
    }
    if (row.onList.startsWith(QLatin1String("[["))) {
        ValueList values;
        if (!ValueList::parse(row.onList, &values, nullptr))
            return false;
        const int i = values.indexOfLastHexValue(QStringLiteral("HEX:") + digits);
        if (i >= 0)
            *text = values.texts[i];
        return true;
    }
    *text = row.onGet.contains(QLatin1String("GetStr()")) ? valuecodec::decodeHexString(digits)
                                                           : valuecodec::decodeHexSingle(digits);
    return true;
}

int ParameterIo::writeRow(ParameterTable &table, int index)
{
    const ParameterRow row = table.row(index);
    const QString number = row.number;
    const QString digits = row.hexDigits();
    // Out of the pending list as its frame goes out: an edit made while the
    // device answers puts it back, and that edit must not be overwritten.
    m_lists.removePending(table, number);
    emit rowSelected(&table, index);
    const int result = writeParameter(number);
    if (m_inBatch && result != Ok)
        m_batchFailed.insert(number.toUpper());
    if (result == BadReply)
        emit editorTextCleared();
    // Not taken by the device (silent, refused, a bad reply, the line gone):
    // still an edit, marked, and written again with the next "设置".
    if (result != Ok && result != NoSuchRow)
        m_lists.keepPending(table, number);
    if (result == Ok)
        m_written.append({number, QStringLiteral("HEX:") + digits});
    if (result == Ok && !m_lists.isPending(table, number)) {
        // Stored by number: the rows may have moved while the device answered.
        const int at = table.findRow(number);
        if (at >= 0) {
            table.setHexValue(at, QStringLiteral("HEX:") + digits);
            table.setOrigin(number, ParameterTable::Origin::Acknowledged);
        }
    }
    return result;
}

int ParameterIo::writePass(ParameterTable &table)
{
    int failures = 0;
    for (int i = 0; i < table.size() && !m_state.stopping(); ++i) {
        const ParameterRow &row = table.row(i);
        if (row.isHeader() || !m_lists.isPending(table, row.number))
            continue;
        // Within one batch write a row that failed stays marked for the next
        // "设置", and is not sent again with every later row of the batch.
        if (m_batchFailed.contains(row.number.toUpper()))
            continue;
        // "0091" is written only at access level 2; below, it stays pending.
        if (isLocked(row)) {
            m_lockedLeftOut << row.number;
            continue;
        }
        // A typed text the row refuses is not sent, bent or cut: it waits,
        // marked, until it is mended.
        if (const QString why = m_editor.refusedEdit(table, row.number); !why.isEmpty()) {
            m_refusedLeftOut << why;
            ++failures;
            continue;
        }
        const int result = writeRow(table, i);
        // With the line gone the rest cannot go out either.
        if (result == ChannelBusy || result == LineLost || result == Cancelled)
            return -1;
        if (result != Ok)
            ++failures;
    }
    return failures;
}

bool ParameterIo::isLocked(const ParameterRow &row) const
{
    return row.isLockedAt(m_state.accessLevel);
}

int ParameterIo::writeParameter(const QString &number)
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return ChannelBusy;
    m_reporter.showResult(Operation::ParameterWrite, InProgress);
    const quint16 code = quint16(hex::hexToInt(number) & 0xFFFF);
    // The bytes sent are the row's own, looked up again here. The interface
    // list decides when the device serves channel 0, even if the main list
    // has the same number.
    ParameterTable *table = nullptr;
    if (m_state.activeChannel == m_state.mainChannel)
        table = &m_lists.main;
    if (m_state.activeChannel == channels::Interface)
        table = &m_lists.interface;
    const int rowIndex = table ? table->findRowFromSecond(number) : -1;
    int result = NoSuchRow;
    if (rowIndex >= 0) {
        const ParameterRow &row = table->row(rowIndex);
        m_reporter.log(QStringLiteral("设置参数：") + row.name + QLatin1Char('=')
                       + (row.valueText.isEmpty() ? QStringLiteral("(空)") : row.valueText));
        result = m_protocol.sendParameterCommand(code, hex::hexTextToBytes(row.hexDigits()));
    }
    m_reporter.reportResult(Operation::ParameterWrite, result);
    return result;
}

int ParameterIo::writePendingRows()
{
    m_lockedLeftOut.clear();
    m_written.clear();
    const int failures = writePending();
    tellRefused();
    return failures;
}

void ParameterIo::tellRefused()
{
    if (!m_refusedLeftOut.isEmpty())
        m_reporter.tellUser(m_refusedLeftOut.join(QLatin1Char('\n')));
    m_refusedLeftOut.clear();
}

int ParameterIo::writePending()
{
    if (!m_protocol.requireOpenChannel())
        return -1;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return -1;
    // Rows go to the list the device serves: it is told which first.
    if (const int selected = m_protocol.selectAddressedChannel(); selected != Ok) {
        if (selected != ScriptFailed) // nothing went out then: the script's message says why
            m_reporter.reportResult(Operation::ParameterWrite, m_protocol.lostOr(selected));
        return -1;
    }
    int failures = 0;
    if (m_state.activeChannel == m_state.mainChannel)
        failures = writePass(m_lists.main);
    if (failures >= 0 && m_state.activeChannel == 0 && m_state.interfaceListShown)
        failures = writePass(m_lists.interface);
    return failures;
}

QByteArray ParameterIo::registrationBytes(const QString &deviceNumber)
{
    return QByteArray::fromHex("01010014") + gbk::encode(deviceNumber) + QByteArray("0000");
}

void ParameterIo::prepareRegistration()
{
    ParameterTable &main = m_lists.main;
    const int row = main.findRowExact(QStringLiteral("004C"));
    if (row < 0)
        return;
    const QString hexText = hex::bytesToHexText(registrationBytes(main.rowValueText(QStringLiteral("0091"))));
    emit rowSelected(&main, row);
    m_editor.applyText(main, row, hexText);
    main.setRowValueText(QStringLiteral("004C"), hexText);
}

int ParameterIo::batchWrite(ParameterTable &shown)
{
    // Without a channel nothing can be written: say so once, not once for
    // every row.
    if (!m_protocol.requireOpenChannel())
        return -1;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return -1;
    m_lockedLeftOut.clear();
    m_written.clear();
    m_batchFailed.clear();
    m_inBatch = true;
    const auto batchEnds = qScopeGuard([this] {
        m_inBatch = false;
        m_batchFailed.clear();
    });
    if (&shown == &m_lists.main && m_protocol.link().channel().isSerialOpen())
        prepareRegistration();
    int failures = 0;
    for (int i = 0; i < shown.size() && !m_state.stopping(); ++i) {
        const ParameterRow &row = shown.row(i);
        if (row.isHeader())
            continue;
        if (isLocked(row)) {
            m_lockedLeftOut << row.number;
            continue;
        }
        m_lists.addPending(shown, row.number);
        emit rowSelected(&shown, i);
        // A row whose write did not take stays marked; the rows after a
        // lost line were never marked.
        const int result = writePending();
        if (result < 0) {
            tellRefused();
            return -1;
        }
        failures += result;
    }
    tellRefused();
    return failures;
}
