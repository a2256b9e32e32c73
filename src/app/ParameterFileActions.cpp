#include "ParameterFileActions.h"

#include "Application.h"
#include "ControlTab.h"
#include "DeviceControls.h"
#include "PanelStatusBar.h"
#include "ParameterTab.h"
#include "PortController.h"
#include "RowEditorController.h"
#include "params/ChannelSwitch.h"
#include "session/Session.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

ParameterFileActions::ParameterFileActions(Session &session, const Views &views, QMenu *menu,
                                           DeviceControls &controls, int lastFileDelayMs, QObject *parent)
    : QObject(parent), m_session(session), m_views(views)
{
    m_lastFileTimer.setObjectName(QStringLiteral("Timer3"));
    m_lastFileTimer.setSingleShot(true);
    connect(&m_lastFileTimer, &QTimer::timeout, this, &ParameterFileActions::restoreLastFile);
    m_lastFileTimer.start(lastFileDelayMs);

    QAction *load = menu->addAction(tr("调入参数文件"), this, [this, &controls] { choose(controls); });
    load->setObjectName(QStringLiteral("N5"));
    QAction *save = menu->addAction(tr("保存参数文件"), this, &ParameterFileActions::save);
    save->setObjectName(QStringLiteral("ba1"));
    controls.add(load);
    controls.add(save);
}

bool ParameterFileActions::load(const QString &path)
{
    // A file that will be refused costs no edits: it is refused before the
    // question.
    if (const QString refusal = ParameterFiles::refusal(path); !refusal.isEmpty()) {
        emit message(refusal);
        return false;
    }
    if (!m_session.parameters().settlePendingEdits(QStringLiteral("调入参数文件")))
        return false;
    m_views.rowEditor->hideEditors();
    const LoadOutcome outcome = m_session.files().load(path);
    if (!outcome.refused)
        show(outcome);
    // The panel never names a file the list does not come from.
    m_views.statusBar->setPanelText(3, outcome.ok ? tr("已调入参数文件 %1").arg(QDir::toNativeSeparators(path))
                                       : outcome.refused ? m_views.statusBar->panelText(3)
                                                         : tr("未调入参数文件"));
    if (!outcome.ok)
        emit message(outcome.error);
    return outcome.ok;
}

void ParameterFileActions::show(const LoadOutcome &outcome)
{
    m_views.tabs->setTabVisible(m_views.interfacePage, m_session.state().interfaceListShown);
    // The title names the device of the file loaded, and no other.
    if (!outcome.ok) {
        m_views.window->setWindowTitle(programTitle()); // nothing is loaded now
        return;
    }
    m_views.window->setWindowTitle(outcome.title.isEmpty() ? programTitle()
                                                           : programTitle() + QLatin1Char(' ') + outcome.title);
    m_views.ports->applyFileSettings(outcome.baudText, outcome.formatText);
    if (!outcome.stoppedAt.isEmpty())
        emit message(outcome.stoppedAt); // the lists end early: say where and why
    if (!outcome.extensionError.isEmpty())
        emit message(outcome.extensionError);
    if (outcome.applyTcp) {
        const bool tcp = !outcome.tcpIp.isEmpty();
        m_views.parameterTab->tcpGroup()->setVisible(tcp);
        m_views.controlTab->signalButton()->setVisible(!tcp);
        m_views.parameterTab->deviceIpEdit()->setText(outcome.tcpIp);
    }
    // Loading starts the device on its main list; a file loaded while the
    // interface tab stays on screen has the device serve that list again,
    // so the tab and the channel agree.
    if (m_views.tabs->currentIndex() == m_views.interfacePage && m_session.state().interfaceListShown)
        m_session.channelSwitch().tabShown(ChannelSwitch::Page::InterfaceList);
}

void ParameterFileActions::choose(DeviceControls &controls)
{
    const QString path = QFileDialog::getOpenFileName(m_views.window, tr("调入参数文件"),
                                                      fileDialogFolder(m_session.files().path()),
                                                      tr("参数文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    controls.deviceAction(this, [this, path] {
        // A file that is refused unread is not the one to start with.
        if (load(path) || !m_session.files().hasDocument() || m_session.files().path() == path)
            ParameterFiles::rememberLastFile(QDir::toNativeSeparators(path));
    });
}

void ParameterFileActions::restoreLastFile()
{
    if (m_session.files().hasDocument())
        return;
    const QString path = ParameterFiles::lastFile();
    if (path.isEmpty()) {
        offerFolderFiles();
        return;
    }
    // A remembered file that no longer loads is passed over in silence.
    m_views.rowEditor->hideEditors();
    if (const LoadOutcome outcome = m_session.files().load(path); !outcome.refused)
        show(outcome);
}

void ParameterFileActions::offerFolderFiles()
{
    // No file used before in this folder: rather than an empty table, the
    // folder's parameter files are offered.
    const QStringList files = ParameterFiles::parameterFilesIn(QDir::currentPath());
    if (files.isEmpty())
        return;
    auto *dialog = new QInputDialog(m_views.window);
    dialog->setObjectName(QStringLiteral("OfferParameterFiles"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("调入参数文件"));
    dialog->setLabelText(tr("此目录中还没有用过的参数文件。调入哪一个？"));
    dialog->setComboBoxItems(files);
    dialog->setComboBoxEditable(false);
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString &name) {
        if (m_session.files().hasDocument())
            return; // loaded by hand meanwhile
        const QString path = QDir::current().filePath(name);
        if (load(path))
            ParameterFiles::rememberLastFile(QDir::toNativeSeparators(path));
    });
    dialog->open();
}

void ParameterFileActions::save()
{
    if (!m_session.files().hasDocument())
        return;
    QString path = QFileDialog::getSaveFileName(m_views.window, tr("保存参数文件"),
                                                fileDialogFolder(m_session.files().path()),
                                                tr("参数文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString error;
    // A save that fails must not pass for done: the user would think the
    // values safe.
    if (!m_session.files().save(path, &error))
        emit message(error);
    else
        m_views.statusBar->setPanelText(3, tr("已保存参数文件 %1").arg(QDir::toNativeSeparators(path)));
}
