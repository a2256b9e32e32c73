/*
 * Turns dtuctl's argument list into options, a command and the command's words, and refuses every
 * mistake before anything else runs. parse walks the tokens once. Each option given goes into
 * m_values, where the last value wins, and each value option also goes into m_all, which keeps
 * every value in order. The first remaining word is the command. checkCommand lets the command's
 * table entry check its words, filling public fields such as number and output; checkOptions then
 * refuses options the command does not use and turns numeric options into fields.
 */
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"

#include "link/DeviceChannel.h"

namespace {

// Options that take a value, with the value they have when not given.
const QHash<QString, QString> &valueOptions()
{
    // An empty default means there is none. Defaults serve value() only and isSet stays false for
    // them, so they never trip the per-command checks; store-away, record-wait and slave are still
    // read through value() on every run and pass their checks with these defaults.
    static const QHash<QString, QString> options{
        {"port", {}},          {"baud", "57600"},  {"format", "8N1"},    {"tcp", {}},
        {"password", "580417"}, {"script", {}},      {"config", {}}, {"access-code", {}},
        {"reply-timeout", {}}, {"log", {}},        {"save", {}},         {"repeat", "1"},
        {"slave", "1"},        {"interval", {}},   {"csv", {}},
        {"set", {}},           {"serials", {}},    {"report", {}},       {"record", "provision.sqlite"},
        {"station", {}},       {"imei", {}},       {"since", {}},        {"journal", {}},
        {"store-away", "journal"}, {"record-wait", "10"}, {"other", {}}, {"identity-wait", {}},
    };
    return options;
}

// Flags take no value: they are stored with an empty one, and a form such as --verbose=1 is
// refused.
const QStringList &flagOptions()
{
    static const QStringList flags{"no-mask", "verbose", "interface", "all", "hex", "crc", "help", "version",
                                   "watch", "again", "shared-serial", "verify"};
    return flags;
}

} // namespace

// Surrounding spaces are allowed, so " 12 " gives 12. Text that toInt refuses, such as "1.5",
// fails, and so does a number outside the inclusive range; on failure *value is left as it was.
bool CliArguments::wholeNumber(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        return false;
    *value = n;
    return true;
}

// The last value given for the option, else its default; an option in neither table gives an empty
// string.
QString CliArguments::value(const QString &option) const
{
    return m_values.contains(option) ? m_values.value(option) : valueOptions().value(option);
}

// Options may stand anywhere: `status --tcp=host -v` gives the command status with tcp and verbose
// set. Any token not starting with two dashes is a positional word, and that includes single-dash
// tokens other than -v and -h.
bool CliArguments::parse(const QStringList &arguments, QString *error)
{
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // After a bare `--` every token is a word, so data for send may begin with dashes.
        if (arg == QLatin1String("--")) {
            positional += arguments.mid(i + 1);
            break;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("-h")) {
            m_values.insert(arg == QLatin1String("-v") ? QStringLiteral("verbose") : QStringLiteral("help"), {});
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            positional << arg;
            continue;
        }
        QString name = arg.mid(2);
        QString text;
        // Split at the first '=' only, so `--set=12=5` is the option set with the value "12=5".
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            text = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (flagOptions().contains(name)) {
            if (inlineValue) {
                *error = QStringLiteral("选项 --%1 不带值").arg(name);
                return false;
            }
            m_values.insert(name, {});
        } else if (valueOptions().contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size()) {
                    *error = QStringLiteral("选项 --%1 缺少值").arg(name);
                    return false;
                }
                // The next token is taken as the value whatever it looks like: `--log --verbose`
                // logs to a file named --verbose.
                text = arguments[++i];
            }
            // A repeated option keeps both views: `--set a=1 --set b=2` gives value("set") "b=2",
            // while values("set") holds both in order.
            m_values.insert(name, text);
            m_all[name] << text;
        } else {
            *error = QStringLiteral("未知选项 %1（见 --help）").arg(arg);
            return false;
        }
    }
    if (isSet("help") || isSet("version"))
        return true;
    if (positional.isEmpty()) {
        *error = QStringLiteral("没有给出命令（见 --help）");
        return false;
    }
    command = positional.first();
    args = positional.mid(1);
    // checkOptions runs second and relies on the settled command and args, for instance to tell
    // rtu read from rtu set.
    return checkCommand(error) && checkOptions(error);
}

bool CliArguments::checkCommand(QString *error)
{
    // `rtu write` matches no entry exactly, so the loop below picks the first rtu entry; that
    // entry's checker then refuses with the rtu usage message instead of an unknown-command error.
    const CliCommand *entry = clicommands::find(command, args);
    // A command with sub-commands: its first entry says how it is used.
    for (auto it = clicommands::all().begin(); !entry && it != clicommands::all().end(); ++it)
        if (it->name.section(QLatin1Char(' '), 0, 0) == command)
            entry = &*it;
    if (!entry) {
        *error = QStringLiteral("未知命令“%1”（见 --help）").arg(command);
        return false;
    }
    // A command with a checker alone decides which words it takes; a command without one takes
    // none.
    if (entry->checkArgs)
        return entry->checkArgs(*this, error);
    if (args.isEmpty())
        return true;
    *error = QStringLiteral("命令 %1 不带参数").arg(command);
    return false;
}

// Each refusal keys on isSet, so only options actually written count. The numeric options are
// converted into the public fields in the order below, and the first failure stops the rest.
bool CliArguments::checkOptions(QString *error)
{
    const bool provision = command == QLatin1String("provision");
    const CliCommand *entry = clicommands::find(command, args);
    if (entry && entry->needsConfig && !isSet("config")) {
        *error = QStringLiteral("命令 %1 需要 --config 参数文件").arg(command);
        return false;
    }
    // Given to a command that does not use them, these are refused, not
    // ignored: a repeat or a file asked for and silently not made is worse
    // than an error.
    const bool rtuRead = command == QLatin1String("rtu") && args.value(0) == QLatin1String("read");
    // --repeat counts as given even at its default value: `--repeat 1` on status is refused too.
    if (isSet("repeat") && !rtuRead && command != QLatin1String("send")) {
        *error = QStringLiteral("--repeat 只用于 send 和 rtu read");
        return false;
    }
    for (const char *option : {"interval", "csv"})
        if (isSet(QLatin1String(option)) && !rtuRead) {
            *error = QStringLiteral("--%1 只用于 rtu read").arg(QLatin1String(option));
            return false;
        }
    for (const char *option : {"set", "serials", "report", "station", "watch", "again", "journal", "store-away",
                               "record-wait", "shared-serial", "identity-wait"})
        if (isSet(QLatin1String(option)) && !provision) {
            *error = QStringLiteral("--%1 只用于 provision").arg(QLatin1String(option));
            return false;
        }
    for (const char *option : {"imei", "since"})
        if (isSet(QLatin1String(option)) && command != QLatin1String("records")) {
            *error = QStringLiteral("--%1 只用于 records").arg(QLatin1String(option));
            return false;
        }
    if (isSet("verify") && command != QLatin1String("write")) {
        *error = QStringLiteral("--verify 只用于 write");
        return false;
    }
    if (isSet("other") && command != QLatin1String("diff")) {
        *error = QStringLiteral("--other 只用于 diff");
        return false;
    }
    if (isSet("record") && !provision && command != QLatin1String("records")) {
        *error = QStringLiteral("--record 只用于 provision 和 records");
        return false;
    }
    if (const QString policy = value("store-away"); policy != QLatin1String("journal") && policy != QLatin1String("stop")) {
        *error = QStringLiteral("--store-away 应为 journal（照常配置，记录先存本机）或 stop（暂停接收新设备）");
        return false;
    }
    // Always parsed, so recordWaitSeconds holds the default 10 unless --record-wait gives another
    // value.
    if (!wholeNumber(value("record-wait"), 0, 3600, &recordWaitSeconds)) {
        *error = QStringLiteral("--record-wait 应为 0 到 3600 的秒数");
        return false;
    }
    if (isSet("again") && !isSet("watch")) {
        *error = QStringLiteral("--again 只与 --watch 一起使用");
        return false;
    }
    // A provision run takes its ports as command words, where wildcards are allowed; with --watch
    // it may start with no port and no --tcp.
    if (provision) {
        if (isSet("port")) {
            *error = QStringLiteral("provision 的串口写在命令之后（可用通配符，如 /dev/ttyUSB*）");
            return false;
        }
        if (args.isEmpty() && !isSet("tcp") && !isSet("watch")) {
            *error = QStringLiteral("provision 需要至少一个串口或 --tcp 主机[:端口]");
            return false;
        }
        // Every --tcp value is checked, since a provision run may be given several; the host and
        // port parsed here are discarded and only the text is kept.
        for (const QString &host : values("tcp")) {
            QString h;
            quint16 p = 0;
            if (!hostAndPort(host, &h, &p)) {
                *error = QStringLiteral("--tcp “%1” 应为 主机[:端口]").arg(host);
                return false;
            }
        }
    }
    if (isSet("since") && !sinceTime().isValid()) {
        *error = QStringLiteral("--since 应为日期或时间，如 2026-12-01 或 2026-12-01T08:00");
        return false;
    }
    // Parsed only when given; otherwise repeat keeps its initial 1.
    if (isSet("repeat") && !wholeNumber(value("repeat"), 1, MaxRepeat, &repeat)) {
        *error = QStringLiteral("--repeat 应为 1 到 %1 的整数").arg(MaxRepeat);
        return false;
    }
    // The interval depends on repeat, so repeat must be settled first. --repeat 5 alone gives 1000
    // ms between read starts and a single read gives 0; a given --interval overrides either.
    intervalMs = repeat > 1 ? DefaultIntervalMs : 0;
    if (isSet("interval") && !wholeNumber(value("interval"), 0, MaxIntervalMs, &intervalMs)) {
        *error = QStringLiteral("--interval 应为 0 到 %1 的毫秒数").arg(MaxIntervalMs);
        return false;
    }
    if (isSet("csv") && value("csv").isEmpty()) {
        *error = QStringLiteral("--csv 需要文件名");
        return false;
    }
    // Always parsed: the default "1" passes and sets slave to 1.
    if (!wholeNumber(value("slave"), 1, 247, &slave)) {
        *error = QStringLiteral("--slave 应为 1 到 247 的子站地址");
        return false;
    }
    if (isSet("reply-timeout") && !wholeNumber(value("reply-timeout"), 0, MaxReplyTimeoutMs, &replyTimeoutMs)) {
        *error = QStringLiteral("--reply-timeout 应为 0 到 %1 的毫秒数").arg(MaxReplyTimeoutMs);
        return false;
    }
    if (isSet("identity-wait") && !wholeNumber(value("identity-wait"), 1, MaxReplyTimeoutMs, &identityWaitMs)) {
        *error = QStringLiteral("--identity-wait 应为 1 到 %1 的毫秒数").arg(MaxReplyTimeoutMs);
        return false;
    }
    if (isSet("port") && isSet("tcp")) {
        *error = QStringLiteral("--port 和 --tcp 只能给出一个");
        return false;
    }
    // Outside provision only one connection is used, and the last --tcp given becomes tcpHost and
    // tcpPort.
    if (isSet("tcp") && !provision && !hostAndPort(value("tcp"), &tcpHost, &tcpPort)) {
        *error = QStringLiteral("--tcp 应为 主机[:端口]");
        return false;
    }
    return true;
}

// Splitting is left to DeviceChannel::splitAddress. A missing port gives
// DeviceChannel::MaintenancePort, and a port outside 1 to 65535, such as 0 or 70000, makes the
// whole text fail after *port has already been set.
bool CliArguments::hostAndPort(const QString &text, QString *host, quint16 *port)
{
    QString portText;
    if (!DeviceChannel::splitAddress(text, host, &portText))
        return false;
    *port = DeviceChannel::MaintenancePort;
    if (portText.isEmpty())
        return true;
    int n = 0;
    if (!wholeNumber(portText, 1, 65535, &n))
        return false;
    *port = quint16(n);
    return true;
}

// Tried as an ISO date-time with milliseconds, then without them, then as a date alone, which
// becomes the start of that day. Text that fits none of these, an empty --since included, gives an
// invalid time.
QDateTime CliArguments::sinceTime() const
{
    const QString text = value("since").trimmed();
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        t = QDate::fromString(text, Qt::ISODate).startOfDay();
    return t;
}

// The commands section comes from the command table through clicommands::help, so a new table
// entry appears here without edits; the options text is fixed.
QString CliArguments::helpText()
{
    return QStringLiteral(
        "用法：dtuctl [选项] 命令 [参数...]\n"
        "\n"
        "不开窗口执行参数配置程序的设备操作，用于批量配置和脚本。\n"
        "\n"
        "命令：\n")
        + clicommands::help() + QStringLiteral(
        "\n"
        "选项：\n"
        "  --port 设备                  串口设备路径（Windows 下为 COMn）\n"
        "  --baud 文本                  波特率，按波特率框的规则换算（默认 57600；未知文本为 9600）\n"
        "  --format 文本                数据格式，如 8N1、7E2（默认 8N1）\n"
        "  --tcp 主机[:端口]            TCP 维护连接（默认端口 8888）\n"
        "  --password 文本              TCP 连接后发送的密码（默认 580417；空则不发送）\n"
        "  --script 文件                设备脚本（默认：当前目录的 script.js；没有时用 --config\n"
        "                               参数文件所在目录的 script.js）\n"
        "  --config 文件                参数文件（GBK 编码的 JSON）；read、write、run 需要\n"
        "  --no-mask                    校验和不加掩码（相当于不勾选“CRC”）\n"
        "  --access-code 文本           授权码；写入 0091 需要\n"
        "  --reply-timeout 毫秒         等待应答的时间（默认 9000；0 到 600000）；rtu：从站的\n"
        "                               应答等待（默认 300），另加请求和应答在线路上的时间\n"
        "  -v, --verbose                同时输出收发记录（“下行：”“上行：”）\n"
        "  --log 文件                   把输出的每一行同时追加到文件（UTF-8）\n"
        "  --interface                  read、write：接口参数表\n"
        "  --save 文件                  read：把读到的参数值保存为参数文件\n"
        "  --all                        write：写入全部参数\n"
        "  --hex                        send：数据为十六进制数字；send、listen：接收的数据也以十六进制显示\n"
        "  --crc                        send：附加 Modbus CRC\n"
        "  --repeat N                   send：发送次数；rtu read：读取次数（1 到 1000000，默认 1）\n"
        "  --set 参数号=值              provision：写入的值（可重复）\n"
        "  --serials 文件               provision：序列号表（CSV），首列标题为 IMEI 或 PORT，其余列\n"
        "                               为参数号，如 IMEI,0091；每台设备一行\n"
        "  --report 文件                provision：报告，按扩展名为 CSV 或 JSON\n"
        "  --record 文件|URL            provision、records：记录库，SQLite 文件（默认\n"
        "                               provision.sqlite）或 postgresql://用户:密码@主机:端口/库名\n"
        "  --station 名称               provision：记录中的工位名（默认本机名）\n"
        "  --identity-wait 毫秒         provision：等待版本号和 IMEI 应答的时间（默认 1000）：\n"
        "                               不应答的设备很快在“识别”失败\n"
        "  --watch                      provision：工位模式，一直运行，每出现一个串口就配置一台；\n"
        "                               同一 IMEI 本次运行只配置一次（--again 则每次都配置）\n"
        "  --imei X, --since 时间       records：只列出该 IMEI / 该时间以后的记录\n"
        "  --interval 毫秒              rtu read：从一次读取开始到下一次开始的时间\n"
        "                               （0 到 3600000；读取多次时默认 1000）\n"
        "  --csv 文件                   rtu read：先清空文件，每读到一次就追加一行（UTF-8 带 BOM，\n"
        "                               表头：时间,AIN0..AIN7,DI1..DI4,DO1..DO4）\n"
        "  --slave N                    rtu：Modbus 子站地址（1 到 247，默认 1）\n"
        "  -h, --help                   显示本帮助\n"
        "  --version                    显示版本\n"
        "\n"
        "限制：send 的数据最长 100000 个字符；listen 最长 1000000 秒；参数文件和脚本最大 16 MiB；\n"
        "每个参数表最多 16000 个参数号。\n"
        "\n"
        "退出状态：0 全部完成；1 设备操作失败（无响应、拒绝、应答错误、校验错误，或未能写入的参数；\n"
        "rtu read 读取多次时任一次失败）；\n"
        "2 用法或输入错误；3 无法打开通道或通道中断。\n");
}
