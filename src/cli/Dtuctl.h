#pragma once

#include "cli/CliArguments.h"
#include "cli/Printer.h"
#include "rtu/RtuCsv.h"
#include "session/Session.h"

#include <functional>

class ModbusIo;
class ParameterTable;

// dtuctl: the configuration program's device operations from the command
// line. One run: the arguments checked, the script and the parameter file
// loaded, the channel opened, one command run; the result is the exit
// status (see --help).
class Dtuctl
{
public:
    // NotCompared: diff only, the device's read failed (not "different").
    enum ExitCode { Success = 0, DeviceFailed = 1, BadUsage = 2, ChannelFailed = 3, NotCompared = 4 };

    int run(const QStringList &arguments);

    Session &session() { return m_session; }
    const CliArguments &arguments() const { return m_args; }
    // The exit status of a command that succeeded or not.
    int done(bool ok) { return ok ? Success : failure(); }

    // The commands that are more than one call, as the command table names
    // them.
    int ports();
    int mode();
    int read();
    int write();
    int diff();
    int send();
    int listen();
    int runNamedCommand();
    int rtuRead();
    int rtuSet();
    void setTurnaround(ModbusIo &io) const;
    int provision();
    int records();

private:
    int usage(const QString &message)
    {
        m_print.err(message);
        return BadUsage;
    }
    int prepare();
    // The files the command reads or writes, named as the refusal of a
    // --log among them names them: those given and those it finds itself.
    QVector<QPair<QString, QString>> filesInUse() const;
    int applyEdit(ParameterTable &list, const QString &edit);
    int openChannel();
    QString sendData() const;
    bool pause(qint64 ms);
    // Exit status of a device command that ended without success: the
    // channel went, the script failed, or the device did.
    int failure();

    CliArguments m_args;
    Printer m_print;
    Session m_session;
    ParameterTable *m_list = nullptr;
    // Log lines go to standard error (diff, a write's read-back).
    bool m_logAside = false;
    rtucsv::Appender m_csv;
    bool m_channelLost = false;
    int m_scriptFailuresBefore = 0;
};
