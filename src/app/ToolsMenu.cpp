#include "ToolsMenu.h"

#include "AppSettings.h"
#include "Application.h"
#include "DeviceControls.h"
#include "StationWindow.h"
#include "session/Session.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>

ToolsMenu::ToolsMenu(Session &session, QMenuBar *bar, DeviceControls &controls, QWidget *parent)
    : QObject(parent), m_session(session), m_parent(parent)
{
    QMenu *tools = bar->addMenu(tr("工具"));
    tools->setObjectName(QStringLiteral("MenuTools"));
    QAction *folder = tools->addAction(tr("打开设备目录..."), this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(m_parent, tr("打开设备目录"), QDir::currentPath());
        if (!chosen.isEmpty())
            switchFolder(chosen);
    });
    folder->setObjectName(QStringLiteral("ActionDeviceFolder"));
    QMenu *recent = tools->addMenu(tr("最近的设备目录"));
    recent->setObjectName(QStringLiteral("MenuRecentFolders"));
    connect(recent, &QMenu::aboutToShow, this, [this, recent] {
        recent->clear();
        for (const QString &path : settings::recentFolders())
            recent->addAction(QDir::toNativeSeparators(path), this, [this, path] { switchFolder(path); });
        if (recent->isEmpty())
            recent->addAction(tr("（无）"))->setEnabled(false);
    });
    controls.add(folder);
    controls.add(recent->menuAction());
    QAction *station = tools->addAction(tr("生产配置站..."), this, [this] {
        const QString file = QFileDialog::getOpenFileName(m_parent, tr("打开配置站文件"), QDir::currentPath(),
                                                          tr("配置站文件 (*.json)"));
        if (!file.isEmpty())
            openStation(file);
    });
    station->setObjectName(QStringLiteral("ActionStation"));
    tools->addSeparator();
    QAction *log = tools->addAction(tr("保存会话日志"));
    log->setObjectName(QStringLiteral("ActionSessionLog"));
    log->setCheckable(true);
    log->setChecked(settings::sessionLogEnabled());
    connect(log, &QAction::toggled, this, &ToolsMenu::sessionLogSwitched);
    QAction *logFolder = tools->addAction(tr("打开日志目录"), this, [this] {
        const QString folder = settings::sessionLogFolder();
        QDir().mkpath(folder);
        // Without a file manager nothing would happen: the folder is named.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            emit message(tr("没有可以打开文件夹的程序。日志目录是：%1").arg(QDir::toNativeSeparators(folder)));
    });
    logFolder->setObjectName(QStringLiteral("ActionLogFolder"));
    QMenu *language = tools->addMenu(tr("语言 (Language)"));
    language->setObjectName(QStringLiteral("MenuLanguage"));
    // The tick shows the language in use, then the one picked for the next
    // start.
    auto *languages = new QActionGroup(language);
    const QString chosen = installedLanguage();
    for (const auto &[code, name] : {std::pair{QStringLiteral("zh"), QStringLiteral("中文")},
                                     std::pair{QStringLiteral("en"), QStringLiteral("English")}}) {
        QAction *pick = language->addAction(name, this, [this, code = code] {
            settings::setLanguage(code);
            emit message(tr("下次启动时使用新的语言。"));
        });
        pick->setObjectName(QStringLiteral("ActionLanguage_") + code);
        pick->setCheckable(true);
        pick->setChecked(code == chosen);
        languages->addAction(pick);
    }
}

void ToolsMenu::openStation(const QString &file)
{
    StationSettings settings;
    QString error;
    if (!settings.load(file, &error)) {
        emit message(error);
        return;
    }
    // A window of its own, for a screen beside the line; it ends its shift
    // when closed.
    auto *window = new StationWindow(settings);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Started from the window's own loop, not inside this menu's handler:
    // the main window (and this menu) may go while the checks run.
    QTimer::singleShot(0, window, [window] { window->startShift(); });
}

void ToolsMenu::switchFolder(const QString &folder)
{
    // The window goes with the folder: never while an operation of its
    // own is still running.
    m_session.operations().whenIdle([this, folder] { emit deviceFolderChosen(folder); }, &m_session.files());
}
