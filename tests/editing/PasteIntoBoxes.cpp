// Every editable box of the event dialog and of each window it opens takes a
// paste from any clipboard and keeps what it held; the walk finds the boxes.
#include <gtest/gtest.h>

#include <QDialog>

#include <string>
#include <vector>

#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/PasteLaw.h"
#include "tests/support/TimeUnits.h"

namespace {

class PasteIntoBoxesTest : public EditingTest {
protected:
    PasteIntoBoxesTest() { Grant(*ann, *ann, kFreeRights); }
};

TEST_F(PasteIntoBoxesTest, EveryBoxOfTheEventDialogAndItsWindowsTakesAnyPaste)
{
    struct Walked {
        std::string window;
        size_t boxes;
    };
    std::vector<Walked> walked;
    OnEventDialog([&](CEventDlgWnd& window) {
        walked.push_back({"event dialog", pastelaw::CheckEveryBoxTakesAnyPaste(window, "event dialog")});
        for (int id : {IDC_EV_AGENDA, IDC_EV_LINK, IDC_EV_RECUR, IDC_EV_NAMES, IDC_EV_REMINDER}) {
            OnNextDialog([&window](QWidget& shown) { return &shown != &window && qobject_cast<QDialog*>(&shown); },
                         [&walked](QWidget& shown) {
                             const std::string name = shown.metaObject()->className();
                             walked.push_back({name, pastelaw::CheckEveryBoxTakesAnyPaste(shown, name)});
                             if (auto* dialog = dynamic_cast<CDialog*>(&shown))
                                 dialog->OnCancel();
                             else
                                 qobject_cast<QDialog*>(&shown)->reject();
                         });
            window.OnCommand(id, 0);
        }
        window.OnCancel();
    });
    CIDList names;
    names.Add(ann->GetID());
    frame->NewEvent(*ann, names, {}, false, kMonday9, kMonday9 + kHour, EDM_New, nullptr);

    // The dialog and the windows its buttons open (a new event's reminder
    // button opens none).
    std::string seen;
    for (const Walked& w : walked)
        seen += w.window + " (" + std::to_string(w.boxes) + ") ";
    ASSERT_GE(walked.size(), 5u) << seen;
    EXPECT_GE(walked[0].boxes, 2u) << "the title and the days";
    EXPECT_GE(walked[1].boxes, 1u) << "the agenda: " << seen;
}

}  // namespace
