#pragma once

#include <QObject>

class DeviceProtocol;
class ParameterIo;
class ParameterLists;
class ParameterTable;
class Reporter;
struct RunState;

// What a change of tab does to the device: the list the device serves
// follows the tab shown, and edits made on the list left behind are offered
// for writing first. One device operation: nothing else starts while the
// user answers.
class ChannelSwitch : public QObject
{
    Q_OBJECT
public:
    enum class Page {
        MainList,      // the main parameter list's tab
        InterfaceList, // the interface list's tab
        Console,       // a test tab: the device serves the main channel
        Instruments,   // the RTU panel: the device's parameter set stays
    };

    ChannelSwitch(ParameterLists &lists, ParameterIo &io, DeviceProtocol &protocol, RunState &state,
                  Reporter &reporter, QObject *parent = nullptr);

    void tabShown(Page page);

signals:
    // The view selects the first row of `list` (a list's tab came up).
    void firstRowShown(ParameterTable *list);
    // The interface list came up with the device serving it: the editor
    // opens on its selected row.
    void interfaceListServed();

private:
    // "您修改了参数，请问需要写入吗？": OK writes the pending rows.
    void offerToWritePending();

    ParameterLists &m_lists;
    ParameterIo &m_io;
    DeviceProtocol &m_protocol;
    RunState &m_state;
    Reporter &m_reporter;
    // The edit count when the question was last answered Cancel.
    quint64 m_declinedAtEdit = ~quint64(0);
};
