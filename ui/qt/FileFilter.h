#pragma once

#include <QString>

// The name filter for the file chooser: one entry named `filterName` that matches `pattern`.
// A name that already ends in "(<pattern>)" is used as it is, so the pattern shows once.
QString BuildFileFilter(const QString& filterName, const QString& pattern);
