#include "RtuController.h"

#include "Application.h"
#include "DeviceControls.h"
#include "Instruments.h"
#include "PanelStatusBar.h"
#include "RtuTab.h"
#include "RtuTrend.h"
#include "rtu/ModbusIo.h"
#include "rtu/RtuCsv.h"
#include "session/Session.h"
#include "AppSettings.h"
#include "link/HexCodec.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QCoreApplication>

RtuController::RtuController(Session &session, RtuTab *tab, PanelStatusBar *statusBar, DeviceControls &controls,
                             QObject *parent)
    : QObject(parent), m_session(session), m_tab(tab), m_statusBar(statusBar),
      m_modbus(new ModbusIo(session.protocol(), session.reporter(), session.state(), this))
{
    connect(tab->readButton(), &QPushButton::clicked, this,
            [this, &controls] { controls.deviceAction(sender(), [this] { m_readAskedFor = m_modbus->startRead(); }); });
    connect(tab->applySlaveButton(), &QPushButton::clicked, this, [this] {
        bool ok = false;
        const int address = m_tab->slaveEdit()->text().trimmed().toInt(&ok);
        ok = ok && address >= 1 && address <= 247; // a Modbus slave; 0 is everyone
        // Said either way, so a click is never taken for a change that
        // did not happen.
        if (ok)
            m_session.state().slaveAddress = address;
        m_statusBar->setPanelText(3, ok ? tr("子站地址已设为 %1").arg(address)
                                        : tr("子站地址无效，仍为 %1").arg(m_session.state().slaveAddress));
    });
    connect(m_modbus, &ModbusIo::inputsRead, this, &RtuController::showInputs);
    connect(m_modbus, &ModbusIo::blockRead, this, [this](const IoSnapshot &block) {
        m_tab->trend()->add({QDateTime::currentDateTime(), block});
        for (int i = 0; i < 4; ++i)
            showReported(i + 1, block.digitalOut[i]);
    });
    connect(tab->trend(), &RtuTrend::exportRequested, this, &RtuController::exportReadings);
    // The log has the core's line; the result panel says it in the
    // window's language, for a read asked for and for every switch.
    auto shown = [](const char *source) { return QCoreApplication::translate("ModbusTexts", source); };
    connect(m_modbus, &ModbusIo::readFinished, this, [this, shown](const ModbusIo::Result &result) {
        if (m_readAskedFor && result.kind != ModbusIo::Result::Ok)
            m_statusBar->setPanelText(3, modbusframe::readFailureText(result, m_modbus->turnaroundMs(), shown));
        m_readAskedFor = false;
    });
    // Only a click writes an output: a rocker set by a read sends nothing.
    for (int k = 1; k <= 4; ++k)
        connect(tab->rocker(k - 1), &QAbstractButton::clicked, this, [this, k](bool on) { m_modbus->switchOutput(k, on); });
    // A switch whose write could not go out, or that the device did not
    // confirm, goes back to what the device last reported.
    auto showUnswitched = [this](int k, bool on) {
        const int reported = m_reportedOutputs[k - 1];
        m_tab->rocker(k - 1)->setChecked(reported < 0 ? !on : reported == 0x01);
    };
    connect(m_modbus, &ModbusIo::outputNotSent, this, showUnswitched);
    connect(m_modbus, &ModbusIo::outputWritten, this,
            [this, showUnswitched, shown](int k, bool on, const ModbusIo::Result &result) {
                if (k < 1 || k > 4)
                    return;
                m_statusBar->setPanelText(3, modbusframe::writeResultText(k, result, m_modbus->turnaroundMs(), shown));
                if (result.kind != ModbusIo::Result::Ok) {
                    showUnswitched(k, on);
                    return;
                }
                // The echo confirms it: the device holds it now.
                showReported(k, on ? 0x01 : 0x00);
                m_tab->rocker(k - 1)->setChecked(on);
            });

    // How long the slave may take: remembered between runs.
    const int turnaround = settings::rtuTurnaroundMs();
    m_tab->turnaroundBox()->setValue(turnaround >= 0 ? turnaround : ModbusIo::DefaultTurnaroundMs);
    m_modbus->setTurnaroundMs(m_tab->turnaroundBox()->value());
    connect(m_tab->turnaroundBox(), &QSpinBox::valueChanged, this, [this](int ms) {
        m_modbus->setTurnaroundMs(ms);
        settings::setRtuTurnaroundMs(ms);
    });

    // Reads the RTU inputs while "自动读取" is ticked.
    m_autoReadTimer.setObjectName(QStringLiteral("Timer4"));
    m_autoReadTimer.setInterval(500);
    connect(&m_autoReadTimer, &QTimer::timeout, this, [this] {
        // A tick that finds the device busy is skipped.
        if (m_session.channel().isSerialOpen() && m_tab->autoReadBox()->isChecked())
            m_modbus->startRead(OperationRunner::Kind::Background);
    });
    m_autoReadTimer.start();
    controls.add(tab->readButton());
}

void RtuController::showInputs(const IoSnapshot &snapshot)
{
    for (int n = 0; n < 8; ++n)
        m_tab->gauge(n)->setValue(snapshot.analogue[n]);
    m_tab->showGaugeLabels();
    for (int i = 0; i < 4; ++i)
        m_tab->led(i)->setLit(snapshot.digitalIn[i] != 0x01);
    // The rockers show what the device reported (on for 01 only), or where
    // a click during the read put them (its write follows); setting them
    // writes nothing.
    for (int i = 0; i < 4; ++i)
        m_tab->rocker(i)->setChecked(snapshot.digitalOut[i] == 0x01);
}

void RtuController::showReported(int output, quint8 byte)
{
    m_reportedOutputs[output - 1] = byte;
    m_tab->rocker(output - 1)->setToolTip(tr("设备报告 DO%1=%2").arg(output).arg(hex::byteToHex(byte)));
}

void RtuController::exportReadings()
{
    if (m_tab->trend()->readings().isEmpty()) {
        emit message(tr("还没有读取到RTU数据"));
        return;
    }
    QString path = QFileDialog::getSaveFileName(
        m_tab->window(), tr("导出CSV"),
        QDir(fileDialogFolder(m_session.files().path()))
            .filePath(QDateTime::currentDateTime().toString(QStringLiteral("'rtu-'yyyyMMdd-HHmmss'.csv'"))),
        tr("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    exportReadingsTo(path);
}

bool RtuController::exportReadingsTo(const QString &path)
{
    const QVector<RtuReading> &readings = m_tab->trend()->readings();
    QString error;
    if (!rtucsv::write(path, readings, &error)) {
        emit message(error);
        return false;
    }
    m_statusBar->setPanelText(3, tr("已导出 %n 条读数", nullptr, int(readings.size())));
    return true;
}
