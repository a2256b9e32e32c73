#include "params/ChannelSwitch.h"

#include "link/OperationRunner.h"
#include "params/ParameterEditor.h"
#include "params/ParameterIo.h"
#include "params/ParameterLists.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"

ChannelSwitch::ChannelSwitch(ParameterLists &lists, ParameterIo &io, DeviceProtocol &protocol, RunState &state,
                             Reporter &reporter, QObject *parent)
    : QObject(parent), m_lists(lists), m_io(io), m_protocol(protocol), m_state(state), m_reporter(reporter)
{
}

void ChannelSwitch::offerToWritePending()
{
    // Cancel means "not now": the edits stay marked, and the same edits are
    // not asked about again.
    const ParameterTable *leaving = m_io.editor().activeList();
    if (!leaving || m_lists.pendingIn(*leaving).isEmpty() || m_lists.editCount() == m_declinedAtEdit)
        return;
    if (m_reporter.confirm(QStringLiteral("参数设置"), QStringLiteral("您修改了参数，请问需要写入吗？")))
        m_io.writePendingRows();
    else
        m_declinedAtEdit = m_lists.editCount();
}

void ChannelSwitch::tabShown(Page page)
{
    if (page == Page::Instruments)
        return; // the I/O panel does not change the device's parameter set
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return;
    if (page == Page::InterfaceList) {
        // The pending rows belong to the list the device served until now;
        // unwritten ones stay marked on it.
        offerToWritePending();
        if (m_lists.interface.size() > 0)
            emit firstRowShown(&m_lists.interface);
        m_protocol.selectChannel(channels::Interface);
        emit interfaceListServed();
        return;
    }
    offerToWritePending();
    if (page == Page::MainList) {
        if (m_lists.main.size() > 0)
            emit firstRowShown(&m_lists.main);
    }
    m_protocol.selectChannel(m_state.mainChannel);
}
