/*
 * Wires three actions to the session's parameter I/O: the write button on each of the two
 * parameter tabs and a batch-write menu action. Each one runs through
 * DeviceControls::deviceAction. write sends only the pending rows of the active list. batchWrite
 * writes the whole list of the current tab inside one DeviceOperation. When the checkable verify
 * action is on, it then reads back what was written and logs the result row by row. Both paths
 * that reach the device end in tellLocked, which uses the message signal to report rows skipped
 * for want of an access code.
 */
#include "ParameterWriteActions.h"

#include "DeviceControls.h"
#include "PanelStatusBar.h"
#include "session/Session.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTabWidget>

ParameterWriteActions::ParameterWriteActions(Session &session, const Views &views, QMenu *menu,
                                             DeviceControls &controls, QObject *parent)
    : QObject(parent), m_session(session), m_views(views)
{
    // Both buttons share one handler; the button is captured so deviceAction knows which control
    // started the write. The DeviceControls is captured by reference, so it must outlive these
    // connections.
    for (QAbstractButton *button : {views.mainWrite, views.interfaceWrite})
        connect(button, &QAbstractButton::clicked, this,
                [this, &controls, button] { controls.deviceAction(button, [this] { write(); }); });
    auto *batch = new QAction(tr("批量写参数"), this);
    batch->setObjectName(QStringLiteral("N4"));
    connect(batch, &QAction::triggered, this,
            [this, &controls, batch] { controls.deviceAction(batch, [this] { batchWrite(); }); });
    menu->addAction(batch);
    m_verify = new QAction(tr("批量写参数后读回校验"), this);
    m_verify->setObjectName(QStringLiteral("ActionVerifyAfterWrite"));
    m_verify->setCheckable(true);
    m_verify->setChecked(true);
    m_verify->setToolTip(tr("写完后读回写入的参数，逐行标出设备是否保存了写入的值"));
    menu->addAction(m_verify);
    // The batch write writes the list of the tab it is chosen from.
    controls.add(batch, [this] {
        const int tab = m_views.tabs->currentIndex();
        return tab == m_views.parameterPage || tab == m_views.interfacePage;
    });
}

void ParameterWriteActions::write()
{
    const ParameterTable *addressed = m_session.parameters().editor().activeList();
    // With no active list, or no pending rows in it, only the status panel is set and nothing is
    // written; tellLocked is not reached.
    if (!addressed || m_session.lists().pendingIn(*addressed).isEmpty()) {
        m_views.statusBar->setPanelText(3, tr("没有修改过的参数需要写入"));
        return;
    }
    m_session.parameters().writePendingRows();
    tellLocked();
}

void ParameterWriteActions::batchWrite()
{
    const int tab = m_views.tabs->currentIndex();
    // The current tab chooses the list: the parameter page gives the main list, the interface page
    // gives the interface list. Any other tab gives null, and the batch write returns without a
    // message.
    ParameterTable *list = tab == m_views.parameterPage   ? &m_session.lists().main
                           : tab == m_views.interfacePage ? &m_session.lists().interface
                                                          : nullptr;
    if (!list)
        return;
    ParameterIo &io = m_session.parameters();
    // The write and its read-back are one operation: nothing the user asks
    // for meanwhile runs between them.
    DeviceOperation op(m_session.operations());
    // When the operation cannot start, the method returns before writing anything and reports
    // nothing.
    if (!op)
        return;
    const int failures = io.batchWrite(*list);
    // An acknowledgement is not proof: what the device holds is read back,
    // and a row it did not keep is a failure.
    if (failures >= 0 && m_verify->isChecked() && !io.lastWritten().isEmpty()) {
        const ParameterIo::Verification v = io.verifyWritten(*list, io.lastWritten());
        Reporter &reporter = m_session.reporter();
        for (const QString &line : v.lines)
            reporter.log(TrafficKind::Result, line);
        reporter.log(TrafficKind::Result, v.summary());
        // The log gets every line plus the summary; the status panel gets only the short form of
        // the summary.
        m_views.statusBar->setPanelText(3, v.summary(true));
    }
    tellLocked();
}

void ParameterWriteActions::tellLocked()
{
    // The names of the skipped rows are joined into one message with the Chinese list separator.
    const QStringList locked = m_session.parameters().lockedRowsLeftOut();
    if (!locked.isEmpty())
        emit message(tr("参数 %1 需要授权码才能写入，未写入").arg(locked.join(QStringLiteral("、"))));
}
