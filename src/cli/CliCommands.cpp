/*
 * Holds the one table of dtuctl commands and the helpers that read it. Each entry's argument
 * checker runs during parsing and stores what the words give, such as number, listenSeconds,
 * output and outputOn, in CliArguments; the entry's runner later reads them back through Dtuctl.
 * find matches one- and two-word names against the command and its first word, and help lays the
 * usage and description lines out in two columns. The table is a function-local static built once
 * and returned by reference, so the pointers find returns stay valid.
 */
#include "cli/CliCommands.h"

#include "cli/CliArguments.h"
#include "cli/Dtuctl.h"
#include "consoles/TransparentTest.h"

namespace {

// Only an exact count passes; the message joins the command's name and what it lacks.
bool takes(const CliArguments &a, int count, const QString &what, QString *error)
{
    if (a.args.size() == count)
        return true;
    *error = QStringLiteral("命令 %1 %2").arg(a.command, what);
    return false;
}

bool setStatusArgs(CliArguments &a, QString *error)
{
    if (!takes(a, 1, QStringLiteral("需要一个状态代码"), error))
        return false;
    // Compared as text after trimming, so " 5 " passes and gives 5, while "05" or "+5" is refused.
    if (!QStringList({"0", "2", "5"}).contains(a.args[0].trimmed())) {
        *error = QStringLiteral("状态代码“%1”无效：只能是 0、2 或 5").arg(a.args[0]);
        return false;
    }
    a.number = a.args[0].trimmed().toInt();
    return true;
}

bool modeArgs(CliArguments &a, QString *error)
{
    if (!takes(a, 1, QStringLiteral("需要一个工作模式"), error))
        return false;
    // wholeNumber writes number only when the text is 0, 1 or 2.
    if (!CliArguments::wholeNumber(a.args[0], 0, 2, &a.number)) {
        *error = QStringLiteral("工作模式“%1”无效：只能是 0、1 或 2").arg(a.args[0]);
        return false;
    }
    return true;
}

bool writeArgs(CliArguments &a, QString *error)
{
    if (a.args.isEmpty() && !a.isSet("all")) {
        *error = QStringLiteral("命令 write 需要 参数号=值，或 --all");
        return false;
    }
    // Each word needs an '=' after at least one character: "12=" passes with an empty value, while
    // "=5" and "12" are refused. With --all there may be no words at all.
    for (const QString &edit : std::as_const(a.args))
        if (edit.indexOf(QLatin1Char('=')) <= 0) {
            *error = QStringLiteral("“%1”不是 参数号=值 的形式").arg(edit);
            return false;
        }
    return true;
}

bool sendArgs(CliArguments &a, QString *error)
{
    if (!takes(a, 1, QStringLiteral("需要一项数据"), error))
        return false;
    // As in the window; a single argument is limited by the system too
    // (128 KiB on Linux).
    if (a.args[0].size() > TransparentTest::MaxInputChars) {
        *error = QStringLiteral("数据过长：最多 %1 个字符").arg(TransparentTest::MaxInputChars);
        return false;
    }
    return true;
}

bool listenArgs(CliArguments &a, QString *error)
{
    if (!takes(a, 1, QStringLiteral("需要秒数"), error))
        return false;
    // Zero seconds is allowed.
    if (!CliArguments::wholeNumber(a.args[0], 0, CliArguments::MaxListenSeconds, &a.listenSeconds)) {
        *error = QStringLiteral("秒数“%1”无效：应为 0 到 %2 的整数").arg(a.args[0]).arg(CliArguments::MaxListenSeconds);
        return false;
    }
    return true;
}

bool runArgs(CliArguments &a, QString *error)
{
    return takes(a, 1, QStringLiteral("需要一个命令名称"), error);
}

// A checker that accepts everything, unlike a null one, which would refuse any word.
bool anyArgs(CliArguments &, QString *)
{
    return true; // provision: the ports, checked when the run starts
}

QString rtuUsage()
{
    return QStringLiteral("请用 rtu read 或 rtu set K on|off（K 为 1 到 4）");
}

bool rtuReadArgs(CliArguments &a, QString *error)
{
    // Exactly the one word: `rtu read extra` is refused with the rtu usage.
    if (a.args == QStringList{"read"})
        return true;
    *error = rtuUsage();
    return false;
}

bool rtuSetArgs(CliArguments &a, QString *error)
{
    // `rtu set 3 on` gives output 3 and outputOn true; on and off are case-sensitive, so ON is
    // refused.
    if (a.args.size() == 3 && CliArguments::wholeNumber(a.args[1], 1, 4, &a.output)
        && (a.args[2] == QLatin1String("on") || a.args[2] == QLatin1String("off"))) {
        a.outputOn = a.args[2] == QLatin1String("on");
        return true;
    }
    *error = rtuUsage();
    return false;
}

// Help lines start their text in this column (a CJK character takes two).
constexpr int HelpColumn = 31;

// Width on a terminal: each QChar from U+1100 up counts as two columns and every other as one, so
// "ab" followed by one CJK character measures 4.
int columns(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

} // namespace

namespace clicommands {

const QVector<CliCommand> &all()
{
    using L = QStringList;
    // Each entry lists, in order, name, usage, description, checker, runner, needsConfig and
    // standalone, and trailing fields left out stay false. ports and records run standalone, while
    // provision both needs --config and runs standalone. The single-query lambdas pass the
    // console's answer to done.
    static const QVector<CliCommand> table{
        {"ports", L{"ports"}, L{"列出可以打开的串口"}, nullptr, &Dtuctl::ports, false, true},
        {"status", L{"status"}, L{"读取 DTU 状态"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().console().readState()); }},
        {"set-status", L{"set-status 代码"}, L{"设置 DTU 状态（0、2 或 5）"}, setStatusArgs,
         [](Dtuctl &d) { return d.done(d.session().console().setState(d.arguments().number)); }},
        {"csq", L{"csq"}, L{"读取信号强度"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().console().readSignal()); }},
        {"version", L{"version"}, L{"读取版本号"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().console().readVersion()); }},
        {"imei", L{"imei"}, L{"读取 IMEI"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().console().readImei()); }},
        {"clock", L{"clock"}, L{"读取设备时钟"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().console().readClock()); }},
        {"set-clock", L{"set-clock"}, L{"用本机时间设置设备时钟"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().console().setClock()); }},
        {"reset", L{"reset"}, L{"复位设备"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().maintenance().resetDevice() == Ok); }},
        {"defaults", L{"defaults"}, L{"恢复出厂默认设置"}, nullptr,
         [](Dtuctl &d) { return d.done(d.session().maintenance().restoreDefaults() == Ok); }},
        {"mode", L{"mode N"}, L{"切换工作模式（0、1 或 2；只经串口，总是发送）"}, modeArgs, &Dtuctl::mode},
        {"read", L{"read [--interface] [--save 文件]"},
         L{"读取主参数表（或接口参数表）的全部参数；每行输出", "参数号<TAB>名称<TAB>参数值<TAB>HEX:值"}, nullptr,
         &Dtuctl::read, true},
        {"write", L{"write [--interface] [--all] [--verify] [参数号=值 ...]"},
         L{"按编辑器的规则设置各行（HEX:数字 按原样存入），然后写入", "修改的行；--all 如“批量写参数”写入全部参数；",
           "--verify 写后读回，设备未保存的每个参数输出一行，退出码为 1"},
         writeArgs, &Dtuctl::write, true},
        {"diff", L{"diff [--interface] [--other 文件2]"},
         L{"比较参数文件与设备的当前值（或与另一参数文件），每个不同的参数",
           "一行：参数号<TAB>名称<TAB>文件中的值<TAB>设备中的值；", "全部相同时退出码为 0，有不同时为 1，",
           "读取设备失败、无法比较时为 4"},
         nullptr, &Dtuctl::diff, true},
        {"send", L{"send [--hex] [--crc] [--repeat N] 数据"}, L{"透明传输发送数据，输出回显行"}, sendArgs,
         &Dtuctl::send},
        {"listen", L{"listen 秒数"}, L{"输出设备主动发送的数据"}, listenArgs, &Dtuctl::listen},
        {"run", L{"run 名称"}, L{"执行参数文件中命令窗口的命令"}, runArgs, &Dtuctl::runNamedCommand, true},
        {"rtu read", L{"rtu read [--slave N] [--repeat N] [--interval 毫秒] [--csv 文件]"},
         L{"读取 RTU 输入输出（Modbus 功能码 3）；--repeat 读取多次，", "每次都输出 AI/DI/DO 行，某次失败也读完全部次数"},
         rtuReadArgs, &Dtuctl::rtuRead},
        {"rtu set", L{"rtu set K on|off [--slave N]"}, L{"设置数字输出 K（1 到 4）并等待设备应答"}, rtuSetArgs,
         &Dtuctl::rtuSet},
        {"provision",
         L{"provision --config 文件 [--set 参数号=值 ...] [--serials CSV] [--access-code 文本]",
           "          [--report 文件] [--record 文件|URL] [--station 名称] [--watch [--again]]",
           "          [--journal 文件] [--store-away journal|stop] [--record-wait 秒] [--shared-serial]",
           "          [--tcp 主机[:端口] ...] 串口..."},
         L{"同时配置多台设备：每台打开串口、读取版本和 IMEI 及当前参数，",
           "写入参数文件的值、--set 的值和序列号表中本机的值（按“批量写",
           "参数”的顺序和规则），再读回核对；每台结束时输出一行",
           "（串口、IMEI、版本、结果、用时）。串口可用通配符，如", "'/dev/ttyUSB*'。所有输入在发送第一个字节前检查完毕。",
           "每台的结果先存入本机记录日志（--journal），再送记录库；",
           "记录库不可用时照常配置（--store-away stop：暂停接收新设备），",
           "恢复后补送；结束时最多等 --record-wait 秒，列出未送达的设备。",
           "一个序列号（0091）只写给一个 IMEI：已记录给另一台的、本次已分配的",
           "都拒绝；参数文件或 --set 中的序列号多台共用须加 --shared-serial"},
         anyArgs, &Dtuctl::provision, true, true},
        {"records", L{"records [--record 文件|URL] [--imei X] [--since 时间]"}, L{"列出记录库中的设备记录，每台一行"},
         nullptr, &Dtuctl::records, false, true},
    };
    return table;
}

// The first match in table order wins. A one-word entry matches on the command alone; a two-word
// entry also needs the first argument to equal its second word, so plain `rtu` finds nothing.
const CliCommand *find(const QString &command, const QStringList &args)
{
    for (const CliCommand &c : all()) {
        const QStringList words = c.name.split(QLatin1Char(' '));
        if (words.first() == command && (words.size() == 1 || args.value(0) == words[1]))
            return &c;
    }
    return nullptr;
}

QString help()
{
    QString text;
    for (const CliCommand &c : all()) {
        QStringList lines;
        for (const QString &u : c.usage)
            lines << QStringLiteral("  ") + u;
        // A copy, because the first line may be taken out of it below.
        QStringList description = c.description;
        // A short form shares its line with the first line of what it does.
        if (lines.size() == 1 && columns(lines.first()) < HelpColumn) {
            // For example "  status" is 8 columns wide, so 23 spaces bring its description to
            // column 31. A form of several lines, or one reaching the column, gets every
            // description line on a line of its own.
            lines.first() += QString(HelpColumn - columns(lines.first()), QLatin1Char(' ')) + description.takeFirst();
        }
        for (const QString &d : std::as_const(description))
            lines << QString(HelpColumn, QLatin1Char(' ')) + d;
        text += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return text;
}

} // namespace clicommands
