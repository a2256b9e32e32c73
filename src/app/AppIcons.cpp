/*
 * Draws the program's pictures in code at run time rather than loading image files. A 32-pixel
 * transparent canvas holds a connector picture, which is also stamped onto the banner over a
 * horizontal gradient and a row of translucent pins. Only image-list index 4 gets a picture.
 */
#include "AppIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace appicons {

namespace {

constexpr int Size = 32;

QPixmap canvas()
{
    QPixmap p(Size, Size);
    p.fill(Qt::transparent);
    return p;
}

// A connector with pins: the device's interfaces.
QPixmap connector()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(40, 70, 130), 2));
    g.setBrush(QColor(120, 160, 220));
    g.drawRoundedRect(QRectF(5, 9, 22, 14), 3, 3);
    g.setBrush(QColor(40, 70, 130));
    for (int i = 0; i < 4; ++i)
        g.drawRect(QRectF(8 + 5 * i, 4, 2, 5));
    return p;
}

} // namespace

QIcon imageListIcon(int index)
{
    return index == 4 ? QIcon(connector()) : QIcon();
}

QPixmap interfaceBanner(int width, int height)
{
    // Each side is clamped to at least 1, so a zero or negative size still gives a pixmap that can
    // be painted on.
    QPixmap p(qMax(1, width), qMax(1, height));
    QPainter g(&p);
    QLinearGradient sky(0, 0, p.width(), 0);
    sky.setColorAt(0, QColor(32, 84, 150));
    sky.setColorAt(1, QColor(150, 190, 230));
    g.fillRect(p.rect(), sky);
    // Pins along the bottom, as on the device's terminal block.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 60));
    for (int x = 12; x < p.width(); x += 24)
        g.drawRect(x, p.height() - 14, 12, 8);
    // The connector is centred vertically and then lifted 6 pixels, keeping it above the pins 14
    // pixels from the bottom; for example, a height of 60 puts it at y 8.
    g.drawPixmap(14, (p.height() - Size) / 2 - 6, connector());
    return p;
}

} // namespace appicons
