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
    for (QAbstractButton *button : {views.mainWrite, views.interfaceWrite})
        connect(button, &QAbstractButton::clicked, this,
                [this, &controls, button] { controls.deviceAction(button, [this] { write(); }); });
    auto *batch = new QAction(tr("批量写参数"), this);
    batch->setObjectName(QStringLiteral("N4"));
    connect(batch, &QAction::triggered, this,
            [this, &controls, batch] { controls.deviceAction(batch, [this] { batchWrite(); }); });
    menu->addAction(batch);
    // The batch write writes the list of the tab it is chosen from.
    controls.add(batch, [this] {
        const int tab = m_views.tabs->currentIndex();
        return tab == m_views.parameterPage || tab == m_views.interfacePage;
    });
}

void ParameterWriteActions::write()
{
    if (!m_session.lists().hasPending()) {
        m_views.statusBar->setPanelText(3, tr("没有修改过的参数需要写入"));
        return;
    }
    m_session.parameters().writePendingRows();
    tellLocked();
}

void ParameterWriteActions::batchWrite()
{
    const int tab = m_views.tabs->currentIndex();
    if (tab == m_views.parameterPage)
        m_session.parameters().batchWrite(m_session.lists().main);
    else if (tab == m_views.interfacePage)
        m_session.parameters().batchWrite(m_session.lists().interface);
    else
        return;
    tellLocked();
}

void ParameterWriteActions::tellLocked()
{
    const QStringList locked = m_session.parameters().lockedRowsLeftOut();
    if (!locked.isEmpty())
        emit message(tr("参数 %1 需要授权码才能写入，未写入").arg(locked.join(QStringLiteral("、"))));
}
