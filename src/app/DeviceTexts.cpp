#include "DeviceTexts.h"

#include <QCoreApplication>

namespace {

// The fixed texts the core hands to the window, for the translation tools
// to find. Texts made of values are put into the window's language where
// they are made (QCoreApplication::translate in the "DeviceTexts" context).
[[maybe_unused]] const char *const kFixed[] = {
    QT_TRANSLATE_NOOP("DeviceTexts", "串口未打开"),
    QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接中..."),
    QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接失败"),
    QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接成功"),
    QT_TRANSLATE_NOOP("DeviceTexts", "数据通道未打开，请先打开串口或建立TCP链接"),
    // The questions the core asks before an operation, and their captions.
    QT_TRANSLATE_NOOP("DeviceTexts", "提示"),
    QT_TRANSLATE_NOOP("DeviceTexts", "真的要恢复出厂默认设置吗？"),
    QT_TRANSLATE_NOOP("DeviceTexts", "真的要复位设备吗？"),
    QT_TRANSLATE_NOOP("DeviceTexts", "自动获取参数"),
    QT_TRANSLATE_NOOP("DeviceTexts", "请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电"),
    QT_TRANSLATE_NOOP("DeviceTexts", "参数设置"),
    QT_TRANSLATE_NOOP("DeviceTexts", "您修改了参数，请问需要写入吗？"),
    // Pending edits before they could be lost.
    QT_TRANSLATE_NOOP("DeviceTexts", "未写入的修改"),
    QT_TRANSLATE_NOOP("DeviceTexts", "写入"),
    QT_TRANSLATE_NOOP("DeviceTexts", "放弃修改"),
    QT_TRANSLATE_NOOP("DeviceTexts", "保留我的修改"),
    QT_TRANSLATE_NOOP("DeviceTexts", "采用设备的值"),
    // What would drop them.
    QT_TRANSLATE_NOOP("DeviceTexts", "调入参数文件"),
    QT_TRANSLATE_NOOP("DeviceTexts", "切换设备目录"),
    QT_TRANSLATE_NOOP("DeviceTexts", "关闭程序"),
};

} // namespace

QString shownText(const QString &coreText)
{
    return QCoreApplication::translate("DeviceTexts", coreText.toUtf8().constData());
}

QString shownResult(const QString &coreText, const ResultKey &key)
{
    const char *source = resulttexts::source(key);
    return source && coreText == QString::fromUtf8(source) ? QCoreApplication::translate("ResultTexts", source)
                                                           : coreText;
}
