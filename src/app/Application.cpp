#include "Application.h"

#include <QApplication>

void initApplication()
{
    QApplication::setApplicationName(QStringLiteral("dtuconf"));
    QApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
}

QString programTitle()
{
    return QStringLiteral("参数配置程序");
}
