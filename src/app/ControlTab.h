/*
 * Declares the control tab and the getters that hand out its dialogue view, state box and six
 * buttons, so outside code can connect to them directly.
 */
#pragma once

#include <QWidget>

class QComboBox;
class TrafficView;
class QPushButton;

// The control-mode console: device state, signal, version, IMEI and clock.
class ControlTab : public QWidget
{
    Q_OBJECT
public:
    explicit ControlTab(QWidget *parent = nullptr);

    TrafficView *dialogue() const { return m_dialogue; }
    QComboBox *stateBox() const { return m_stateBox; }
    QPushButton *readStateButton() const { return m_readState; }
    QPushButton *setStateButton() const { return m_setState; }
    QPushButton *readClockButton() const { return m_readClock; }
    QPushButton *setClockButton() const { return m_setClock; }
    QPushButton *versionButton() const { return m_version; }
    QPushButton *signalButton() const { return m_signal; }

private:
    // All eight pointers are set in the constructor, and the tab owns the widgets through Qt's
    // parent chain.
    TrafficView *m_dialogue;
    QComboBox *m_stateBox;
    QPushButton *m_readState;
    QPushButton *m_setState;
    QPushButton *m_readClock;
    QPushButton *m_setClock;
    QPushButton *m_version;
    QPushButton *m_signal;
};
