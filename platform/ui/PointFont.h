// Point fonts made for a device: a size in tenths of a point at the device's
// own resolution (a printer's dots, not the screen's pixels), in the logical
// units of the context.
#pragma once

#include <string>

#include "platform/LogFont.h"
#include "platform/ui/DC.h"

// pointSizeTenths of face for dc's device; the screen's when dc is nullptr.
CFont CreatePointFont(int pointSizeTenths, const std::string& face, const CDC* dc);
// font with lfHeight in tenths of a point, made the same way.
CFont CreatePointFontIndirect(const LOGFONT& font, const CDC* dc);
