/*
 * Plays the configured device behind a pseudo-terminal or TCP endpoint. feed takes incoming bytes
 * and splits them into command frames, Modbus requests, modem AT lines and noise. Each handler
 * answers through sendReply, which applies the fault settings and passes the bytes to transmit.
 * transmit paces them with a LinePacer once a line speed is set, then sends them out by the output
 * signal with the line to answer. useScript supplies the command codes and frame prefix, and
 * loadParameters the parameter values; m_replies counts replies so that faults can aim at a given
 * one.
 */
#include "sim/SimulatedDevice.h"

#include "link/HexCodec.h"
#include "params/ParameterFile.h"
#include "protocol/CommandFrame.h"
#include "script/ScriptHost.h"
#include "sim/LinePacer.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QtMath>

#include <cstring>

namespace {

const char *const kScriptCommands[] = {"CMD_GETPARAM", "CMD_REPLYCONFIG", "CMD_GETDTUVER", "CMD_RESET",
                                       "CMD_GETSTATUS", "CMD_GETCSQ",     "CMD_SETSTATUS", "CMD_SETDEFAULT"};

// Big-endian: bytes 12 34 at `at` give 0x1234. Callers check that both bytes are there.
quint16 word(const QByteArray &b, int at)
{
    return quint16(uchar(b[at]) << 8 | uchar(b[at + 1]));
}

// A frame needs at least the address, the function and the two CRC bytes; the last two must equal
// the CRC of all the bytes before them.
bool modbusCrcOk(const QByteArray &frame)
{
    return frame.size() >= 4 && hex::modbusCrcBytes(frame.left(frame.size() - 2)) == frame.right(2);
}

QByteArray withCrc(const QByteArray &body)
{
    return body + hex::modbusCrcBytes(body);
}

} // namespace

SimulatedDevice::SimulatedDevice(QObject *parent) : QObject(parent)
{
    m_uptime.start();
    refreshInputs();
}

// Stops at the first name the script cannot answer, keeping the codes already read. The PrevCmd()
// bytes sit between the length and the code of received frames, and of replies built with them.
bool SimulatedDevice::useScript(ScriptHost &script, QString *error)
{
    for (const char *name : kScriptCommands) {
        const ScriptResult r = script.getCmd(QLatin1String(name));
        if (!r.ok) {
            *error = QStringLiteral("GetCmd(\"%1\") failed: %2").arg(QLatin1String(name), r.error);
            return false;
        }
        m_codes[QLatin1String(name)] = hex::commandCodeFromText(r.text);
    }
    const ScriptResult prefix = script.evaluate(QStringLiteral("PrevCmd();"));
    if (!prefix.ok) {
        *error = QStringLiteral("PrevCmd() failed: ") + prefix.error;
        return false;
    }
    m_prefix = hex::hexTextToBytes(prefix.text);
    return true;
}

bool SimulatedDevice::loadParameters(const QString &configPath, const QString &extensionPath, QString *error)
{
    // The first four hex digits of cmdId give the parameter number. The value text after its first
    // four characters is hex for the bytes; it is stored twice, so that CMD_SETDEFAULT can restore
    // the loaded value.
    auto fill = [](const ParameterFile &file, ParameterSet &set) {
        set.clear();
        for (const ParameterEntry &e : file.params()) {
            const int number = hex::hexToInt(e.cmdId.left(4));
            // A row numbered 0 is written like any other, and never asked for.
            if (e.cmdId.isEmpty() || number < 0)
                continue;
            const QByteArray value = hex::hexTextToBytes(e.value.mid(4));
            set[quint16(number)] = {value, value};
        }
    };
    // An empty path leaves that set as it was.
    if (!configPath.isEmpty()) {
        ParameterFile file;
        if (!file.load(configPath, error))
            return false;
        fill(file, m_main);
        // Without an extension file the main list is channel 1. With one, ExParamChannel gives the
        // main list's channel, and the device starts on it.
        m_mainChannel = file.text("ExParamFile").trimmed().isEmpty() ? 1 : file.integer("ExParamChannel");
        m_channel = m_mainChannel;
    }
    if (!extensionPath.isEmpty()) {
        ParameterFile file;
        if (!file.load(extensionPath, error))
            return false;
        fill(file, m_interface);
    }
    return true;
}

// Stale bytes set for reply 0 meet each new line at once, unpaced; for a later reply,
// dropsInThisReply sends them.
void SimulatedDevice::greet(QObject *to)
{
    if (!faults.staleBytes.isEmpty() && faults.staleAfterReply == 0)
        emit output(faults.staleBytes, to);
}

void SimulatedDevice::startChatter()
{
    if (faults.chatterMs > 0 && !m_chatter) {
        m_chatter = new QTimer(this);
        connect(m_chatter, &QTimer::timeout, this, [this] {
            // Data relayed from the data centre, as a device in transparent
            // mode passes it on, to every line (addressed to the device itself).
            transmit("centre " + QByteArray::number(++m_chatterCount) + "\r\n", this);
        });
        m_chatter->start(faults.chatterMs);
    }
    if (faults.streamBytesPerSecond > 0 && !m_stream) {
        // A busy field bus passed on: numbered lines of printable text, each
        // with one of the other control bytes, ending CR LF.
        for (char control = 0; control < 0x20; ++control) {
            if (control == '\n' || control == '\r')
                continue;
            m_streamText += QByteArray::number(int(control)).rightJustified(2, '0') + ' ';
            for (int i = 0; i < 60; ++i)
                m_streamText += char(0x21 + (control * 7 + i) % 94);
            m_streamText += QByteArray(" ") + control + "\r\n";
        }
        m_stream = new QTimer(this);
        m_stream->setTimerType(Qt::PreciseTimer);
        connect(m_stream, &QTimer::timeout, this, &SimulatedDevice::streamDue);
        m_streamClock.start();
        m_stream->start(5); // in small pieces, as a serial adapter hands them on
    }
}

void SimulatedDevice::streamDue()
{
    // As many bytes as the rate asks for since the stream began (a paced line
    // is no faster than its own speed).
    const qint64 rate = m_baud > 0 ? qMin<qint64>(faults.streamBytesPerSecond, m_baud / 10) : faults.streamBytesPerSecond;
    // Due counts from the stream's start, capped at a tenth of the baud rate. At 960 bytes a
    // second, 125 ms in, 120 bytes are due; with 100 already sent, this piece is 20. The text
    // resumes where the last piece stopped and wraps to its start.
    const qint64 due = m_streamClock.nsecsElapsed() / 1000 * rate / 1000000 - m_streamSent;
    QByteArray piece;
    for (qint64 at = m_streamSent % m_streamText.size(); piece.size() < due; at = 0)
        piece += m_streamText.mid(at, due - piece.size());
    if (piece.isEmpty())
        return;
    m_streamSent += piece.size();
    transmit(piece, this);
}

// Replacing the pacer drops whatever the old one still held; a baud of 0 or less sends unpaced.
void SimulatedDevice::setLineSpeed(int baud)
{
    m_baud = qMax(0, baud);
    delete m_pacer;
    m_pacer = nullptr;
    if (m_baud > 0) {
        m_pacer = new LinePacer(m_baud, this);
        connect(m_pacer, &LinePacer::piece, this, &SimulatedDevice::output);
    }
}

void SimulatedDevice::transmit(const QByteArray &bytes, QObject *to)
{
    if (m_pacer)
        m_pacer->send(bytes, to);
    else
        emit output(bytes, to);
}

// A set override wins. Otherwise ownDataCodes sets bit 0x0080, so 0xE025 is answered as 0xE0A5;
// without it, the request's own code comes back.
quint16 SimulatedDevice::dataReplyCode(quint16 request) const
{
    if (faults.dataReplyCode >= 0)
        return quint16(faults.dataReplyCode);
    return faults.ownDataCodes ? quint16(request | 0x0080) : request;
}

// Called once per reply and once per chunk of dropped noise, so m_replies numbers them from 1.
// Stale bytes follow reply staleAfterReply to the line that asked, after any delay and split
// pause. Returns true only at reply hangUpAtReply, and only while m_hungUp is clear.
bool SimulatedDevice::dropsInThisReply()
{
    ++m_replies;
    if (!faults.staleBytes.isEmpty() && m_replies == faults.staleAfterReply) {
        // Left behind after this reply, apart from it.
        QObject *to = m_source;
        QTimer::singleShot(faults.firstByteDelayMs + faults.splitPauseMs + 30, this,
                           [this, to] { transmit(faults.staleBytes, to); });
    }
    return faults.hangUpAtReply > 0 && m_replies == faults.hangUpAtReply && !m_hungUp;
}

void SimulatedDevice::dropLine(QObject *to)
{
    m_hungUp = true;
    emit event(QStringLiteral("line dropped"));
    emit lineDropped(to);
}

// The TCP endpoint calls this for each accepted connection, so the buffer and password start
// afresh. With random link faults, a connection is drawn silent with a chance of 1 in 8.
void SimulatedDevice::startConnection()
{
    m_buffer.clear();
    m_password.clear();
    m_expectPassword = true;
    if (faults.randomSeed != 0 && faults.randomLinkFaults) {
        // Each connection may be one that is taken and never answered.
        m_hungUp = false;
        m_connectionSilent = randomDraw(8) == 0;
    }
}

// The generator is made at the first draw from randomSeed, so the same seed and the same traffic
// replay the same faults.
quint32 SimulatedDevice::randomDraw(quint32 range)
{
    if (!m_random)
        m_random = std::make_unique<QRandomGenerator>(faults.randomSeed);
    return m_random->bounded(range);
}

void SimulatedDevice::feed(const QByteArray &bytes, QObject *from)
{
    emit received(bytes);
    if (from != m_source)
        m_buffer.clear(); // another line: a half frame from elsewhere is void
    m_source = from;
    if (m_expectPassword) {
        // The program writes the password alone, right after connecting:
        // the first bytes of a connection, up to a frame header if one
        // follows in the same piece.
        const qsizetype frame = bytes.indexOf("\xAA\x55");
        // For a piece of four text bytes followed by AA 55, the four bytes are the password and
        // the frame goes to the buffer. A piece that starts with the header gives an empty
        // password.
        m_password = bytes.left(frame < 0 ? bytes.size() : frame);
        emit event(QStringLiteral("password: ") + QString::fromLatin1(m_password));
        m_expectPassword = false;
        m_buffer += bytes.mid(m_password.size());
    } else {
        m_buffer += bytes;
    }
    for (;;) {
        if (m_buffer.isEmpty())
            return;
        if (m_buffer.startsWith("\xAA\x55")) {
            if (m_buffer.size() < 4)
                return;
            // The length word counts what follows the first four bytes: 00 0A makes a 14-byte
            // frame. A partial frame waits for the next feed.
            const int total = word(m_buffer, 2) + 4;
            if (m_buffer.size() < total)
                return;
            const QByteArray f = m_buffer.left(total);
            m_buffer.remove(0, total);
            // The checksum may match in either of the two forms checksumMatches distinguishes; the
            // form that matched is kept in m_replyMasked for the reply.
            if (frame::checksumMatches(f, true))
                withCommandFaults([&] { handleFrame(f, true); });
            else if (frame::checksumMatches(f, false))
                withCommandFaults([&] { handleFrame(f, false); });
            else
                emit event(QStringLiteral("frame with a bad checksum ignored: ") + hex::bytesToTraceText(f));
            continue;
        }
        const bool modbusStart = uchar(m_buffer[0]) == modbusSlave
                                 && (m_buffer.size() < 2 || m_buffer[1] == 0x03 || m_buffer[1] == 0x10);
        if (modbusStart) {
            if (m_buffer.size() < 8)
                return;
            // Function 3 requests are 8 bytes long. Function 16 adds a byte count at offset 6 and
            // that many data bytes, so writing two registers takes 13 bytes.
            int total = 8;
            if (m_buffer[1] == 0x10) {
                if (m_buffer.size() < 7)
                    return;
                total = 9 + uchar(m_buffer[6]);
            }
            if (m_buffer.size() < total)
                return;
            const QByteArray request = m_buffer.left(total);
            // A request with a bad CRC stays in the buffer and falls through to the AT and noise
            // handling below.
            if (modbusCrcOk(request)) {
                m_buffer.remove(0, total);
                handleModbus(request);
                continue;
            }
        }
        // AT commands, as the modem inside the device answers them.
        if (m_buffer.startsWith("AT")) {
            // The line ends at the first CR, or else the first LF. With neither, fewer than 64
            // bytes wait for more, and 64 or more are taken as one line.
            const qsizetype end = m_buffer.indexOf('\r') >= 0 ? m_buffer.indexOf('\r') : m_buffer.indexOf('\n');
            if (end < 0 && m_buffer.size() < 64)
                return;
            const QByteArray line = m_buffer.left(end < 0 ? m_buffer.size() : end).trimmed();
            m_buffer.remove(0, end < 0 ? m_buffer.size() : end + 1);
            handleAtCommand(line);
            continue;
        }
        // Anything else is line noise, dropped up to the next frame header.
        const qsizetype next = m_buffer.indexOf("\xAA\x55", 1);
        // With no later header, everything goes except a final 0xAA that may start one; a buffer
        // holding just that byte waits.
        const qsizetype drop = next < 0 ? (m_buffer.endsWith('\xAA') ? m_buffer.size() - 1 : m_buffer.size()) : next;
        if (drop <= 0)
            return;
        if (dropsInThisReply()) {
            m_buffer.clear();
            dropLine(m_source); // data, no command: gone while it comes in
            return;
        }
        m_buffer.remove(0, drop);
    }
}

// Every line gets OK. AT+CSQ and AT+CGSN, in any letter case, first get the signal quality
// followed by ",99", or the IMEI. These answers are not frames, so the frame corruptions leave
// them alone.
void SimulatedDevice::handleAtCommand(const QByteArray &line)
{
    emit event(QStringLiteral("modem command ") + QString::fromLatin1(line));
    QByteArray answer = "\r\nOK\r\n";
    if (line.toUpper() == "AT+CSQ")
        answer = "\r\n+CSQ: " + QByteArray::number(signalQuality) + ",99\r\n" + answer;
    else if (line.toUpper() == "AT+CGSN")
        answer = "\r\n" + imei + "\r\n" + answer;
    sendReply(answer, false);
}

// Channel 0 selects the extension set when one was loaded; otherwise the main set answers.
SimulatedDevice::ParameterSet &SimulatedDevice::currentSet()
{
    return m_channel == 0 && !m_interface.isEmpty() ? m_interface : m_main;
}

void SimulatedDevice::handleFrame(const QByteArray &f, bool masked)
{
    m_replyMasked = masked;
    const int p = int(m_prefix.size());
    // Header, length, prefix, code and a two-byte checksum make 8 bytes plus the prefix, and
    // anything shorter is refused. Whatever lies between the code and the checksum is the data.
    if (f.size() < 8 + p) {
        sendAck(false);
        return;
    }
    const quint16 code = word(f, 4 + p);
    const QByteArray data = f.mid(6 + p, f.size() - 8 - p);
    emit event(QStringLiteral("command %1, %2 data bytes").arg(code, 4, 16, QLatin1Char('0')).arg(data.size()));

    if (code == 0xE022) { // work-mode switch: no prefix in the answer
        if (++m_workModeRequests <= faults.ignoreWorkModeAttempts)
            return;
        // Accepted only as 14 bytes: the mode byte, then a fixed 13-byte text. A refusal keeps the
        // old mode.
        const bool ok = data.size() == 14 && data.mid(1) == "QARNIVOLTEMBU";
        if (ok)
            m_workMode = uchar(data[0]);
        sendAck(ok && !faults.refuseAll, false);
        return;
    }
    if (faults.refuseAll) {
        sendAck(false);
        return;
    }
    if (code == m_codes.value("CMD_GETPARAM") || code == 0x7000) {
        sendFrame(m_codes.value("CMD_REPLYCONFIG"), parameterRecords(data), true);
    } else if (code == m_codes.value("CMD_GETDTUVER")) {
        m_repeating = faults.repeatVersionMs > 0;
        sendFrame(dataReplyCode(code), version, true);
        m_repeating = false;
    } else if (code == m_codes.value("CMD_GETSTATUS")) {
        sendFrame(0xE004, QByteArray(1, char(state)), false);
    } else if (code == m_codes.value("CMD_GETCSQ")) {
        sendFrame(0xE023, QByteArray(1, char(signalQuality)), false);
    } else if (code == m_codes.value("CMD_SETSTATUS")) {
        const bool ok = data.size() == 1;
        // State changes only when the reply will reach the program (repliesReach), so a write the
        // program sees fail is not kept. Defaults, the clock and parameter writes follow the same
        // rule.
        if (ok && repliesReach())
            state = uchar(data[0]);
        sendAck(ok);
    } else if (code == m_codes.value("CMD_RESET")) {
        ++m_resets;
        m_workMode = 0;
        sendAck(true);
    } else if (code == m_codes.value("CMD_SETDEFAULT")) {
        if (repliesReach())
            for (auto *set : {&m_main, &m_interface})
                for (Parameter &param : *set)
                    param.value = param.initial;
        sendAck(true);
    } else if (code == 0xE025) {
        sendFrame(dataReplyCode(code), imei, faults.echoPrefix);
    } else if (code == 0xE00E || code == 0x700E) {
        // Reads add the offset the last clock write left, so the clock runs on from the time that
        // was set. An unparsable time is refused and changes nothing.
        const QDateTime now = QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
        sendFrame(dataReplyCode(code), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1(),
                  faults.echoPrefix);
    } else if (code == 0xE00D || code == 0x700D) {
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(data), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (when.isValid() && repliesReach())
            m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(when);
        sendAck(when.isValid());
    } else if (code == 0xE050) {
        // ignoresChannelSwitch acknowledges the switch yet keeps the old channel, and the channel
        // decides currentSet.
        const bool ok = data.size() == 1 && !faults.refusedWrites.contains(code);
        if (ok && !faults.ignoresChannelSwitch)
            m_channel = uchar(data[0]);
        sendAck(ok);
    } else if (currentSet().contains(code)) {
        if (faults.refuseWrites || faults.refusedWrites.contains(code)) {
            sendAck(false);
            return;
        }
        if (repliesReach() && !faults.unkeptWrites.contains(code))
            currentSet()[code].value = data;
        emit event(QStringLiteral("parameter %1 = %2").arg(code, 4, 16, QLatin1Char('0')).arg(hex::bytesToHexText(data)));
        sendAck(true);
    } else {
        sendAck(false);
    }
}

QByteArray SimulatedDevice::parameterRecords(const QByteArray &numbers)
{
    QByteArray records;
    const ParameterSet &set = currentSet();
    // Numbers are read two bytes each, and an odd last byte is ignored. Each number found gives a
    // record of length (value size + 2), number and value: 0x0102 with value A1 B2 gives 00 04 01
    // 02 A1 B2. Unknown and omitted numbers are skipped; a contradicted number comes twice, first
    // with every bit inverted.
    for (int i = 0; i + 1 < numbers.size(); i += 2) {
        const quint16 number = word(numbers, i);
        const auto it = set.constFind(number);
        if (it == set.constEnd() || faults.omittedRecords.contains(number))
            continue;
        if (faults.contradictedRecords.contains(number)) {
            QByteArray inverted = it->value;
            for (char &c : inverted)
                c = char(~c);
            records += hex::wordToBytes(quint16(inverted.size() + 2)) + hex::wordToBytes(number) + inverted;
        }
        records += hex::wordToBytes(quint16(it->value.size() + 2));
        records += hex::wordToBytes(number);
        records += it->value;
    }
    return records;
}

void SimulatedDevice::sendFrame(quint16 code, const QByteArray &data, bool withPrefix)
{
    sendReply(frame::build(withPrefix ? m_prefix : QByteArray(), code, data, m_replyMasked), true);
}

// True when the coming reply, number m_replies + 1, will arrive intact: not silenced, not
// corrupted and not the reply at which the line is cut.
bool SimulatedDevice::repliesReach() const
{
    const bool cut = faults.hangUpAtReply == m_replies + 1 && !m_hungUp;
    return !faults.silent && !faults.badChecksum && !faults.noHeader && !cut;
}

// Each command gets one draw, with each outcome at 1 in 9 under random link faults and 1 in 8
// without. The settings are put back after handling, so the drawn fault covers only this command's
// reply; delayed sends already carry their bytes.
void SimulatedDevice::withCommandFaults(const std::function<void()> &handle)
{
    if (faults.randomSeed == 0) {
        handle();
        return;
    }
    // One fault (or none) for this command, drawn from the seeded sequence.
    const DeviceFaults base = faults;
    switch (randomDraw(faults.randomLinkFaults ? 9 : 8)) {
    case 0: break; // a good reply
    case 1: faults.silent = true; break;
    case 2: faults.refuseAll = true; break;
    case 3: faults.badChecksum = true; break;
    case 4: faults.splitPauseMs = 30; break;
    case 5: faults.trailingByte = true; break;
    case 6: faults.leadingJunk = true; break;
    case 7: faults.firstByteDelayMs = 40; break;
    default: // the connection breaks in the middle of this reply
        faults.hangUpAtReply = m_replies + 1;
        m_hungUp = false;
        break;
    }
    if (m_connectionSilent)
        faults.silent = true;
    handle();
    faults = base;
}

void SimulatedDevice::sendAck(bool accepted, bool withPrefix)
{
    sendFrame(accepted ? 0x00F0 : 0x00F1, {}, withPrefix);
}

void SimulatedDevice::sendReply(const QByteArray &reply, bool isFrame)
{
    if (faults.silent)
        return;
    // From reply silentFromReply on, replies are counted but not sent, so a value of 3 lets two
    // through. A reply silenced just above is not counted at all.
    if (faults.silentFromReply > 0 && m_replies + 1 >= faults.silentFromReply) {
        ++m_replies;
        return;
    }
    // Frame corruptions: the last checksum byte is XORed with 0x5A, the header is zeroed, junk
    // goes in front (CR LF unless junkBytes is set) and a zero byte goes after.
    QByteArray bytes = reply;
    if (isFrame) {
        if (faults.badChecksum)
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);
        if (faults.noHeader) {
            bytes[0] = 0x00;
            bytes[1] = 0x00;
        }
        if (faults.leadingJunk)
            bytes.prepend(faults.junkBytes.isEmpty() ? QByteArray("\x0D\x0A") : faults.junkBytes);
        if (faults.trailingByte)
            bytes.append('\x00');
    }
    const int delay = faults.firstByteDelayMs;
    // The line is fixed now, so a delayed reply still reaches the line that asked.
    QObject *to = m_source;
    if (dropsInThisReply()) {
        transmit(bytes.left(bytes.size() / 2), to);
        dropLine(to);
        return;
    }
    if (faults.splitPauseMs > 0 && bytes.size() > 1) {
        // splitAt, kept at least one byte short of the end, chooses the cut, or else the middle. A
        // 10-byte reply goes out as 5 bytes after the delay and 5 more splitPauseMs later. A reply
        // on which the line drops sends its first half at once.
        const qsizetype at = faults.splitAt > 0 ? qMin<qsizetype>(faults.splitAt, bytes.size() - 1) : bytes.size() / 2;
        const QByteArray first = bytes.left(at);
        const QByteArray second = bytes.mid(at);
        QTimer::singleShot(delay, this, [this, first, to] { transmit(first, to); });
        QTimer::singleShot(delay + faults.splitPauseMs, this, [this, second, to] { transmit(second, to); });
    } else if (delay > 0) {
        QTimer::singleShot(delay, this, [this, bytes, to] { transmit(bytes, to); });
    } else {
        transmit(bytes, to);
    }
    if (m_repeating)
        QTimer::singleShot(delay + faults.repeatVersionMs, this, [this, bytes, to] { transmit(bytes, to); });
}

// Registers 0 to 15 hold eight 32-bit floats, high word first; inputs 0 to 6 swing between 2 and
// 18 with a period of 2π(4+n) seconds. Register 16+k flips between 0 and 1 every 2+k seconds.
// Registers 20 to 23 are the outputs written by function 16.
void SimulatedDevice::refreshInputs()
{
    // Analogue inputs drift slowly so that the gauges move; AIN7 runs
    // slightly past full scale to show clamping.
    const double t = m_uptime.elapsed() / 1000.0;
    for (int n = 0; n < 8; ++n) {
        const float v = n == 7 ? 21.5f : float(10.0 + 8.0 * qSin(t / (4.0 + n) + n));
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        m_registers[2 * n] = quint16(bits >> 16);
        m_registers[2 * n + 1] = quint16(bits & 0xFFFF);
    }
    for (int k = 0; k < 4; ++k)
        m_registers[16 + k] = quint16((int(t / (2 + k)) + k) % 2);
}

void SimulatedDevice::handleModbus(const QByteArray &request)
{
    if (!steadyInputs)
        refreshInputs();
    const char slave = request[0];
    if (request[1] == 0x03) {
        const int start = word(request, 2);
        const int count = word(request, 4);
        // Reads may cover registers 0 to 23. Start 20 with count 4 passes; start 22 with count 4,
        // or a count of 0, gets an exception: the function with its high bit set (0x83) and code
        // 2.
        if (count < 1 || start + count > 24) {
            sendReply(withCrc(QByteArray() + slave + char(0x83) + char(0x02)), false);
            return;
        }
        QByteArray body = QByteArray() + slave + char(0x03) + char(count * 2);
        for (int r = start; r < start + count; ++r)
            body += hex::wordToBytes(m_registers[r]);
        sendReply(withCrc(body), false);
        return;
    }
    const int start = word(request, 2);
    const int count = word(request, 4);
    // Writes may touch only the outputs 20 to 23, and the byte count must be twice the register
    // count; otherwise the answer is exception 0x90 with code 2.
    if (start < 20 || start + count > 24 || uchar(request[6]) != count * 2) {
        sendReply(withCrc(QByteArray() + slave + char(0x90) + char(0x02)), false);
        return;
    }
    for (int i = 0; i < count; ++i)
        m_registers[start + i] = word(request, 7 + 2 * i);
    emit event(QStringLiteral("outputs %1 %2 %3 %4").arg(m_registers[20]).arg(m_registers[21]).arg(m_registers[22]).arg(m_registers[23]));
    // The write reply echoes the address, function, start and count under a new CRC.
    sendReply(withCrc(request.left(6)), false);
}
