// A started client with a Preferences sheet shown without a modal loop.
#pragma once

#include <memory>
#include <string>

#include "app/Preferences.h"
#include "tests/app/support/AppFixture.h"

class PrefsTest : public AppTest {
protected:
    // Starts the client (once) and shows a new sheet on its first page.
    CPrefSheet& OpenSheet();
    void Type(CDialog& page, int id, const std::string& text);
    void Click(CDialog& page, int id);
    std::string LastMessage() const;
    bool ApplyEnabled() const;

    std::unique_ptr<CPrefSheet> sheet;
};
