/*
 * Converts dialog units to pixels for a font. A horizontal unit is a quarter of the average letter
 * width, and a vertical unit is an eighth of the font's height; both are rounded to the nearest
 * pixel.
 */
#include "ui/qt/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {
constexpr int kAlphabetLength = 52;

// Adding half the divisor rounds to nearest, e.g. 10 units at base 7 over 4 give (70 + 2) / 4 =
// 18.
int ScaleRounded(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
}
}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over the 52 letters is rounded to nearest, e.g. an advance of 390 gives (390 +
    // 26) / 52 = 8.
    m_baseX = (advance + kAlphabetLength / 2) / kAlphabetLength;
    m_baseY = metrics.height();
}

int CDialogUnits::ToPixelsX(int units) const {
    return ScaleRounded(units, m_baseX, 4);
}

int CDialogUnits::ToPixelsY(int units) const {
    return ScaleRounded(units, m_baseY, 8);
}

QSize CDialogUnits::ToPixels(int width, int height) const {
    return {ToPixelsX(width), ToPixelsY(height)};
}

QRect CDialogUnits::ToPixels(const CDialogRect& rect) const {
    return {ToPixelsX(rect.left), ToPixelsY(rect.top), ToPixelsX(rect.width),
            ToPixelsY(rect.height)};
}
