#include "Application.h"

#include <QApplication>

void initApplication()
{
    QApplication::setApplicationName(QStringLiteral("dtuconf"));
    QApplication::setApplicationDisplayName(QStringLiteral("参数配置程序"));
    QApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
}
