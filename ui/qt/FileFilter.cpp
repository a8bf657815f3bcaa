/*
 * Appends "(pattern)" to the filter name unless the name already ends with exactly that suffix.
 */
#include "ui/qt/FileFilter.h"

QString BuildFileFilter(const QString& filterName, const QString& pattern) {
    const QString suffix = QLatin1Char('(') + pattern + QLatin1Char(')');
    // With "Firmware (*.bin)" and "*.bin", the name already ends in "(*.bin)" and is returned
    // unchanged.
    if (filterName.endsWith(suffix)) {
        return filterName;
    }
    return filterName + suffix;
}
