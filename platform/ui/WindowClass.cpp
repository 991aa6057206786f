/*
 * Keeps a name-to-factory table in a function-local static map; registration fills it, and
 * creation looks the name up and calls the stored factory.
 */
#include "platform/ui/WindowClass.h"

#include <map>

namespace {

struct Registered {
    WindowClassInfo info;
    ATOM atom;
};

// UI thread only.
std::map<std::string, Registered>& Classes()
{
    static std::map<std::string, Registered> classes;
    return classes;
}

}  // namespace

ATOM RegisterWindowClass(const WindowClassInfo& info)
{
    static ATOM next = 0xC000;
    if (info.name.empty() || !info.create || Classes().count(info.name) != 0)
        return 0;
    // Taken after the checks, so a refused registration uses up no number: the first class gets
    // 0xC000, the second 0xC001.
    const ATOM atom = next++;
    Classes().emplace(info.name, Registered{info, atom});
    return atom;
}

bool UnregisterWindowClass(const std::string& name)
{
    return Classes().erase(name) != 0;
}

const WindowClassInfo* FindWindowClass(const std::string& name)
{
    const auto it = Classes().find(name);
    // Points into the map, so it is valid only until the class is unregistered.
    return it == Classes().end() ? nullptr : &it->second.info;
}

QWidget* CreateWindowOfClass(const std::string& name, QWidget* parent)
{
    const WindowClassInfo* info = FindWindowClass(name);
    return info != nullptr ? info->create(parent) : nullptr;
}
