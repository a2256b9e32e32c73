#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// dtuctl's command line: options anywhere, `--name value` or
// `--name=value`, then the command and its arguments. Every mistake is
// found here, before a file is read or a device touched.
class CliArguments
{
public:
    // Limits of what a command line may ask for.
    static constexpr int MaxRepeat = 1000000;
    static constexpr int MaxListenSeconds = 1000000;
    static constexpr int MaxReplyTimeoutMs = 600000;
    static constexpr int MaxIntervalMs = 3600000;
    // rtu read --repeat N without --interval: one read a second.
    static constexpr int DefaultIntervalMs = 1000;

    // False with a message (for standard error) when the line is not usable.
    bool parse(const QStringList &arguments, QString *error);

    bool isSet(const QString &option) const { return m_values.contains(option); }
    QString value(const QString &option) const;
    // Every value given for a repeatable option (--set, --tcp), in order.
    QStringList values(const QString &option) const { return m_all.value(option); }
    // --since as a time (a date alone is its first moment); invalid when not one.
    QDateTime sinceTime() const;
    // A whole number within [low, high], or false.
    static bool wholeNumber(const QString &text, int low, int high, int *value);
    // "HOST[:PORT]" (port 8888 when not given); false when not one.
    static bool hostAndPort(const QString &text, QString *host, quint16 *port);

    QString command;
    QStringList args; // after the command

    // Checked values of the command.
    int number = 0;        // set-status code, mode
    int listenSeconds = 0;
    int repeat = 1;          // send: sends; rtu read: reads
    int intervalMs = 0;      // rtu read: from the start of one read to the next
    int slave = 1;
    int replyTimeoutMs = -1; // -1: the defaults
    int identityWaitMs = -1;    // provision: -1: the plan's own
    int recordWaitSeconds = 10; // provision: how long the end of a run waits for the record store
    int output = 0;          // rtu set: 1..4
    bool outputOn = false;
    QString tcpHost;
    quint16 tcpPort = 0;

    static QString helpText();

private:
    bool checkCommand(QString *error);
    bool checkOptions(QString *error);

    QHash<QString, QString> m_values;
    QHash<QString, QStringList> m_all;
};
