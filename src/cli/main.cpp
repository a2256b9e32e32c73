// dtuctl: the configuration program's device operations from the command
// line, for provisioning and scripts. Texts are the desktop program's own;
// its exit status says exactly what happened (see --help).
#include "cli/Dtuctl.h"
#include "link/TrafficText.h"
#include "provision/RecordDelivery.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Qt's and its drivers' own messages name the program, as its errors do,
// and keep to one line each.
void namedMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::fprintf(stderr, "dtuctl：%s\n", qUtf8Printable(traffictext::escapeControls(text.trimmed(), true)));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(namedMessage);
    // Qt's own event loop wakes with less work than GLib's: at every reply
    // a provisioning station wakes once per device thread.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dtuctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
    const int status = Dtuctl().run(app.arguments().mid(1));
    return RecordDelivery::endProcess(status);
}
