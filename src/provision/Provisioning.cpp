#include "provision/Provisioning.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "params/ParameterEdits.h"
#include "params/ParameterFiles.h"
#include "provision/UnitRegistry.h"
#include "session/AccessCodes.h"
#include "session/Session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

namespace {

// A device's text (IMEI, version) as the station keeps it: outer white
// space dropped, control characters escaped, so that no line, report or
// record is broken by it.
QString deviceText(const QByteArray &bytes)
{
    return traffictext::escapeControls(gbk::decode(bytes).trimmed());
}

// The IMEI a reply tells, without the blanks and NUL bytes a device may pad
// it with; empty when the reply holds other control characters (no IMEI
// does: such bytes are another reply read in its place), `why` then says so.
QString imeiText(const QByteArray &bytes, QString *why)
{
    QByteArray text = bytes;
    while (text.endsWith('\0'))
        text.chop(1);
    const QString imei = gbk::decode(text).trimmed();
    if (traffictext::escapeControls(imei) == imei)
        return imei;
    *why = QStringLiteral("IMEI读取失败：应答中有控制字符（%1）").arg(traffictext::escapeControls(imei));
    return {};
}

// A device's session as dtuctl sets up its own: no pump, the input files
// left alone, the script and the parameter file loaded whole.
bool prepareSession(Session &s, const ProvisionPlan &plan, QString *error, LoadOutcome *loadedOut = nullptr)
{
    s.pump().setEnabled(false);
    s.setPortWriteBack(false);
    s.state().checksumMask = plan.checksumMask;
    if (plan.replyTimeoutMs >= 0)
        s.protocol().timeouts.overrideReplyTimeout(plan.replyTimeoutMs);
    if (plan.script) {
        s.script().shareEngine(*plan.script);
    } else {
        QString scriptError;
        if (!s.script().loadScriptFile(plan.scriptPath, error, &scriptError))
            return false;
        if (!scriptError.isEmpty()) {
            *error = QStringLiteral("脚本有错：") + scriptError;
            return false;
        }
    }
    const LoadOutcome loaded =
        plan.configuration ? s.files().load(*plan.configuration) : s.files().load(plan.configPath);
    if (loadedOut)
        *loadedOut = loaded;
    *error = !loaded.ok ? loaded.error : !loaded.extensionError.isEmpty() ? loaded.extensionError : loaded.stoppedAt;
    return error->isEmpty();
}

// One CSV line as a spreadsheet writes it (RFC 4180): fields separated by
// commas; a field in double quotes may hold commas and doubled quotes. A
// quote anywhere else, a quote left open, or a control character in a
// field is an error naming its column: a table is never read as something
// else than was written. False with the reason.
bool csvFields(const QString &line, QStringList *fields, QString *why)
{
    fields->clear();
    QString field;
    enum { Start, Plain, Quoted, Closed } at = Start;
    auto fail = [&](const QString &what) {
        *why = QStringLiteral("第%1列：%2").arg(fields->size() + 1).arg(what);
        return false;
    };
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (at == Quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                at = Closed;
            else
                field += c;
            continue;
        }
        if (c == QLatin1Char(',')) {
            *fields << field.trimmed();
            field.clear();
            at = Start;
        } else if (c == QLatin1Char('"')) {
            if (at != Start || !field.trimmed().isEmpty())
                return fail(at == Closed ? QStringLiteral("引号之后还有引号") : QStringLiteral("不在引号中的字段里有引号"));
            field.clear();
            at = Quoted;
        } else if (at == Closed && !c.isSpace()) {
            return fail(QStringLiteral("引号结束之后还有字符“%1”").arg(c));
        } else {
            field += c;
            if (at == Start && !c.isSpace())
                at = Plain;
        }
    }
    if (at == Quoted)
        return fail(QStringLiteral("引号没有结束"));
    *fields << field.trimmed();
    // What would reach a device as other bytes than the table shows.
    for (int c = 0; c < fields->size(); ++c)
        for (const QChar ch : fields->at(c)) {
            // A byte GBK has no character for decodes to one of the
            // private use area: what the table shows is not what it holds.
            if (ch == QChar::ReplacementCharacter || ch.category() == QChar::Other_PrivateUse) {
                *why = QStringLiteral("第%1列：含有无法识别的字节（文件的编码不是 UTF-8、GBK 或 UTF-16）").arg(c + 1);
                return false;
            }
            if (ch.category() == QChar::Other_Control) {
                *why = QStringLiteral("第%1列：含有控制字符 U+%2").arg(c + 1).arg(ch.unicode(), 4, 16, QLatin1Char('0'));
                return false;
            }
            // Invisible: a zero-width space or a direction mark makes two
            // serial numbers that look alike differ.
            if (ch.category() == QChar::Other_Format) {
                *why = QStringLiteral("第%1列：含有不可见的格式字符 U+%2")
                           .arg(c + 1)
                           .arg(ch.unicode(), 4, 16, QLatin1Char('0'));
                return false;
            }
        }
    return true;
}

// A serial setting: the one given, else the parameter file's, else the usual one.
QString serialSetting(const QString &given, const QString &file, const char *usual)
{
    return !given.isEmpty() ? given : !file.isEmpty() ? file : QString::fromLatin1(usual);
}

bool isTrace(const QString &line)
{
    return line.startsWith(QStringLiteral("下行：")) || line.startsWith(QStringLiteral("上行："));
}

} // namespace

bool ProvisionPlan::loadUnits(const QString &csvPath, QString *error)
{
    // A spreadsheet saves UTF-8 (with a byte order mark) or the system's GBK.
    QString text;
    QByteArray raw;
    if (!gbk::readTextFile(csvPath, &text, error, &raw))
        return false;
    // ... or, saved as Unicode text, UTF-16 with its byte order mark.
    if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF"))
        text = QStringDecoder(raw.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)(raw);
    else if (gbk::looksLikeUtf8(raw))
        text = QString::fromUtf8(raw);
    raw.clear();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Line by line, without a second copy of a table that may hold a
    // factory's year of units. Lines end in LF or CR LF, or in CR alone
    // (older spreadsheets on a Mac).
    const auto lines = QStringTokenizer{text, text.contains(u'\n') ? u'\n' : u'\r'};
    unitKey = UnitKey::None;
    unitNumbers.clear();
    unitValues.clear();
    QHash<QString, int> keyLine;
    QHash<QString, int> serialLine;
    int serialColumn = -1;
    const QRegularExpression number(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    auto fail = [&](int line, const QString &why) {
        // The reason quotes the file: its control characters are shown, not
        // let loose on the terminal.
        *error = QStringLiteral("%1 第%2行：%3").arg(csvPath).arg(line).arg(traffictext::escapeControls(why));
        return false;
    };
    int i = -1;
    for (const QStringView view : lines) {
        ++i;
        QString line = view.toString();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        QStringList fields;
        if (QString why; !csvFields(line, &fields, &why))
            return fail(i + 1, why);
        if (unitKey == UnitKey::None) {
            const QString first = fields[0].toUpper();
            if (first != QLatin1String("IMEI") && first != QLatin1String("PORT"))
                return fail(i + 1, QStringLiteral("第一列的标题应为 IMEI 或 PORT，实为“%1”").arg(fields[0]));
            unitKey = first == QLatin1String("IMEI") ? UnitKey::Imei : UnitKey::Port;
            if (fields.size() < 2)
                return fail(i + 1, QStringLiteral("没有参数列"));
            for (int c = 1; c < fields.size(); ++c) {
                if (!number.match(fields[c]).hasMatch())
                    return fail(i + 1, QStringLiteral("列标题“%1”不是参数号（四位十六进制）").arg(fields[c]));
                if (unitNumbers.contains(fields[c].toUpper()))
                    return fail(i + 1, QStringLiteral("参数 %1 的列重复").arg(fields[c]));
                unitNumbers << fields[c].toUpper();
            }
            serialColumn = int(unitNumbers.indexOf(ParameterRow::lockedNumber())) + 1; // 0: none
            if (serialColumn == 0)
                serialColumn = -1;
            continue;
        }
        if (fields.size() != unitNumbers.size() + 1)
            return fail(i + 1, QStringLiteral("应有 %1 列，实有 %2 列").arg(unitNumbers.size() + 1).arg(fields.size()));
        QString key = fields[0];
        // A port path in the table is taken as given on the command line:
        // a relative one is the working folder's.
        if (unitKey == UnitKey::Port && key.contains(QLatin1Char('/')))
            key = QFileInfo(portFolder.isEmpty() ? QDir::current() : QDir(portFolder), key).absoluteFilePath();
        if (key.isEmpty())
            return fail(i + 1, QStringLiteral("第一列为空"));
        if (keyLine.contains(key))
            return fail(i + 1, QStringLiteral("%1 重复（第%2行已有）").arg(key).arg(keyLine.value(key)));
        keyLine.insert(key, i + 1);
        unitValues.insert(key, fields.mid(1));
        // A serial number goes to one unit only.
        if (serialColumn >= 0 && !fields[serialColumn].isEmpty()) {
            if (const int earlier = serialLine.value(fields[serialColumn]); earlier > 0)
                return fail(i + 1, QStringLiteral("序列号 %1 重复（第%2行已有）").arg(fields[serialColumn]).arg(earlier));
            serialLine.insert(fields[serialColumn], i + 1);
        }
    }
    if (unitKey == UnitKey::None)
        return fail(1, QStringLiteral("没有标题行"));
    return true;
}

QString ProvisionPlan::portKey(const QString &port) const
{
    // "ttyUSB0" in the table names /dev/ttyUSB0 as a run's pattern finds it.
    const QString bare = port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : QString();
    return !unitValues.contains(port) && !bare.isEmpty() && unitValues.contains(bare) ? bare : port;
}

QStringList ProvisionPlan::unitEdits(const QString &key) const
{
    QStringList edits;
    const QStringList values = unitValues.value(key);
    for (int c = 0; c < values.size(); ++c)
        if (!values[c].isEmpty())
            edits << unitNumbers[c] + QLatin1Char('=') + values[c];
    return edits;
}

bool ProvisionPlan::writesLockedRow() const
{
    return accesscodes::levelFor(accessCode) >= int(AccessLevel::Full);
}

bool ProvisionPlan::check(QString *error)
{
    // Loaded anew: the files may have changed since.
    script.reset();
    configuration.reset();
    Session s;
    LoadOutcome loaded;
    if (!prepareSession(s, *this, error, &loaded))
        return false;
    configuration = std::make_shared<const LoadedConfiguration>(s.files().loaded(loaded));
    script = std::make_shared<ScriptHost>();
    script->shareEngine(s.script());
    if (!accessCode.isEmpty() && accesscodes::levelFor(accessCode) == 0) {
        *error = QStringLiteral("授权码无效");
        return false;
    }
    auto checkEdits = [&](const QStringList &edits, const QString &where) {
        for (const QString &e : edits) {
            QString number, text;
            if (!parameteredits::split(e, &number, &text)) {
                *error = QStringLiteral("%1“%2”应写成 参数号=值").arg(where, e);
                return false;
            }
            if (const QString why = parameteredits::edit(s.parameters(), s.lists().main, number, text, false); !why.isEmpty()) {
                *error = where + why;
                return false;
            }
            if (number.compare(ParameterRow::lockedNumber(), Qt::CaseInsensitive) == 0 && !writesLockedRow()) {
                // A lower code would leave the row out of the writing.
                *error = QStringLiteral("%1写入参数 %2 需要%3（--access-code）")
                             .arg(where, ParameterRow::lockedNumber(),
                                  accessCode.isEmpty() ? QStringLiteral("授权码") : QStringLiteral("最高一级的授权码"));
                return false;
            }
        }
        return true;
    };
    if (!checkEdits(sets, QStringLiteral("--set ")))
        return false;
    s.parameters().editor().setRowsFixed(true); // nothing is applied while checking
    for (auto it = unitValues.cbegin(); it != unitValues.cend(); ++it)
        if (!checkEdits(unitEdits(it.key()), QStringLiteral("序列号表 %1：").arg(it.key())))
            return false;
    return serialsDiffer(s, error);
}

bool ProvisionPlan::serialsDiffer(Session &s, QString *error) const
{
    // Texts that differ are one serial number when they give the row the
    // same bytes: a text and its "HEX:" digits. Equal texts were refused
    // as the table was read; only a table holding both forms needs this.
    const qsizetype column = unitNumbers.indexOf(ParameterRow::lockedNumber());
    const int row = s.lists().main.findRow(ParameterRow::lockedNumber());
    if (column < 0 || row < 0)
        return true;
    auto isHex = [column](const QStringList &values) { return values.value(column).startsWith(QLatin1String("HEX:")); };
    if (std::none_of(unitValues.cbegin(), unitValues.cend(), isHex) || std::all_of(unitValues.cbegin(), unitValues.cend(), isHex))
        return true;
    const ParameterRow serialRow = s.lists().main.row(row);
    QHash<QByteArray, QString> owners; // bytes -> unit key
    for (auto it = unitValues.cbegin(); it != unitValues.cend(); ++it) {
        QByteArray bytes;
        const QString text = it.value().value(column);
        if (text.isEmpty() || !s.parameters().editor().bytesFor(serialRow, text, &bytes))
            continue;
        if (const QString other = owners.value(bytes); !other.isEmpty()) {
            *error = QStringLiteral("序列号表：%1 与 %2 的序列号是同一个值（HEX:%3）")
                         .arg(other, it.key(), QString::fromLatin1(bytes.toHex().toUpper()));
            return false;
        }
        owners.insert(bytes, it.key());
    }
    return true;
}

QString identifyDevice(const ProvisionPlan &plan, const QString &target)
{
    Session s;
    QString error;
    LoadOutcome loaded;
    if (!prepareSession(s, plan, &error, &loaded))
        return {};
    s.protocol().timeouts.acknowledge = plan.identityWaitMs;
    s.toggleSerialPort(target, serialSetting(plan.baud, loaded.baudText, "57600"),
                       serialSetting(plan.format, loaded.formatText, "8N1"));
    if (!s.channel().isSerialOpen())
        return {};
    QString unreadable;
    return imeiText(s.protocol().readImei(), &unreadable);
}

QString ProvisionOutcome::line() const
{
    QString text = QStringLiteral("%1\t%2\t%3\t%4\t%5 s")
                       .arg(port, imei.isEmpty() ? QStringLiteral("-") : imei,
                            version.isEmpty() ? QStringLiteral("-") : version, resultText())
                       .arg(elapsedMs / 1000.0, 0, 'f', 2);
    if (!passed)
        text += QStringLiteral("\t%1：%2").arg(step, reason);
    return text;
}

ProvisionOutcome provisionDevice(const ProvisionPlan &plan, const QString &target, UnitRegistry *units,
                                 const ProvisionProgress &progress)
{
    auto stepBegins = [&](const char *step, const QString &imei = {}) {
        if (progress)
            progress(QString::fromUtf8(step), imei);
    };
    QElapsedTimer clock;
    clock.start();
    ProvisionOutcome out;
    const bool tcp = target.startsWith(QLatin1String("tcp:"));
    out.port = tcp ? target.mid(4) : target;
    // A station that stops cuts its units off: what was under way is
    // recorded as interrupted, at the step it had reached.
    const bool cutOff = units && units->isInterrupted();
    auto finish = [&](const QString &step = {}, const QString &reason = {}) {
        const bool interrupted = units && units->isInterrupted() && !step.isEmpty();
        out.passed = step.isEmpty();
        out.interrupted = interrupted;
        out.step = step;
        out.reason = interrupted ? QStringLiteral("工位停止时配置未完成") : traffictext::escapeControls(reason);
        out.elapsedMs = clock.elapsed();
        out.finishedAt = QDateTime::currentDateTime();
        return out;
    };

    // A unit that ends before telling its IMEI is no twin of another.
    bool toldImei = false;
    const auto identity = qScopeGuard([&] {
        if (units && !toldImei)
            units->unidentified(out.port);
    });
    Session s;
    QString error;
    LoadOutcome loaded;
    if (!prepareSession(s, plan, &error, &loaded))
        return finish(QStringLiteral("打开"), error);
    // What the device and the program said, for the reason of a failure.
    QString lastSaid, lastAnswer;
    QObject::connect(&s.reporter(), &Reporter::logLine, [&](const QString &line) {
        // A device that never stops talking would fill a reason with its
        // whole stream: the start of the answer tells what it was.
        constexpr qsizetype quoted = 120; // "上行：" and about 38 bytes
        if (line.startsWith(QStringLiteral("上行：")))
            lastAnswer = line.size() > quoted ? line.left(quoted).trimmed() + QStringLiteral(" …") : line;
        else if (line.startsWith(QStringLiteral("下行：")))
            lastAnswer.clear(); // an answer is that of the command sent last
        else if (!isTrace(line))
            lastSaid = line;
    });
    auto reason = [&](const QString &otherwise) {
        if (!s.channel().isOpen())
            return QStringLiteral("通道在操作中断开");
        QString why = lastSaid.isEmpty() ? otherwise : lastSaid;
        if (!lastAnswer.isEmpty())
            why += QStringLiteral("；设备应答 ") + lastAnswer.trimmed();
        return why;
    };

    if (cutOff)
        return finish(QStringLiteral("打开"));
    // The stop reaches the unit's waits by ending its connection.
    QTimer stopWatch;
    if (units) {
        QObject::connect(&stopWatch, &QTimer::timeout, [&] {
            if (!units->isInterrupted())
                return;
            stopWatch.stop();
            if (s.channel().isSerialOpen())
                s.channel().closeSerial();
            else if (s.channel().isOpen())
                s.channel().disconnectTcp();
        });
        stopWatch.start(50);
    }

    // Open, as the open button (or a TCP connection) does. Until the unit
    // has told who it is (the channel selection that ends the opening
    // included), a reply is waited for the identity wait only: a unit that
    // does not answer is told at once, not after the long reply timeout a
    // parameter write may need.
    const int replyWaitMs = s.protocol().timeouts.acknowledge;
    s.protocol().timeouts.acknowledge = plan.identityWaitMs;
    stepBegins("打开");
    if (tcp) {
        const QString hostPort = target.mid(4);
        QString host, portText;
        DeviceChannel::splitAddress(hostPort, &host, &portText);
        constexpr int connectLimitMs = 10000;
        bool connected = false;
        const auto watch = QObject::connect(&s.channel(), &DeviceChannel::tcpConnected, [&] { connected = true; });
        QElapsedTimer connecting;
        connecting.start();
        const bool open = s.connectMaintenanceAndWait(host, plan.password, quint16(portText.toUInt()), connectLimitMs);
        QObject::disconnect(watch);
        // Never connected (refused, or no answer in time), or connected
        // and then dropped by the device, with what it said first.
        if (!open && !connected)
            return finish(QStringLiteral("打开"),
                          QStringLiteral("无法连接 %1：%2")
                              .arg(hostPort, connecting.elapsed() >= connectLimitMs
                                                 ? QStringLiteral("%1 秒内未连上").arg(connectLimitMs / 1000)
                                                 : s.channel().tcpError()));
        if (!open)
            return finish(QStringLiteral("打开"),
                          QStringLiteral("连接 %1 后设备断开了连接（%2）").arg(hostPort, s.channel().tcpError())
                              + (lastAnswer.isEmpty() ? QString() : QStringLiteral("；设备应答 ") + lastAnswer.trimmed()));
    } else {
        s.toggleSerialPort(target, serialSetting(plan.baud, loaded.baudText, "57600"),
                           serialSetting(plan.format, loaded.formatText, "8N1"));
        if (!s.channel().isSerialOpen())
            return finish(QStringLiteral("打开"),
                          QStringLiteral("无法打开串口 %1：%2").arg(target, s.channel().openError()));
    }

    // Who it is.
    stepBegins("识别");
    out.version = deviceText(s.protocol().readVersion());
    QString unreadable;
    if (!out.version.isEmpty())
        out.imei = imeiText(s.protocol().readImei(), &unreadable);
    s.protocol().timeouts.acknowledge = replyWaitMs;
    if (out.version.isEmpty())
        return finish(QStringLiteral("识别"), reason(QStringLiteral("DTU版本号读取失败")));
    if (out.imei.isEmpty())
        return finish(QStringLiteral("识别"), unreadable.isEmpty() ? reason(QStringLiteral("IMEI读取失败")) : unreadable);
    // A device that sent its version reply twice: the second copy came
    // in answer to the IMEI request.
    if (out.imei == out.version) {
        const QString imei = out.imei;
        out.imei.clear();
        return finish(QStringLiteral("识别"),
                      QStringLiteral("IMEI读取失败：应答与版本号相同（%1），设备可能重复了上一个应答").arg(imei));
    }
    if (units) {
        toldImei = true;
        const UnitRegistry::Decision taken = units->identified(out.port, out.imei);
        if (taken.kind != UnitRegistry::Decision::Go) {
            finish(taken.step, taken.reason);
            out.skipped = taken.kind == UnitRegistry::Decision::Skip;
            return out;
        }
    }
    if (!plan.accessCode.isEmpty())
        s.applyAccessCode(plan.accessCode);
    QStringList edits = plan.sets;
    QStringList ownEdits;
    if (plan.unitKey != ProvisionPlan::UnitKey::None) {
        const QString key = plan.unitKey == ProvisionPlan::UnitKey::Imei ? out.imei : plan.portKey(out.port);
        if (!plan.unitValues.contains(key))
            return finish(QStringLiteral("序列号"), QStringLiteral("序列号表中没有 %1").arg(key));
        ownEdits = plan.unitEdits(key);
        edits += ownEdits;
    }

    // What the file says, before the device's values replace it.
    ParameterTable &list = s.lists().main;
    QVector<QPair<QString, QString>> fileValues;
    for (int i = 0; i < list.size(); ++i)
        if (!list.row(i).isHeader() && !list.row(i).hexValue.isEmpty())
            fileValues.append({list.row(i).number, list.row(i).hexDigits()});
    stepBegins("读取", out.imei);
    if (!s.parameters().readParameters())
        return finish(QStringLiteral("读取"), reason(QStringLiteral("参数读取失败")));

    // The file's values, then the edits, as the editor takes them.
    for (const auto &[number, digits] : std::as_const(fileValues))
        s.parameters().putRowValue(list, list.findRow(number), hex::bytesToHexText(hex::hexTextToBytes(digits)));
    for (const QString &e : std::as_const(edits)) {
        QString number, text;
        parameteredits::split(e, &number, &text);
        if (const QString why = parameteredits::edit(s.parameters(), list, number, text, true); !why.isEmpty())
            return finish(QStringLiteral("写入"), why);
    }

    // The serial number this unit is to get (0091 goes out only with the
    // access code), claimed before the first write. The outcome names it
    // only once the unit is read back holding it.
    QString granted;
    auto heldSerial = [&] {
        const int i = list.findRow(ParameterRow::lockedNumber());
        return i >= 0 && !granted.isEmpty() && !list.row(i).hexValue.isEmpty() && list.row(i).valueText == granted
                   ? granted
                   : QString();
    };
    if (units) {
        const int serialRow = list.findRow(ParameterRow::lockedNumber());
        const QString serial = serialRow >= 0 && plan.writesLockedRow() && !list.row(serialRow).hexValue.isEmpty()
                                   ? list.row(serialRow).valueText
                                   : QString();
        const bool fromTable = std::any_of(ownEdits.cbegin(), ownEdits.cend(), [](const QString &e) {
            return e.startsWith(ParameterRow::lockedNumber(), Qt::CaseInsensitive);
        });
        const UnitRegistry::Decision may = units->beforeWrite(out.port, out.imei, serial, fromTable);
        if (may.kind != UnitRegistry::Decision::Go)
            return finish(may.step, may.reason);
        // A trace before the first write: the unit is journalled as under
        // way and its serial number claimed in the record store, so that a
        // crash from here on leaves a unit that is named on the next run,
        // and no other station can give the serial number out again.
        UnitClaim claim;
        claim.unit = out;
        claim.unit.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        claim.unit.serial = serial;
        claim.unit.underWay = true;
        claim.unit.step = QStringLiteral("写入");
        claim.unit.finishedAt = QDateTime::currentDateTime();
        claim.claimSerial = !serial.isEmpty() && (fromTable || !plan.sharedSerial);
        // A table that names each IMEI's serial number is not overruled.
        claim.mayKeepHeld = !(fromTable && plan.unitKey == ProvisionPlan::UnitKey::Imei);
        out.key = claim.unit.key;
        // A stop that came while the unit waited: nothing is written.
        if (units->isInterrupted())
            return finish(QStringLiteral("写入"));
        const ClaimAnswer answer = units->claim(claim);
        units->claimAnswered(out.imei, serial, answer);
        if (!answer.granted)
            return finish(answer.step, answer.reason);
        if (units->isInterrupted())
            return finish(QStringLiteral("写入"));
        // A unit provisioned before keeps the serial number it holds.
        if (answer.serial != serial) {
            if (const QString why = parameteredits::edit(s.parameters(), list, ParameterRow::lockedNumber(),
                                                         answer.serial, true);
                !why.isEmpty())
                return finish(QStringLiteral("序列号"), why);
        }
        granted = answer.serial;
    }

    // The row being written when a write fails is one that failed, and
    // the answer then known is that row's own (if any came).
    QString writing, firstFailure;
    const QMetaObject::Connection rowWatch = QObject::connect(
        &s.parameters(), &ParameterIo::rowSelected, [&](ParameterTable *table, int i) { writing = table->row(i).number; });
    const QMetaObject::Connection failureWatch = QObject::connect(&s.reporter(), &Reporter::logLine, [&](const QString &line) {
        if (!line.contains(QStringLiteral("失败")) || isTrace(line))
            return;
        out.failedRows << QStringLiteral("%1: %2").arg(writing, line);
        if (firstFailure.isEmpty())
            firstFailure = lastAnswer.isEmpty() ? line : line + QStringLiteral("；设备应答 ") + lastAnswer.trimmed();
    });
    // Every row is written in its turn: edited rows need not go first.
    stepBegins("写入", out.imei);
    s.lists().clearPending();
    const int failures = s.parameters().batchWrite(list);
    QObject::disconnect(rowWatch);
    QObject::disconnect(failureWatch);
    // The first row that failed is the reason, not what the rows written
    // after it said.
    if (failures != 0) {
        const QString why = firstFailure.isEmpty() || !s.channel().isOpen() ? reason(QStringLiteral("参数写入失败"))
                                                                           : firstFailure;
        // Whether the serial number went in, from the unit itself.
        if (const int i = list.findRow(ParameterRow::lockedNumber()); i >= 0 && !granted.isEmpty() && s.channel().isOpen()) {
            list.setHexValue(i, QString());
            if (s.parameters().readParameters())
                out.serial = heldSerial();
        }
        return finish(QStringLiteral("写入"), why);
    }
    // What went out: every numbered row but those left out for the access level.
    const QStringList leftOut = s.parameters().lockedRowsLeftOut();
    QVector<QPair<QString, QString>> written;
    QByteArray digestText;
    for (int i = 0; i < list.size(); ++i) {
        const ParameterRow &row = list.row(i);
        if (row.isHeader() || leftOut.contains(row.number))
            continue;
        written.append({row.number, row.hexValue});
        digestText += (row.number + QLatin1Char('=') + row.hexValue + QLatin1Char('\n')).toUtf8();
    }
    out.configDigest = QString::fromLatin1(QCryptographicHash::hash(digestText, QCryptographicHash::Sha256).toHex());

    // Read back and compare every row with what was written. The rows
    // forget the written values first: a row the device leaves out of its
    // reply must not pass on what the station itself put there.
    stepBegins("校验", out.imei);
    // Rows no read asks for ("0000") cannot be checked: never a failure.
    written.removeIf([&list](const auto &row) { return !list.row(list.findRow(row.first)).isAskedFor(); });
    for (const auto &row : std::as_const(written))
        list.setHexValue(list.findRow(row.first), QString());
    lastSaid.clear();
    if (!s.parameters().readParameters())
        return finish(QStringLiteral("校验"), reason(QStringLiteral("参数读回失败")));
    out.serial = heldSerial();
    const QStringList toldTwoWays = s.parameters().contradictedRows();
    for (const auto &[number, hexValue] : std::as_const(written)) {
        const int i = list.findRow(number);
        const QString now = i >= 0 ? list.row(i).hexValue : QString();
        if (toldTwoWays.contains(number))
            out.failedRows << QStringLiteral("%1: 写入 %2，读回两个不同的值").arg(number, hexValue);
        else if (now.isEmpty())
            out.failedRows << QStringLiteral("%1: 写入 %2，设备未报回").arg(number, hexValue);
        else if (now != hexValue)
            out.failedRows << QStringLiteral("%1: 写入 %2，读回 %3").arg(number, hexValue, now);
    }
    if (!out.failedRows.isEmpty())
        return finish(QStringLiteral("校验"), QStringLiteral("%1 个参数读回与写入不符").arg(out.failedRows.size()));
    // Its IMEI turned up on another port while it was being written.
    if (units && !units->isSole(out.imei))
        return finish(QStringLiteral("识别"), QStringLiteral("IMEI %1 同时出现在另一串口").arg(out.imei));
    return finish();
}
