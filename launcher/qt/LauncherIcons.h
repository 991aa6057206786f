// Icons 101 (server answers), 106 (server running warning) and 107 (server
// does not answer), drawn in code.
#pragma once

#include <QIcon>

QIcon LauncherIcon(int iconId);
