#include "DeviceTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const char *const kContext = "DeviceTexts";

// The fixed texts, for the translation tools to find.
[[maybe_unused]] const char *const kFixed[] = {
    QT_TRANSLATE_NOOP("DeviceTexts", "串口未打开"),
    QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接中..."),
    QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接失败"),
    QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接成功"),
    QT_TRANSLATE_NOOP("DeviceTexts", "[参数读取中，请稍候...]"),
    QT_TRANSLATE_NOOP("DeviceTexts", "[参数读取完毕]"),
    QT_TRANSLATE_NOOP("DeviceTexts", "正在设置，请稍候..."),
    QT_TRANSLATE_NOOP("DeviceTexts", "数据通道未打开，请先打开串口或建立TCP链接"),
    // The questions the core asks before an operation, and their captions.
    QT_TRANSLATE_NOOP("DeviceTexts", "提示"),
    QT_TRANSLATE_NOOP("DeviceTexts", "真的要恢复出厂默认设置吗？"),
    QT_TRANSLATE_NOOP("DeviceTexts", "真的要复位设备吗？"),
    QT_TRANSLATE_NOOP("DeviceTexts", "自动获取参数"),
    QT_TRANSLATE_NOOP("DeviceTexts", "请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电"),
};

// Operation results are built as "[OPERATION成功]" or
// "[OPERATION失败，WHY]": each part is translated on its own.
const char *const kOperations[] = {
    QT_TRANSLATE_NOOP("DeviceTexts", "状态设置"),     QT_TRANSLATE_NOOP("DeviceTexts", "设备时钟设置"),
    QT_TRANSLATE_NOOP("DeviceTexts", "参数设置"),     QT_TRANSLATE_NOOP("DeviceTexts", "复位设备"),
    QT_TRANSLATE_NOOP("DeviceTexts", "信号读取"),     QT_TRANSLATE_NOOP("DeviceTexts", "参数读取"),
    QT_TRANSLATE_NOOP("DeviceTexts", "工作模式切换"), QT_TRANSLATE_NOOP("DeviceTexts", "状态读取"),
    QT_TRANSLATE_NOOP("DeviceTexts", "DTU状态读取"),  QT_TRANSLATE_NOOP("DeviceTexts", "DTU版本号读取"),
    QT_TRANSLATE_NOOP("DeviceTexts", "IMEI读取"),     QT_TRANSLATE_NOOP("DeviceTexts", "设备时钟读取"),
    QT_TRANSLATE_NOOP("DeviceTexts", "RTU读取"),
};
const char *const kReasons[] = {
    QT_TRANSLATE_NOOP("DeviceTexts", "参数错误！"),         QT_TRANSLATE_NOOP("DeviceTexts", "非法的返回串！"),
    QT_TRANSLATE_NOOP("DeviceTexts", "设备无响应！"),       QT_TRANSLATE_NOOP("DeviceTexts", "返回帧校验错误！"),
    QT_TRANSLATE_NOOP("DeviceTexts", "输入了非法内容！"),   QT_TRANSLATE_NOOP("DeviceTexts", "返回数据包命令字非法！"),
    QT_TRANSLATE_NOOP("DeviceTexts", "返回数据包头非法！"), QT_TRANSLATE_NOOP("DeviceTexts", "返回数据包校验错！"),
};

struct Pattern
{
    const char *pattern;
    const char *text; // the translatable form, %1.. for the captures
};
const Pattern kPatterns[] = {
    {"^(.*)打开成功,BaudRate=(.*),参数=(.*)$", QT_TRANSLATE_NOOP("DeviceTexts", "%1打开成功,BaudRate=%2,参数=%3")},
    {"^(.*)打开失败$", QT_TRANSLATE_NOOP("DeviceTexts", "%1打开失败")},
    {"^收：(\\d+)字节，发:(\\d+)字节$", QT_TRANSLATE_NOOP("DeviceTexts", "收：%1字节，发:%2字节")},
    {"^无法写入文件 (.*)：(.*)$", QT_TRANSLATE_NOOP("DeviceTexts", "无法写入文件 %1：%2")},
    {"^(.*): 无法创建文件夹$", QT_TRANSLATE_NOOP("DeviceTexts", "%1: 无法创建文件夹")},
    {"^发送数据过长：(\\d+) 个字符，最多 (\\d+) 个字符，未发送$",
     QT_TRANSLATE_NOOP("DeviceTexts", "发送数据过长：%1 个字符，最多 %2 个字符，未发送")},
};

template <std::size_t N>
bool known(const char *const (&list)[N], const QString &text)
{
    for (const char *entry : list)
        if (text == QString::fromUtf8(entry))
            return true;
    return false;
}

QString translated(const QString &text)
{
    return QCoreApplication::translate(kContext, text.toUtf8().constData());
}

// "[参数设置失败，设备无响应！]" in the window's language; empty when it
// is no operation result.
QString operationResult(const QString &text)
{
    static const QRegularExpression result(QStringLiteral("^(\\[?)(.+?)(成功|失败)(?:，(.+?))?(\\]?)$"));
    const QRegularExpressionMatch m = result.match(text);
    if (!m.hasMatch() || !known(kOperations, m.captured(2)) || (m.hasCaptured(4) && !known(kReasons, m.captured(4))))
        return {};
    const QString operation = translated(m.captured(2));
    QString body;
    if (m.captured(3) == QStringLiteral("成功"))
        body = QCoreApplication::translate("DeviceTexts", "%1成功").arg(operation);
    else if (!m.hasCaptured(4))
        body = QCoreApplication::translate("DeviceTexts", "%1失败").arg(operation);
    else
        body = QCoreApplication::translate("DeviceTexts", "%1失败，%2").arg(operation, translated(m.captured(4)));
    return m.captured(1) + body + m.captured(5);
}

} // namespace

QString shownText(const QString &coreText)
{
    const QString fixed = translated(coreText);
    if (fixed != coreText)
        return fixed;
    if (const QString result = operationResult(coreText); !result.isEmpty())
        return result;
    for (const Pattern &p : kPatterns) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(p.pattern)).match(coreText);
        if (!m.hasMatch())
            continue;
        QStringList parts = m.capturedTexts().mid(1);
        const QString form = QCoreApplication::translate(kContext, p.text);
        // One substitution for all parts: a port path holding "%2" stays as it is.
        switch (parts.size()) {
        case 1: return form.arg(parts[0]);
        case 2: return form.arg(parts[0], parts[1]);
        default: return form.arg(parts[0], parts[1], parts[2]);
        }
    }
    return coreText;
}
