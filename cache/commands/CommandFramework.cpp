// Command framework helpers.
#include "cache/commands/CommandFramework.h"

std::string FormatInList(std::string_view format, std::string_view list)
{
    std::string text;
    size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    text.reserve(format.size() + list.size());
    text.append(format.substr(0, at));
    text.append(list);
    text.append(format.substr(at + 2));
    return text;
}
