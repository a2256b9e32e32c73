#include "DeviceTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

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

struct Pattern
{
    const char *pattern;
    const char *text; // the translatable form, %1.. for the captures
};
const Pattern kPatterns[] = {
    {"^(.*)打开成功,BaudRate=(.*),参数=(.*)$", QT_TRANSLATE_NOOP("DeviceTexts", "%1打开成功,BaudRate=%2,参数=%3")},
    {"^(.*)打开失败$", QT_TRANSLATE_NOOP("DeviceTexts", "%1打开失败")},
    {"^收：(\\d+)字节，发:(\\d+)字节$", QT_TRANSLATE_NOOP("DeviceTexts", "收：%1字节，发:%2字节")},
};

} // namespace

QString shownText(const QString &coreText)
{
    const QByteArray source = coreText.toUtf8();
    const QString fixed = QCoreApplication::translate("DeviceTexts", source.constData());
    if (fixed != coreText)
        return fixed;
    for (const Pattern &p : kPatterns) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(p.pattern)).match(coreText);
        if (!m.hasMatch())
            continue;
        QString text = QCoreApplication::translate("DeviceTexts", p.text);
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            text = text.arg(m.captured(i));
        return text;
    }
    return coreText;
}
