#pragma once

#include <QIcon>
#include <QImage>

// The program's icon, drawn here: a gamepad under a downward arrow.
QImage DrawAppIcon(int size);

// The icon at the sizes that title bars, task bars and menus ask for.
QIcon BuildAppIcon();
