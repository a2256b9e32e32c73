#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CliArguments;
class Dtuctl;

// One dtuctl command: how it is called, what --help says of it, how its
// arguments are checked and what runs it. The table is the one list of
// commands.
struct CliCommand
{
    // "status", or two words for a command with a sub-command ("rtu read").
    QString name;
    // The lines of --help: the form (more than one line for a long one) and
    // what it does.
    QStringList usage;
    QStringList description;
    // Checks the words after the command and keeps what they give; false
    // with a message. Null: it takes none.
    bool (*checkArgs)(CliArguments &args, QString *error) = nullptr;
    std::function<int(Dtuctl &)> run;
    bool needsConfig = false;
    // Runs before any channel or device file is touched.
    bool standalone = false;
};

namespace clicommands {

const QVector<CliCommand> &all();
// The entry for a command line's command and its words; null when none.
const CliCommand *find(const QString &command, const QStringList &args);
// The "命令：" part of --help.
QString help();

} // namespace clicommands
