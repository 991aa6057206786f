// Registered window classes: a name under which dialogs and code create a
// custom control without knowing its C++ class, as dialog templates named
// custom controls by class name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

using ATOM = uint16_t;
using ControlFactory = std::function<QWidget*(QWidget* parent)>;

// Class style bits the program uses.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_NOCLOSE = 0x0200;

struct WindowClassInfo {
    std::string name;
    uint32_t style = 0;
    // System colour index plus one, as the class background brush was given;
    // 0 for none.
    int backgroundColor = 0;
    ControlFactory create;
};

// The class's atom, nonzero; 0 when the name is empty, has no factory or is
// registered already.
ATOM RegisterWindowClass(const WindowClassInfo& info);
// Forgets a class (for tests); false when it was not registered.
bool UnregisterWindowClass(const std::string& name);
// nullptr when the class is not registered.
const WindowClassInfo* FindWindowClass(const std::string& name);
// A new control of that class under parent, or nullptr when the class is not
// registered.
QWidget* CreateWindowOfClass(const std::string& name, QWidget* parent);
