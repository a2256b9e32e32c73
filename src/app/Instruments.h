#pragma once

#include <cmath>

#include <QAbstractButton>
#include <QWidget>

// A half-circle dial gauge: 180 degrees, a scale from 0 to its maximum
// (20 unless rescaled) with 11 major ticks, a green pointer. Positions
// outside the scale stop at its ends, and the gauge marks the value as out
// of range (a red pointer and a red band at that end).
class DialGauge : public QWidget
{
    Q_OBJECT
public:
    explicit DialGauge(const QString &caption, QWidget *parent = nullptr);

    void setValue(double value);
    // The pointer's position: the value clamped to the scale.
    double value() const;
    bool isOutOfRange() const;
    // NaN or an infinity: no number to point at. The pointer is not drawn,
    // the face is greyed and says which it is.
    bool isNotANumber() const { return !std::isfinite(m_value); }
    // "NaN", "+Inf", "-Inf", or the pointer's position with two decimals.
    QString valueText() const;
    void setMaximum(double maximum);
    double maximum() const { return m_maximum; }
    QString caption() const { return m_caption; }
    static constexpr double Minimum = 0.0;

    QSize sizeHint() const override { return {200, 130}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_caption;
    double m_value = 0.0; // as given
    double m_maximum = 20.0;
};

// A round indicator lamp with its caption.
class RoundLed : public QWidget
{
    Q_OBJECT
public:
    explicit RoundLed(const QString &caption, QWidget *parent = nullptr);
    void setLit(bool lit);
    bool isLit() const { return m_lit; }
    QString caption() const { return m_caption; }

    QSize sizeHint() const override { return {70, 84}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_caption;
    bool m_lit = false;
};

// A rocker switch: a click throws it; toggled() reports every change of
// state, whether the user or the program made it.
class RockerSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RockerSwitch(const QString &caption, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {80, 104}; }

protected:
    void paintEvent(QPaintEvent *) override;
};
