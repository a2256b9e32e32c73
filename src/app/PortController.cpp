#include "PortController.h"

#include "AppSettings.h"
#include "DeviceControls.h"
#include "DeviceTexts.h"
#include "PanelStatusBar.h"
#include "ParameterTab.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PortController::PortController(Session &session, ParameterTab *tab, PanelStatusBar *statusBar,
                               DeviceControls &controls, QObject *parent)
    : QObject(parent), m_session(session), m_tab(tab), m_controls(controls)
{
    // The ports that open now, each with what the system says of it; then
    // the list follows the adapters that come and go.
    PortWatcher &ports = session.ports();
    ports.poll();
    for (const QString &name : DeviceChannel::probeSerialPorts())
        tab->portBox()->addItem(ports.find(name).label(), name);
    connect(&ports, &PortWatcher::changed, this, &PortController::showPorts);
    ports.start();
    m_baudIndex = tab->baudBox()->currentIndex();
    m_formatIndex = tab->formatBox()->currentIndex();

    connect(&session, &Session::serialStatusText, this,
            [statusBar](const QString &text) { statusBar->setPanelText(1, shownText(text)); });
    connect(&session, &Session::serialToggled, tab, &ParameterTab::showSerialOpen);
    connect(&session, &Session::tcpStateText, this,
            [tab](const QString &text) { tab->tcpStateLabel()->setText(shownText(text)); });
    connect(tab->openButton(), &QPushButton::clicked, this,
            [this] { m_controls.deviceAction(sender(), [this] { toggleSerialPort(); }); });
    // Only a choice the user makes reopens the port; a parameter file that
    // fills the boxes does not.
    connect(tab->baudBox(), &QComboBox::activated, this, [this](int index) { portSettingPicked(m_baudIndex, index); });
    connect(tab->formatBox(), &QComboBox::activated, this,
            [this](int index) { portSettingPicked(m_formatIndex, index); });
    connect(tab->connectButton(), &QPushButton::clicked, this, [this] {
        m_session.connectMaintenance(m_tab->deviceIpEdit()->text(), m_tab->passwordEdit()->text());
    });
    connect(tab->disconnectButton(), &QPushButton::clicked, &session, &Session::disconnectMaintenance);
    connect(tab->autoReconnectBox(), &QCheckBox::toggled, this, [this](bool on) {
        m_session.setAutoReconnect(on);
        settings::setAutoReconnect(on);
    });
    tab->autoReconnectBox()->setChecked(settings::autoReconnect());
    // A port reopened by itself is listed and chosen.
    connect(&session, &Session::serialReopened, this, [this](const QString &name) {
        QComboBox *box = m_tab->portBox();
        if (box->findData(name) < 0)
            box->addItem(m_session.ports().find(name).label(), name);
        selectPort(name);
    });
    connect(tab->crcBox(), &QCheckBox::toggled, this, [this](bool on) { m_session.state().checksumMask = on; });
    // Chosen for the next opening; the port is not reopened here.
    connect(&session.parameters(), &ParameterIo::serialBoxesChosen, this, &PortController::chooseBoxes);

    for (QObject *control : std::initializer_list<QObject *>{tab->openButton(), tab->baudBox(), tab->formatBox(),
                                                             tab->connectButton(), tab->disconnectButton()})
        controls.add(control);
}

void PortController::chooseBoxes(const QString &baudText, const QString &formatText)
{
    m_tab->baudBox()->setCurrentText(baudText);
    m_tab->formatBox()->setCurrentText(formatText);
    m_baudIndex = m_tab->baudBox()->currentIndex();
    m_formatIndex = m_tab->formatBox()->currentIndex();
}

void PortController::portSettingPicked(int &lastIndex, int index)
{
    if (index == lastIndex)
        return;
    lastIndex = index;
    m_controls.deviceAction(sender(), [this] { toggleSerialPort(); });
}

QString PortController::selectedPortName() const
{
    // An entry may show more than its device name (the simulated device is
    // marked as such); a typed path is taken as it is.
    const QComboBox *box = m_tab->portBox();
    const int i = box->currentIndex();
    if (i >= 0 && box->currentText() == box->itemText(i) && box->itemData(i).isValid())
        return box->itemData(i).toString();
    return box->currentText().trimmed();
}

void PortController::showPorts(const QVector<PortInfo> &ports)
{
    // Keeps the user's choice: the chosen port while it is there, else its
    // name (or a typed path) as text, for a reconnect or a later open.
    QComboBox *box = m_tab->portBox();
    const QString chosen = selectedPortName();
    QStringList names;
    for (const PortInfo &p : ports)
        names << p.name;
    for (int i = box->count() - 1; i >= 0; --i) {
        const QString name = box->itemData(i).toString();
        if (!(m_simulatedPort && i == 0) && !names.contains(name))
            box->removeItem(i);
    }
    // A port that comes is listed as at start: when it opens.
    for (const PortInfo &p : ports) {
        const int i = box->findData(p.name);
        if (i >= 0)
            box->setItemText(i, p.label());
        else if (DeviceChannel::canOpenSerial(p.name))
            box->addItem(p.label(), p.name);
    }
    selectPort(chosen);
}

void PortController::selectPort(const QString &name)
{
    QComboBox *box = m_tab->portBox();
    const int i = box->findData(name);
    if (i >= 0) {
        box->setCurrentIndex(i);
        return;
    }
    // Not listed (gone, or typed): the name as text, no other entry chosen.
    box->setCurrentIndex(-1);
    box->setEditText(name);
}

void PortController::addSimulatedPort(const QString &devicePath)
{
    QComboBox *box = m_tab->portBox();
    box->insertItem(0, devicePath + tr(" (模拟设备)"), devicePath);
    box->setCurrentIndex(0);
    m_simulatedPort = true;
}

void PortController::toggleSerialPort()
{
    m_session.toggleSerialPort(selectedPortName(), m_tab->baudBox()->currentText(),
                               m_tab->formatBox()->currentText());
}

void PortController::restorePortChoice()
{
    if (m_tab->portBox()->count() > 0)
        m_tab->portBox()->setCurrentIndex(0);
    // The port used last, unless the demonstration's simulated device is
    // the one to use; a parameter file loaded later sets its own speed.
    // A remembered port that is gone leaves the first entry chosen.
    const settings::PortChoice last = settings::port();
    const bool stillThere = m_tab->portBox()->findData(last.name) >= 0
                            || (last.name.contains(QLatin1Char('/')) && QFileInfo::exists(last.name));
    if (!last.name.isEmpty() && !m_simulatedPort && stillThere)
        selectPort(last.name);
    if (m_session.files().hasDocument())
        return;
    auto pick = [](QComboBox *box, const QString &text, int *lastIndex) {
        const int i = box->findText(text);
        if (!text.isEmpty() && i >= 0) {
            box->setCurrentIndex(i);
            *lastIndex = i;
        }
    };
    pick(m_tab->baudBox(), last.baud, &m_baudIndex);
    pick(m_tab->formatBox(), last.format, &m_formatIndex);
}

void PortController::applyFileSettings(const QString &baudText, const QString &formatText)
{
    // Filling the boxes does not reopen the port: only a user's pick does.
    auto setBoxText = [](QComboBox *box, const QString &text, int *lastIndex) {
        if (text.isEmpty())
            return;
        int i = box->findText(text);
        if (i < 0) {
            box->addItem(text);
            i = box->count() - 1;
        }
        box->setCurrentIndex(i);
        *lastIndex = i;
    };
    setBoxText(m_tab->baudBox(), baudText, &m_baudIndex);
    setBoxText(m_tab->formatBox(), formatText, &m_formatIndex);
}

void PortController::saveChoice() const
{
    settings::setPort({selectedPortName(), m_tab->baudBox()->currentText(), m_tab->formatBox()->currentText()});
}
