// dtuctl: the configuration program's device operations from the command
// line, for provisioning and scripts. Texts are the desktop program's own;
// its exit status says exactly what happened (see --help).
#include "cli/Dtuctl.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dtuctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
    return Dtuctl().run(app.arguments().mid(1));
}
