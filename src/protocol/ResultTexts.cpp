/*
 * Maps an operation and a reply status to the program's own result text. kTable holds one row per
 * operation and status that has its own wording, plus at most one AnyFailure row per operation
 * standing for its unlisted negative statuses. source() scans the table, then falls back to a
 * shared cancel text, then to that row; text() turns the result into a QString, or an empty one.
 * Every string is marked with QT_TRANSLATE_NOOP in the ResultTexts context, so translation tools
 * find them while the table keeps the untranslated literals.
 */
#include "protocol/ResultTexts.h"

#include <QCoreApplication>

namespace {

// A row for every status that has its own text; AnyFailure covers the
// failures an operation does not tell apart.
constexpr int AnyFailure = -1000;

// One table row; text is the untranslated literal, which also serves as the translation key.
struct Entry
{
    Operation operation;
    int status;
    const char *text;
};

// Order within an operation does not change lookups: an exact row is returned wherever it stands,
// and the AnyFailure row is used only after the whole scan. Operations may share identical
// wording, as ParameterWrite and Defaults do for a lost line.
const Entry kTable[] = {
    {Operation::ParameterRead, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，数据通道已断开！]")},
    {Operation::ParameterRead, InProgress, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取中，请稍候...]")},
    {Operation::ParameterRead, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取完毕]")},
    {Operation::ParameterRead, Cancelled, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取已取消]")},
    {Operation::ParameterRead, ListNotServed, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，设备未报回所选参数表的参数！]")},
    {Operation::ParameterRead, NothingToRead, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，参数表中没有要读取的参数！]")},
    {Operation::ParameterRead, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，设备无响应！]")},
    {Operation::ParameterRead, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，返回数据包头非法！]")},
    {Operation::ParameterRead, WrongReplyCode, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，返回数据包命令字非法！]")},
    {Operation::ParameterRead, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "[参数读取失败，返回数据包校验错！]")},

    {Operation::ParameterWrite, ListNotServed, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，设备未切换到所选参数表！]")},
    {Operation::ParameterWrite, Cancelled, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置已取消，未写入的参数仍为已修改]")},
    {Operation::ParameterWrite, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，数据通道已断开！]")},
    {Operation::ParameterWrite, InProgress, QT_TRANSLATE_NOOP("ResultTexts", "正在设置，请稍候...")},
    {Operation::ParameterWrite, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置成功]")},
    {Operation::ParameterWrite, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，设备无响应！]")},
    {Operation::ParameterWrite, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，输入了非法内容！]")},
    {Operation::ParameterWrite, BadChecksum, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，返回帧校验错误！]")},
    {Operation::ParameterWrite, NoSuchRow, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，参数错误！]")},
    {Operation::ParameterWrite, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败]")},

    // The maintenance menu's malformed reply has no text of its own; it
    // follows the pattern of the others.
    {Operation::Defaults, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，数据通道已断开！]")},
    {Operation::Defaults, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置成功]")},
    {Operation::Defaults, Refused, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败]")},
    {Operation::Defaults, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，设备无响应！]")},
    {Operation::Defaults, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，非法的返回串！]")},
    {Operation::Defaults, BadChecksum, QT_TRANSLATE_NOOP("ResultTexts", "[参数设置失败，返回帧校验错误！]")},

    {Operation::Reset, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[复位设备失败，数据通道已断开！]")},
    {Operation::Reset, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[复位设备成功]")},
    {Operation::Reset, Refused, QT_TRANSLATE_NOOP("ResultTexts", "[复位设备失败]")},
    {Operation::Reset, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[复位设备失败，设备无响应！]")},
    {Operation::Reset, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[复位设备失败，非法的返回串！]")},
    {Operation::Reset, BadChecksum, QT_TRANSLATE_NOOP("ResultTexts", "[复位设备失败，返回帧校验错误！]")},

    {Operation::StateSet, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[状态设置失败，数据通道已断开！]")},
    {Operation::StateSet, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[状态设置成功]")},
    {Operation::StateSet, Refused, QT_TRANSLATE_NOOP("ResultTexts", "[状态设置失败]")},
    {Operation::StateSet, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[状态设置失败，设备无响应！]")},
    {Operation::StateSet, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[状态设置失败，参数错误！]")},
    {Operation::StateSet, BadChecksum, QT_TRANSLATE_NOOP("ResultTexts", "[状态设置失败，返回帧校验错误！]")},

    {Operation::ClockSet, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[设备时钟设置失败，数据通道已断开！]")},
    {Operation::ClockSet, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[设备时钟设置成功]")},
    {Operation::ClockSet, Refused, QT_TRANSLATE_NOOP("ResultTexts", "[设备时钟设置失败]")},
    {Operation::ClockSet, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[设备时钟设置失败，设备无响应！]")},
    {Operation::ClockSet, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[设备时钟设置失败，参数错误！]")},
    {Operation::ClockSet, BadChecksum, QT_TRANSLATE_NOOP("ResultTexts", "[设备时钟设置失败，返回帧校验错误！]")},

    {Operation::WorkMode, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[工作模式切换失败，数据通道已断开！]")},
    {Operation::WorkMode, Ok, QT_TRANSLATE_NOOP("ResultTexts", "[工作模式切换成功]")},
    {Operation::WorkMode, Refused, QT_TRANSLATE_NOOP("ResultTexts", "[工作模式切换失败]")},
    {Operation::WorkMode, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "[工作模式切换失败，设备无响应！]")},
    {Operation::WorkMode, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "[工作模式切换失败，非法的返回串！]")},
    {Operation::WorkMode, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "[工作模式切换失败，返回帧校验错误！]")},

    {Operation::StateRead, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "DTU状态读取失败，数据通道已断开！")},
    {Operation::StateRead, Refused, QT_TRANSLATE_NOOP("ResultTexts", "DTU状态读取失败")},
    {Operation::StateRead, NoReply, QT_TRANSLATE_NOOP("ResultTexts", "DTU状态读取失败，设备无响应！")},
    {Operation::StateRead, BadReply, QT_TRANSLATE_NOOP("ResultTexts", "DTU状态读取失败，参数错误！")},
    {Operation::StateRead, BadChecksum, QT_TRANSLATE_NOOP("ResultTexts", "DTU状态读取失败，返回帧校验错误！")},
    // A reply to another command: the result panel and the log say so.
    {Operation::StateRead, WrongReplyCode, QT_TRANSLATE_NOOP("ResultTexts", "[状态读取失败，返回数据包命令字非法！]")},

    {Operation::SignalRead, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "信号读取失败，数据通道已断开！")},
    {Operation::SignalRead, WrongReplyCode, QT_TRANSLATE_NOOP("ResultTexts", "[信号读取失败，返回数据包命令字非法！]")},
    {Operation::SignalRead, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "信号读取失败")},
    {Operation::VersionRead, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "DTU版本号读取失败，数据通道已断开！")},
    {Operation::VersionRead, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "DTU版本号读取失败")},
    {Operation::ImeiRead, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "IMEI读取失败，数据通道已断开！")},
    {Operation::ImeiRead, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "IMEI读取失败")},
    {Operation::ClockRead, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "设备时钟读取失败，数据通道已断开！")},
    {Operation::ClockRead, Ok, QT_TRANSLATE_NOOP("ResultTexts", "设备时钟读取成功")},
    {Operation::ClockRead, AnyFailure, QT_TRANSLATE_NOOP("ResultTexts", "设备时钟读取失败")},
    // A command-window command whose reply never came because the line went.
    {Operation::CommandRun, LineLost, QT_TRANSLATE_NOOP("ResultTexts", "[命令执行失败，数据通道已断开！]")},
};

} // namespace

namespace resulttexts {

// One pass over the whole table. An exact operation and status match is returned at once. The
// operation's AnyFailure row is only remembered, and only for a negative status. After the pass,
// Cancelled gets the shared cancel text, and any other status without a row gets nullptr. Example:
// Reset with InProgress (1) has no row and is not negative, so the result is nullptr and
// Reporter::showResult leaves the panel unchanged.
const char *source(const ResultKey &key)
{
    // Every operation the user can cancel says so in the same words, unless
    // it has words of its own.
    static const char *const cancelled = QT_TRANSLATE_NOOP("ResultTexts", "[操作已取消]");

    // Kept aside rather than returned, so an exact row later in the table still wins.
    const Entry *fallback = nullptr;
    for (const Entry &e : kTable) {
        if (e.operation != key.operation)
            continue;
        if (e.status == key.status)
            return e.text;
        // A zero or positive status never falls back, so a progress status shows text only where a
        // row names it for that operation.
        if (e.status == AnyFailure && key.status < 0)
            fallback = &e;
    }
    // Checked after the scan, so an operation's own cancel row, such as ParameterWrite's, takes
    // precedence. Checked before the fallback, so a cancel is never reported with the AnyFailure
    // failure text.
    if (key.status == Cancelled)
        return cancelled;
    return fallback ? fallback->text : nullptr;
}

QString text(const ResultKey &key)
{
    const char *s = source(key);
    // The literal is decoded as UTF-8 and left untranslated; a null source gives an empty QString,
    // which callers take as "no text".
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace resulttexts
