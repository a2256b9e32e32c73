/*
 * Paints three panel instruments by hand: a half-circle dial gauge, a round lamp and a rocker
 * switch. Each setter stores its state and, apart from setMaximum, calls update() only when the
 * state changes. paintEvent draws the whole instrument from that state, scales it to the widget's
 * size, and draws nothing when the widget is too small. The gauge keeps the value exactly as given
 * and derives the pointer position, the out-of-range flag and the shown text from it.
 */
#include "Instruments.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The out-of-range colour serves both the pointer and the end band.
const QColor kPointer(30, 170, 60);
const QColor kOutOfRange(210, 30, 30);

} // namespace

DialGauge::DialGauge(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DialGauge::setValue(double value)
{
    // NaN never equals itself, so the second test keeps a repeated NaN from causing a repaint.
    if (value == m_value || (std::isnan(value) && std::isnan(m_value)))
        return;
    m_value = value;
    update();
}

double DialGauge::value() const
{
    // NaN stands at the scale's start.
    return std::isnan(m_value) ? Minimum : qBound(Minimum, m_value, m_maximum);
}

bool DialGauge::isOutOfRange() const
{
    // Infinities count as not a number, so +Inf is not out of range; only finite values past
    // either end are.
    return !isNotANumber() && (m_value < Minimum || m_value > m_maximum);
}

QString DialGauge::valueText() const
{
    if (std::isnan(m_value))
        return QStringLiteral("NaN");
    if (std::isinf(m_value))
        return m_value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    // Prints the clamped position, so 25 on a 0 to 20 scale reads "20.00".
    return QString::asprintf("%.2f", value());
}

void DialGauge::setMaximum(double maximum)
{
    m_maximum = maximum;
    update();
}

void DialGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dial is a half circle standing on its diameter; it keeps its
    // proportions whatever the widget's shape.
    const double radius = qMin(width() / 2.0 - 6, height() - 14.0);
    if (radius < 10)
        return;
    // The centre sits on the flat diameter at the bottom, 8 px plus one radius below the top.
    const QPointF centre(width() / 2.0, 8 + radius);

    QRadialGradient face(centre, radius);
    const bool noNumber = isNotANumber();
    face.setColorAt(0.0, noNumber ? QColor(200, 200, 200) : QColor(252, 252, 248));
    face.setColorAt(1.0, noNumber ? QColor(160, 160, 160) : QColor(222, 226, 230));
    QPainterPath dial;
    dial.moveTo(centre);
    // From angle 0 at the right end, a sweep of 180 anticlockwise traces the upper half.
    dial.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, 180);
    dial.closeSubpath();
    p.setPen(QPen(QColor(70, 80, 90), 2));
    p.setBrush(face);
    p.drawPath(dial);

    // Ticks: 10 intervals with major ticks and labels, minor ticks between.
    QFont font = p.font();
    font.setPixelSize(qMax(8, int(radius / 7)));
    p.setFont(font);
    // Draws 51 ticks, i from 0 to 50. Every fifth tick is major, so there are 11 major ticks, at
    // 0, 2, …, 20 on the default scale.
    for (int i = 0; i <= 50; ++i) {
        const bool major = i % 5 == 0;
        // i = 0 maps to π (the left end) and i = 50 to 0 (the right end); y is negated because
        // screen y grows downwards.
        const double angle = M_PI * (1.0 - i / 50.0);
        const QPointF dir(qCos(angle), -qSin(angle));
        const double outer = radius - 4;
        const double inner = outer - (major ? radius * 0.14 : radius * 0.07);
        p.setPen(QPen(QColor(40, 40, 40), major ? 2 : 1));
        p.drawLine(centre + dir * inner, centre + dir * outer);
        if (major) {
            const QPointF at = centre + dir * (inner - font.pixelSize() * 0.9);
            // A scale under 10 gets one decimal: a maximum of 5 labels 0.0, 0.5, …, 5.0.
            const QString label = QString::number(i / 50.0 * m_maximum, 'f', m_maximum < 10 ? 1 : 0);
            QRectF box(at.x() - 14, at.y() - font.pixelSize() / 2.0, 28, font.pixelSize());
            p.drawText(box, Qt::AlignCenter, label);
        }
    }

    // Pointer; past the scale it turns red beside a red band at that end.
    const double angle = M_PI * (1.0 - (value() - Minimum) / (m_maximum - Minimum));
    const QPointF tip = centre + QPointF(qCos(angle), -qSin(angle)) * (radius * 0.82);
    const bool out = isOutOfRange();
    if (out) {
        const double band = radius - 4;
        const QRectF arc(centre.x() - band, centre.y() - band, 2 * band, 2 * band);
        p.setPen(QPen(kOutOfRange, qMax(3.0, radius / 12), Qt::SolidLine, Qt::FlatCap));
        // drawArc counts in sixteenths of a degree. A value clamped to the maximum marks 0° to 20°
        // at the right end, and one clamped to the minimum marks 160° to 180° at the left end.
        p.drawArc(arc, value() > Minimum ? 0 : 160 * 16, 20 * 16);
    }
    p.setPen(QPen(out ? kOutOfRange : kPointer, qMax(2.0, radius / 30), Qt::SolidLine, Qt::RoundCap));
    // Without a number no pointer is drawn, but the pivot below still is.
    if (!noNumber)
        p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(centre, radius / 12, radius / 12);

    // The caption sits on the face, above the pivot, as on a panel meter.
    p.setPen(QColor(30, 30, 30));
    QFont captionFont = p.font();
    captionFont.setBold(true);
    captionFont.setPixelSize(qMax(9, int(radius / 6)));
    p.setFont(captionFont);
    p.drawText(QRectF(centre.x() - radius / 2, centre.y() - radius * 0.42, radius, captionFont.pixelSize() * 1.3),
               Qt::AlignCenter, m_caption.trimmed());
    // Only a non-number writes its text, in a box above the caption.
    if (noNumber)
        p.drawText(QRectF(centre.x() - radius / 2, centre.y() - radius * 0.75, radius, captionFont.pixelSize() * 1.3),
                   Qt::AlignCenter, valueText());
}

RoundLed::RoundLed(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption) {}

void RoundLed::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    update();
}

void RoundLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The lamp is at most 56 px across, with 4 px at each side and room below for the caption: the
    // 70×84 size hint gives min(56, 62, 56) = 56.
    const double d = qMin(56.0, qMin(width() - 8.0, height() - 28.0));
    if (d < 6)
        return;
    const QRectF lamp((width() - d) / 2, 4, d, d);
    // The gradient's centre is moved up and left by a sixth of the diameter, so the bright spot
    // sits off-centre.
    QRadialGradient glass(lamp.center() - QPointF(d / 6, d / 6), d * 0.7);
    if (m_lit) {
        glass.setColorAt(0.0, QColor(255, 255, 210));
        glass.setColorAt(0.35, QColor(255, 70, 50));
        glass.setColorAt(1.0, QColor(150, 10, 10));
    } else {
        glass.setColorAt(0.0, QColor(150, 110, 110));
        glass.setColorAt(1.0, QColor(60, 25, 25));
    }
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(glass);
    p.drawEllipse(lamp);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRectF(0, lamp.bottom() + 4, width(), 20), Qt::AlignHCenter | Qt::AlignTop, m_caption.trimmed());
}

RockerSwitch::RockerSwitch(const QString &caption, QWidget *parent) : QAbstractButton(parent)
{
    setText(caption);
    // Being checkable, each click flips isChecked(), and paintEvent draws the new position.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void RockerSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bezel is 0.6 times as wide as it is tall: the 80×104 size hint gives w = min(44, 68,
    // 46.8) = 44 and h ≈ 73.3.
    const double w = qMin(44.0, qMin(width() - 12.0, (height() - 26.0) * 0.6));
    const double h = w / 0.6;
    if (w < 8)
        return;
    const QRectF bezel((width() - w) / 2, 4, w, h);
    p.setPen(QPen(QColor(50, 50, 50), 2));
    p.setBrush(QColor(35, 35, 35));
    p.drawRoundedRect(bezel, 6, 6);

    // The paddle: the pressed half is dark, the raised half lit; on shows
    // the top half pressed with a red "I" mark.
    const bool on = isChecked();
    const QRectF inner = bezel.adjusted(5, 5, -5, -5);
    const QRectF top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    const QRectF bottom(inner.left(), inner.center().y(), inner.width(), inner.height() / 2);
    QLinearGradient raised(top.topLeft(), bottom.bottomLeft());
    raised.setColorAt(0.0, on ? QColor(200, 40, 40) : QColor(120, 120, 120));
    raised.setColorAt(1.0, on ? QColor(120, 15, 15) : QColor(60, 60, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(raised);
    p.drawRoundedRect(inner, 4, 4);
    p.setBrush(QColor(0, 0, 0, 70));
    // A translucent black rectangle darkens the bottom half when checked and the top half when
    // not.
    p.drawRect(on ? bottom : top);
    p.setPen(QPen(Qt::white, 2));
    p.drawText(top, Qt::AlignCenter, QStringLiteral("I"));
    p.drawText(bottom, Qt::AlignCenter, QStringLiteral("O"));
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRectF(0, bezel.bottom() + 4, width(), 20), Qt::AlignHCenter | Qt::AlignTop, text());
}
