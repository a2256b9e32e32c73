#pragma once

#include "protocol/CommandFrame.h"

#include <QMetaType>
#include <QString>

// What the user is told an operation came to: one table, operation x reply
// status -> text. The texts are the program's own (Chinese); the log keeps
// them as they are, and the window translates by the key.
enum class Operation {
    ParameterRead,  // the result panel of "读取"
    ParameterWrite, // one row of "设置" / "批量写参数"
    Defaults,       // "恢复出厂默认设置"
    Reset,          // "复位设备"
    StateSet,       // "设置DTU状态"
    ClockSet,       // "设置设备时钟"
    WorkMode,       // the work-mode switch
    StateRead,      // "读DTU状态": the dialogue line of a failure
    SignalRead,     // "读取信号强度"
    VersionRead,    // "查询DTU版本/IMEI"
    ImeiRead,
    ClockRead,      // "读取设备时钟"
    CommandRun,     // a command of the command window
};

// Statuses of an operation that has not ended yet or that is not a reply.
enum ResultProgress : int {
    InProgress = 1, // "正在设置，请稍候...", "[参数读取中，请稍候...]"
};

struct ResultKey
{
    Operation operation = Operation::ParameterWrite;
    int status = Ok;
    bool operator==(const ResultKey &o) const { return operation == o.operation && status == o.status; }
};

namespace resulttexts {

// The untranslated text (a translation key in the "ResultTexts" context),
// or nullptr when the operation has no text for this status: the result
// panel then keeps what it showed.
const char *source(const ResultKey &key);
// The program's own text; empty when there is none.
QString text(const ResultKey &key);
inline QString text(Operation operation, int status) { return text({operation, status}); }

} // namespace resulttexts

Q_DECLARE_METATYPE(ResultKey)
