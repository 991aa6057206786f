// The program's own bitmaps and cursors, drawn in code and registered as
// resources (platform/ui/Images.h) under the ids of res/images/ImageIDs.h.
#pragma once

#include <cstdint>

#include <QImage>

// Registers every image and gives the application the program's icon;
// needs the Qt application. Running it again registers the same images again.
void RegisterProgramImages();

// The program's icon, size x size pixels.
QImage MakeProgramIcon(int size);

// One event icon (16 x 16 on white), or a null image for another id.
QImage MakeEventIcon(uint32_t id);
