#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "res/DialogLayout.h"

// Converts dialog units to pixels for one font: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QSize ToPixels(int width, int height) const;
    QRect ToPixels(const CDialogRect& rect) const;

private:
    int m_baseX;  // average character width
    int m_baseY;  // font height
};
