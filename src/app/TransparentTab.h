#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class TrafficView;
class QPushButton;
class QSpinBox;
class PanelStatusBar;

// The transparent transmission test: raw data out, unsolicited data in.
class TransparentTab : public QWidget
{
    Q_OBJECT
public:
    explicit TransparentTab(QWidget *parent = nullptr);

    TrafficView *dialogue() const { return m_dialogue; }
    QPlainTextEdit *input() const { return m_input; }
    QGroupBox *inputGroup() const { return m_inputGroup; }
    QComboBox *repeatBox() const { return m_repeatBox; }
    QPushButton *sendButton() const { return m_sendButton; }
    PanelStatusBar *counterBar() const { return m_counterBar; }
    QCheckBox *hexBox() const { return m_hexBox; }
    QCheckBox *crcBox() const { return m_crcBox; }
    QCheckBox *crcEverySendBox() const { return m_crcEverySendBox; }
    // The repeat box's items beyond the counts: until stopped, and a count
    // the user types into the box beside it.
    enum RepeatChoice { RepeatCount, RepeatUntilStopped, RepeatOther };
    RepeatChoice repeatChoice() const;
    // The repetitions chosen, as the echo names them.
    QString repeatText() const;
    QSpinBox *otherRepeatBox() const { return m_otherRepeat; }
    QPushButton *resetCountersButton() const { return m_resetButton; }
    // Timed sends: the pause between repetitions, a stop for a running
    // repeat, and the last inputs to pick again.
    QSpinBox *intervalBox() const { return m_intervalBox; }
    QPushButton *stopButton() const { return m_stopButton; }
    QComboBox *historyBox() const { return m_historyBox; }

private:
    TrafficView *m_dialogue;
    QPlainTextEdit *m_input;
    QGroupBox *m_inputGroup;
    QComboBox *m_repeatBox;
    QPushButton *m_sendButton;
    PanelStatusBar *m_counterBar;
    QCheckBox *m_hexBox;
    QCheckBox *m_crcBox;
    QCheckBox *m_crcEverySendBox;
    QSpinBox *m_otherRepeat;
    QPushButton *m_resetButton;
    QSpinBox *m_intervalBox;
    QPushButton *m_stopButton;
    QComboBox *m_historyBox;
};
