// Word breaking as DrawText does it, for text that is drawn a line at a time
// (turned text, which DrawText cannot place).
#pragma once

#include <string>
#include <vector>

class CDC;

// The lines DrawText with DT_WORDBREAK and DT_NOPREFIX breaks text into in a
// box width logical units wide, in the font selected into dc.
std::vector<std::string> BreakTextLines(const CDC& dc, const std::string& text, int width);
