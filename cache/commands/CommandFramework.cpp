// Command framework helpers.
#include "cache/commands/CommandFramework.h"

std::string FormatInList(std::string_view format, std::string_view list)
{
    std::string text;
    size_t at = format.find("%s");
    // A format without the marker comes back unchanged, and the list is dropped.
    if (at == std::string_view::npos) return std::string(format);
    text.reserve(format.size() + list.size());
    text.append(format.substr(0, at));
    text.append(list);
    text.append(format.substr(at + 2));
    return text;
}

std::string BoundMarkers(size_t count)
{
    // For zero, count * 2 - 1 would wrap round. For 3, five commas are made and places 0, 2 and 4
    // become markers.
    if (count == 0) return std::string();
    std::string markers(count * 2 - 1, ',');
    for (size_t i = 0; i < markers.size(); i += 2) markers[i] = '?';
    return markers;
}
