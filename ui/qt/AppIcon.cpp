/*
 * Paints the icon with QPainter on a transparent square image: the arrow first, then the gamepad
 * over it, in coordinates on a 64-unit grid scaled to the requested size. BuildAppIcon renders it
 * at seven sizes into one QIcon.
 */
#include "ui/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
// Drawn on a 64 x 64 grid and scaled.
constexpr qreal kGrid = 64.0;
const QColor kBodyColour(0x37, 0x47, 0x4F);
const QColor kControlColour(0xEC, 0xEF, 0xF1);
const QColor kArrowColour(0x2E, 0x9E, 0x5B);

// The shaft rectangle and the triangular head overlap between y 12 and 13; simplified() merges
// them into one outline before filling.
void DrawArrow(QPainter& painter) {
    QPainterPath arrow;
    arrow.setFillRule(Qt::WindingFill);
    arrow.addRect(QRectF(27, 1, 10, 12));
    arrow.moveTo(17, 12);
    arrow.lineTo(47, 12);
    arrow.lineTo(32, 26);
    arrow.closeSubpath();
    painter.fillPath(arrow.simplified(), kArrowColour);
}

// The body is the union of a rounded bar and two ellipse grips. The cross of two rectangles and
// the four dots set around (47, 39.5) are painted over it in the light colour.
void DrawGamepad(QPainter& painter) {
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRoundedRect(QRectF(4, 28, 56, 22), 10, 10);
    body.addEllipse(QRectF(3, 34, 20, 27));
    body.addEllipse(QRectF(41, 34, 20, 27));
    painter.fillPath(body.simplified(), kBodyColour);

    painter.fillRect(QRectF(10, 37.5, 13, 4), kControlColour);
    painter.fillRect(QRectF(14.5, 33, 4, 13), kControlColour);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kControlColour);
    for (const QPointF centre :
         {QPointF(47, 34.5), QPointF(47, 44.5), QPointF(42, 39.5), QPointF(52, 39.5)}) {
        painter.drawEllipse(centre, 2.6, 2.6);
    }
}
}  // namespace

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // For example, size 32 scales by 0.5, so grid coordinate 64 falls on the image's edge.
    painter.scale(size / kGrid, size / kGrid);
    DrawArrow(painter);
    DrawGamepad(painter);
    return image;
}

QIcon BuildAppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    }
    return icon;
}
