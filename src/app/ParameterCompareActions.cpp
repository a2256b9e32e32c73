/*
 * Connects the compare button and two menu items to comparisons shown in a CompareWindow, and that
 * window's requests back to writes and to taking the device's values. Device reads and writes run
 * through DeviceControls::deviceAction, and every trigger is registered with the controls. A
 * device comparison reads into m_device, which the write re-reads and takeDeviceValues copies
 * from, so taking values relies on an earlier device comparison.
 */
#include "ParameterCompareActions.h"

#include "CompareWindow.h"
#include "DeviceControls.h"
#include "ParameterTab.h"
#include "session/Session.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

ParameterCompareActions::ParameterCompareActions(Session &session, ParameterTab *tab, QMenu *menu,
                                                 DeviceControls &controls, QWidget *window)
    : QObject(window), m_session(session), m_controls(controls), m_window(new CompareWindow(window))
{
    connect(tab->compareButton(), &QPushButton::clicked, this,
            [this, tab] { m_controls.deviceAction(tab->compareButton(), [this] { compareWithDevice(); }); });
    controls.add(tab->compareButton());
    auto *device = new QAction(tr("与设备比较"), this);
    device->setObjectName(QStringLiteral("ActionCompareDevice"));
    connect(device, &QAction::triggered, this,
            [this, device] { m_controls.deviceAction(device, [this] { compareWithDevice(); }); });
    controls.add(device);
    auto *file = new QAction(tr("与参数文件比较..."), this);
    file->setObjectName(QStringLiteral("ActionCompareFile"));
    connect(file, &QAction::triggered, this, [this, window] {
        // The dialog opens in the folder of the current parameter file.
        const QString path = QFileDialog::getOpenFileName(window, tr("选择要比较的参数文件"),
                                                          QFileInfo(m_session.files().path()).absolutePath(),
                                                          tr("参数文件 (*.txt);;所有文件 (*)"));
        if (!path.isEmpty())
            compareWithFile(path);
    });
    menu->addSeparator();
    menu->addAction(device);
    menu->addAction(file);
    connect(m_window, &CompareWindow::writeDifferencesAsked, this, [this](const QStringList &numbers) {
        m_controls.deviceAction(m_window->writeDifferencesButton(), [this, numbers] { writeDifferences(numbers); });
    });
    controls.add(m_window->writeDifferencesButton());
    connect(m_window, &CompareWindow::takeDeviceValuesAsked, this, &ParameterCompareActions::takeDeviceValues);
}

void ParameterCompareActions::compareWithDevice()
{
    // The list the device serves: the one a read fills and "设置" writes.
    ParameterTable *list = m_session.parameters().editor().activeList();
    // Without an active list or a successful read, the window keeps what it showed.
    if (!list || !m_session.parameters().readDeviceCopy(m_device))
        return; // the read said why
    m_window->show(ParameterComparison::compare(*list, m_device, true), tr("设备中的值"), true);
}

void ParameterCompareActions::compareWithFile(const QString &path)
{
    ParameterTable other;
    QString error;
    if (!m_session.files().loadRowsOf(path, other, &error)) {
        emit message(error);
        return;
    }
    // A file is compared with the main list, not with the active one.
    m_window->show(ParameterComparison::compare(m_session.lists().main, other, false), QFileInfo(path).fileName(),
                   false);
}

void ParameterCompareActions::writeDifferences(const QStringList &numbers)
{
    // Written as "设置" writes edited rows: access level, "0091" and the
    // rest of its rules hold. Other edits wait, still marked, for "设置".
    // The write and the comparison after it are one operation.
    DeviceOperation op(m_session.operations());
    // When no operation can start, nothing is written.
    if (!op)
        return;
    // The rows of the list compared: the one addressed.
    ParameterTable *compared = m_session.parameters().editor().activeList();
    if (!compared)
        return;
    ParameterLists &lists = m_session.lists();
    // Pending edits not chosen are set aside so the write covers exactly the chosen rows, then put
    // back. Pending A and B with B and C chosen: A is set aside, B and C are written, A is pending
    // again.
    QStringList otherEdits;
    for (const QString &n : lists.pendingIn(*compared))
        if (!numbers.contains(n, Qt::CaseInsensitive))
            otherEdits << n;
    for (const QString &n : std::as_const(otherEdits))
        lists.removePending(*compared, n);
    for (const QString &n : numbers)
        lists.addPending(*compared, n);
    m_session.parameters().writePendingRows();
    for (const QString &n : std::as_const(otherEdits))
        lists.keepPending(*compared, n);
    // Rows that need the access code stay unwritten and are named to the user.
    const QStringList locked = m_session.parameters().lockedRowsLeftOut();
    if (!locked.isEmpty())
        emit message(tr("参数 %1 需要授权码才能写入，未写入").arg(locked.join(QStringLiteral("、"))));
    if (m_session.state().stopping())
        return; // cancelled: what was not written says so, nothing is read
    // Runs inside the same operation, so it shows the values after the write.
    compareWithDevice(); // what the device holds now
}

void ParameterCompareActions::takeDeviceValues()
{
    ParameterTable *active = m_session.parameters().editor().activeList();
    if (!active)
        return;
    ParameterTable &list = *active;
    for (int i = 0; i < m_device.size(); ++i) {
        const ParameterRow &d = m_device.row(i);
        const int at = list.findRow(d.number);
        // Header rows, numbers the list lacks and rows with no device value are skipped.
        if (d.isHeader() || at < 0 || d.hexValue.isEmpty())
            continue;
        list.setHexValue(at, d.hexValue);
        list.setValueText(at, d.valueText);
        list.setOrigin(d.number, ParameterTable::Origin::Device);
        // A taken value matches the device, so it is no longer a pending edit for "设置".
        m_session.lists().removePending(list, d.number);
    }
    // The comparison is redrawn from the same copy, without a second read.
    m_window->show(ParameterComparison::compare(list, m_device, true), tr("设备中的值"), true);
}
