// A started client with the main frame's event operations opening the real
// event-editing windows; the test scripts a dialog through its window once
// it is open, and the prompts answer from the fixture's script.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "app/MainFrame.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "editing/EventEditors.h"
#include "tests/app/support/EventFixture.h"

// Rights on one's own schedule without the double-booking check.
inline constexpr uint32_t kFreeRights = 0x3FFFFFFF & ~0x100u;

class EditingTest : public EventFixture {
protected:
    EditingTest();
    ~EditingTest() override;

    // Runs script on the next event dialog once it is open; the script
    // ends the dialog (OK, Cancel, ...). A dialog left open is cancelled.
    void OnEventDialog(std::function<void(CEventDlgWnd&)> script);
    // Texts of the message boxes asked so far.
    std::vector<std::string> Questions() const;

    std::shared_ptr<CEventEditorWindows> editors;
    CMainFrame* frame = nullptr;
};

// Runs script on the next dialog of type T that shows (modal dialogs opened
// by a dialog under test); gives up after about five seconds.
void OnNextDialog(const std::function<bool(QWidget&)>& isIt, const std::function<void(QWidget&)>& script);
template <class T>
void WhenShown(std::function<void(T&)> script)
{
    OnNextDialog([](QWidget& w) { return dynamic_cast<T*>(&w) != nullptr; },
                 [script](QWidget& w) { script(dynamic_cast<T&>(w)); });
}

// Types text into an edit control of a dialog, as the user would.
void TypeText(CDialog& dialog, int id, const std::string& text);
// Clicks a button of a dialog.
void Click(CDialog& dialog, int id);
// Saves the widget's picture as <name>.png into $QUENDRA_SCREENSHOTS when
// that is set (for looking at the dialogs).
void SaveScreenshot(QWidget& widget, const std::string& name);
