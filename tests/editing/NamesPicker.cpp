// The names picker, the read-only names list and the drag list box.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTimer>

#include "cache/ScheduleServer.h"
#include "editing/NamesPicker.h"
#include "model/DataDesc.h"
#include "res/StringTable.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/QtApp.h"

namespace {

// Drives the names picker through its buttons and list boxes and checks which names end up
// included, what the user is told and how the dialog closes. The fixture adds a third person and a
// resource to the cache and grants ann rights on each candidate, so the tests can tell persons
// from other names. Run plays a script inside the picker's modal loop, while Select and Texts
// address rows by their text. The drag test works on bare list boxes, and the last test reaches
// the picker through the event dialog.
class NamesPickerTest : public EditingTest {
protected:
    NamesPickerTest()
    {
        // The candidates: names of the cache (the server's name list is empty).
        north->connected = false;
        carol.Reset(service->FindOrCreateName("carol", "north", CScheduleName::kKindPerson, false, true));
        // A kind other than person: it fills a place in the list without counting towards the
        // persons limits.
        room.Reset(service->FindOrCreateName("room 4", "north", FourCC("Rsrc"), false, true));
        for (CScheduleName* name : {ann.get(), bob.get(), carol.get(), room.get()})
            Grant(*name, *ann, kFreeRights);
    }
    static void Select(CDListBox& list, const std::vector<std::string>& texts)
    {
        // Each row is set either way, so an earlier selection does not linger; a text that matches
        // no row is ignored.
        for (int row = 0; row < list.count(); ++row)
            list.item(row)->setSelected(std::find(texts.begin(), texts.end(), list.item(row)->text().toStdString()) !=
                                        texts.end());
    }
    static std::vector<std::string> Texts(const CDListBox& list)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list.count(); ++row)
            texts.push_back(list.item(row)->text().toStdString());
        return texts;
    }
    int Run(CAttendDlg& dialog, const std::function<void(CAttendDlg&)>& script)
    {
        // Queued before DoModal, the script runs once the modal loop is turning. If an OK in it
        // was refused, the dialog is still visible and is cancelled here, so a refusal comes back
        // as IDCANCEL instead of hanging the test.
        QTimer::singleShot(0, &dialog, [&] {
            script(dialog);
            if (dialog.isVisible())
                dialog.OnCancel();
        });
        return static_cast<int>(dialog.DoModal());
    }
    TAutoPtr<CScheduleName> carol;
    TAutoPtr<CScheduleName> room;
};

TEST_F(NamesPickerTest, IncludeOverThePersonsMaximumMovesOnlyOtherNames)
{
    CAttendDlg dialog(*app);
    dialog.mode = 0;
    dialog.namesServer = "north";
    dialog.limitsOn = true;
    dialog.personsMax = 2;
    dialog.SetIncludedNames(CIDList{ann->GetID()});
    Run(dialog, [&](CAttendDlg& d) {
        auto& available = *d.GetDlgItemAs<CDListBox>(IDC_NP_AVAILABLE);
        auto& included = *d.GetDlgItemAs<CDListBox>(IDC_NP_INCLUDED);
        EXPECT_EQ(Texts(included), std::vector<std::string>{"ann"});
        Select(available, {"bob", "carol", "room 4"});
        SaveScreenshot(d, "names-picker");
        Click(d, IDC_NP_INCLUDE);
        // With ann included and a maximum of 2, one place is left. Bob and carol together exceed
        // it, so neither moves, not even the one who would fit; the room still does.
        EXPECT_EQ(Texts(included), (std::vector<std::string>{"ann", "room 4"}));
        d.OnOK();
    });
    EXPECT_EQ(Questions(), std::vector<std::string>{
                               "The maximum number of persons for this event is 2.  Please select no more than 1 "
                               "person or adjust the maximum number of persons for this event."});
    EXPECT_EQ(dialog.includedNames, (CIDList{ann->GetID(), room->GetID()}));
    EXPECT_TRUE(dialog.namesChanged);
}

TEST_F(NamesPickerTest, OkNeedsANameExceptForContactSearchesAndChecksTheLimits)
{
    struct Case {
        int mode;
        bool limits;
        int32_t min;
        int result;
        std::string message;
    };
    // Mode 0 refuses an empty list and mode 3 accepts it. The last row includes the room, so its
    // list is not empty, yet it holds no person against a minimum of 1.
    const Case cases[] = {
        {0, false, 0, IDCANCEL, LoadStringResource(33378)},
        {3, false, 0, IDOK, ""},
        {0, true, 1, IDCANCEL,
         "The minimum number of persons for this event is 1.  Please use the include button to add 1 person or "
         "adjust the minimum number of persons for this event."},
    };
    for (const Case& c : cases) {
        // Questions accumulate over the cases, so a silent case is judged by the count from before
        // it.
        const size_t asked = Questions().size();
        CAttendDlg dialog(*app);
        dialog.mode = c.mode;
        dialog.limitsOn = c.limits;
        dialog.personsMin = c.min;
        dialog.SetIncludedNames(c.limits ? CIDList{room->GetID()} : CIDList{});
        EXPECT_EQ(Run(dialog, [](CAttendDlg& d) { d.OnOK(); }), c.result) << c.mode;
        if (c.message.empty())
            EXPECT_EQ(Questions().size(), asked);
        else
            EXPECT_EQ(Questions().back(), c.message);
    }
}

TEST_F(NamesPickerTest, DropsMoveBetweenLiveListsOnlyAndKeepTheMinimum)
{
    TestQtApp();
    CDListBox available(0);
    CDListBox included(1);
    available.AddName("bob", 2);
    available.AddName("carol", 3);
    included.AddName("ann", 1);

    // A token that names no live list is refused, whatever it claims.
    QMimeData forged;
    forged.setData(QString::fromLatin1(kNamesDragFormat), QByteArray("12345"));
    forged.setText(QStringLiteral("bob\r\n"));
    EXPECT_FALSE(included.DropFrom(forged));
    // Nor is the token of a list that is gone.
    auto gone = std::make_unique<CDListBox>(0);
    gone->AddName("dave", 4);
    gone->selectAll();
    // The drag data is made while the list exists and has a selection, so its token was a real one
    // until the reset.
    std::unique_ptr<QMimeData> stale = gone->MakeDragData();
    gone.reset();
    EXPECT_FALSE(included.DropFrom(*stale));
    // Onto itself nothing happens.
    included.selectAll();
    EXPECT_FALSE(included.DropFrom(*included.MakeDragData()));

    // Row 1 is carol; bob stays unselected and must stay behind.
    available.item(1)->setSelected(true);
    std::unique_ptr<QMimeData> data = available.MakeDragData();
    EXPECT_EQ(data->text().toStdString(), "carol\r\n");
    EXPECT_TRUE(included.DropFrom(*data));
    EXPECT_EQ(Texts(included), (std::vector<std::string>{"ann", "carol"}));
    // The ID travels with the text: carol was added to the other list with ID 3.
    EXPECT_EQ(included.GetItemID(1), 3);
    EXPECT_EQ(Texts(available), std::vector<std::string>{"bob"});

    // The included list keeps one name.
    included.selectAll();
    // Both ann and carol are selected, so the drop would empty the list. It is refused as a whole
    // rather than leaving one name behind.
    EXPECT_FALSE(available.DropFrom(*included.MakeDragData()));
    // A single message for the whole test: the refused drops before this one said nothing.
    EXPECT_EQ(Questions(), std::vector<std::string>{LoadStringResource(48)});
    EXPECT_EQ(included.count(), 2);
}

TEST_F(NamesPickerTest, TheEventDialogNeedsTheCheckOnlyWhenANameIsAdded)
{
    Grant(*ann, *ann, kFreeRights);
    struct Case {
        const char* what;
        std::vector<std::string> move;
        int button;
        bool checkNeeded;
    };
    const Case cases[] = {
        {"a name added", {"bob"}, IDC_NP_INCLUDE, true},
        {"a name removed", {"carol"}, IDC_NP_EXCLUDE, false},
    };
    for (const Case& c : cases) {
        TAutoPtr<CScheduleEvent> event = MakeEvent("Sync", kMonday9, kMonday9 + 3600);
        // Carol attends from the start, so the second case has someone to remove, while bob is
        // still available for the first.
        event->GetAttendees().Add(carol->GetID());
        app->AddEvent("north", ann->GetID(), *event, false);
        bool needed = false;
        // Both handlers are registered before EditEvent, which opens the event dialog; its Names
        // command then opens the picker that this one answers.
        WhenShown<CAttendDlg>([&](CAttendDlg& picker) {
            const int list = c.button == IDC_NP_INCLUDE ? IDC_NP_AVAILABLE : IDC_NP_INCLUDED;
            Select(*picker.GetDlgItemAs<CDListBox>(list), c.move);
            Click(picker, c.button);
            picker.OnOK();
        });
        OnEventDialog([&](CEventDlgWnd& window) {
            window.OnCommand(IDC_EV_NAMES, 0);
            // Read after the picker has closed and before the cancel, while the window still holds
            // its values.
            needed = window.Values().checkNeeded;
            window.OnCancel();
        });
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
        EXPECT_EQ(needed, c.checkNeeded) << c.what;
    }
}

}  // namespace
