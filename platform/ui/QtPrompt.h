// The message-box prompt of the window layer: a QMessageBox with the icon and
// buttons of the style, parented to the active window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Prompt.h"

class QMessageBox;

class CQtPrompt : public IPrompt {
public:
    int MessageBox(const std::string& text, uint32_t style, uint32_t helpId) override;
};

// Builds the box for a style without showing it (the buttons carry their
// answer ids in the property "answer"); for the prompt and its tests.
QMessageBox* CreateMessageBox(const std::string& text, uint32_t style);
