// The Contact Selection and Owned By Filter dialogs, driven by control id.
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "cache/ScheduleServer.h"
#include "contacts/ContactPickers.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Opens the two contact dialogs modelessly over an offline service and a seeded name cache, then
// checks what their lists show and which ids they hand back. The constructor caches four people
// and a group of amy and cid, so tests can refer to names by id. A test fills a dialog's id lists
// before CreateModeless, drives it through button clicks, selections, ticks and widget signals,
// and reads rows back as text. Where OK should be refused, a CScriptedPrompt is created before the
// click to answer the message and record its wording.
class ContactPickersTest : public ContactsTest {
protected:
    ContactPickersTest()
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_TRUE(StartOffline());
        amy = Name("amy", CScheduleName::kKindPerson, {});
        bob = Name("bob", CScheduleName::kKindPerson, {});
        cid = Name("cid", CScheduleName::kKindPerson, {});
        dot = Name("dot", CScheduleName::kKindPerson, {});
        // Comes last because the member list needs the ids of amy and cid.
        team = Name("team", CScheduleName::kKindGroup, {amy, cid});
    }

    // A group lists its members.
    int32_t Name(const std::string& user, uint32_t kind, const CIDList& members)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser(user, app->GetServerName()));
        name->SetKind(kind);
        name->GetGroupIDs() = members;
        service->AddName(*name);
        return name->GetID();
    }

    // The texts of a list's rows, top to bottom, with a '+' for a tick.
    static std::vector<std::string> Rows(const QListWidget* list)
    {
        std::vector<std::string> rows;
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            std::string text = item->text().toStdString();
            // Rows without a check box give plain text, so both dialogs can share this helper. An
            // unticked row also gives plain text.
            if (item->flags() & Qt::ItemIsUserCheckable)
                text += item->checkState() == Qt::Checked ? "+" : "";
            rows.push_back(text);
        }
        return rows;
    }

    // click() runs the connected slots before it returns, so the next line can check the outcome.
    static void Click(CDialog& dialog, int id) { dialog.GetDlgItemAs<QPushButton>(id)->click(); }

    static void Select(QListWidget* list, std::initializer_list<int> rows)
    {
        // Clearing first makes the given rows the whole selection. Row numbers refer to the list's
        // current order and must exist, since item() returns null past the end.
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }

    int32_t team = 0, amy = 0, bob = 0, cid = 0, dot = 0;
};

TEST_F(ContactPickersTest, ContactSelectionFiltersByGroupAndKeepsTicksAcrossGroups)
{
    CContactSelectDlg dialog;
    // Offered out of alphabetical order, so the row check below also shows that the dialog sorts
    // them.
    dialog.offeredNames = {dot, amy, bob, cid};
    dialog.chosenNames = {bob};
    ASSERT_TRUE(dialog.CreateModeless());
    auto* names = dialog.GetDlgItemAs<QListWidget>(IDC_CS_NAMES);
    auto* groups = dialog.GetDlgItemAs<QComboBox>(IDC_CS_GROUP);
    ASSERT_NE(names, nullptr);
    ASSERT_NE(groups, nullptr);
    ASSERT_GE(groups->count(), 2);
    // "&Group:" is the box's mnemonic, not a literal ampersand.
    const auto labels = dialog.findChildren<QLabel*>();
    const auto groupLabel = std::find_if(labels.begin(), labels.end(),
                                         [](QLabel* label) { return label->text() == "&Group:"; });
    ASSERT_NE(groupLabel, labels.end());
    EXPECT_EQ((*groupLabel)->buddy(), groups);
    EXPECT_EQ(groups->itemText(0).toStdString(), " All");
    EXPECT_EQ(groups->itemData(0).toInt(), 0);
    EXPECT_EQ(Rows(names), (std::vector<std::string>{"amy", "bob+", "cid", "dot"}));

    const int teamIndex = groups->findData(team);
    // findData gives -1 when the id is absent and index 0 is the All entry, so only a positive
    // index is a real group.
    ASSERT_GT(teamIndex, 0);
    groups->setCurrentIndex(teamIndex);
    ASSERT_EQ(Rows(names), (std::vector<std::string>{"amy", "cid"}));
    // Select All ticks only what the group shows.
    Click(dialog, IDC_CS_SELECT_ALL);
    EXPECT_EQ(Rows(names), (std::vector<std::string>{"amy+", "cid+"}));
    // Leaves cid as the only new tick: amy was ticked by Select All and is now cleared, while bob
    // is hidden by the filter and must keep his earlier tick.
    names->item(0)->setCheckState(Qt::Unchecked);
    groups->setCurrentIndex(0);
    EXPECT_EQ(Rows(names), (std::vector<std::string>{"amy", "bob+", "cid+", "dot"}));
    // The list is already up to date without OK, with the earlier choice first and cid after it.
    EXPECT_EQ(dialog.chosenNames, (CIDList{bob, cid}));
    dialog.EndDialog(IDCANCEL);
}

TEST_F(ContactPickersTest, OkWithNothingChosenIsRefusedInBothDialogs)
{
    {
        CScriptedPrompt answers({IDOK});
        CContactSelectDlg dialog;
        dialog.offeredNames = {amy};
        ASSERT_TRUE(dialog.CreateModeless());
        Click(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(answers.Questions().size(), 1u);
        EXPECT_EQ(answers.Questions()[0].text, "You must select at least one name.");
        EXPECT_EQ(answers.Questions()[0].caption, "Contact Selection");
        dialog.GetDlgItemAs<QListWidget>(IDC_CS_NAMES)->item(0)->setCheckState(Qt::Checked);
        Click(dialog, IDOK);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.chosenNames, (CIDList{amy}));
    }
    CScriptedPrompt answers({IDOK});
    CContactOwnerDlg dialog;
    // Starts with one included name, so excluding row 0 empties the list and makes OK refuse.
    dialog.includedNames = {amy};
    dialog.offeredNames = {amy, bob};
    ASSERT_TRUE(dialog.CreateModeless());
    auto* included = dialog.GetDlgItemAs<QListWidget>(IDC_CO_INCLUDED);
    Select(included, {0});
    Click(dialog, IDC_CO_EXCLUDE);
    Click(dialog, IDOK);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text, "You must select at least one name.");
    EXPECT_EQ(answers.Questions()[0].caption, "") << "the program's name";
    dialog.EndDialog(IDCANCEL);
}

TEST_F(ContactPickersTest, OwnedByFilterMovesExactlyTheSelectedNames)
{
    CContactOwnerDlg dialog;
    dialog.includedNames = {dot, amy, bob, cid};
    dialog.offeredNames = {amy, bob, cid, dot, team};
    ASSERT_TRUE(dialog.CreateModeless());
    auto* candidates = dialog.GetDlgItemAs<QListWidget>(IDC_CO_CANDIDATES);
    auto* included = dialog.GetDlgItemAs<QListWidget>(IDC_CO_INCLUDED);
    EXPECT_EQ(Rows(included), (std::vector<std::string>{"dot", "amy", "bob", "cid"}));
    // Candidates are the offered names minus the included ones, which leaves only team.
    EXPECT_EQ(Rows(candidates), (std::vector<std::string>{"team"}));

    // Rows 1 and 2 are amy and bob. They must return ahead of team, while dot and cid keep their
    // order.
    Select(included, {1, 2});
    Click(dialog, IDC_CO_EXCLUDE);
    EXPECT_EQ(Rows(included), (std::vector<std::string>{"dot", "cid"}));
    EXPECT_EQ(Rows(candidates), (std::vector<std::string>{"amy", "bob", "team"}));

    // A double click moves the one name.
    Select(candidates, {1});
    // Emitting the signal stands in for a real mouse double click; bob, at row 1, goes to the end
    // of the included list.
    emit candidates->itemDoubleClicked(candidates->item(1));
    EXPECT_EQ(Rows(included), (std::vector<std::string>{"dot", "cid", "bob"}));
    EXPECT_EQ(Rows(candidates), (std::vector<std::string>{"amy", "team"}));

    // A selected name gone from the cache leaves without being included.
    service->RemoveName(team);
    // Both rows are still listed, amy at 0 and team at 1, though team has left the cache. Only amy
    // is appended, yet both rows go.
    Select(candidates, {0, 1});
    Click(dialog, IDC_CO_INCLUDE);
    EXPECT_EQ(Rows(included), (std::vector<std::string>{"dot", "cid", "bob", "amy"}));
    EXPECT_EQ(candidates->count(), 0);

    Click(dialog, IDOK);
    EXPECT_EQ(dialog.includedNames, (CIDList{dot, cid, bob, amy}));
}

TEST_F(ContactPickersTest, SelectAllActsOnTheListBoxFocusedLast)
{
    CContactOwnerDlg dialog;
    dialog.includedNames = {amy, bob};
    dialog.offeredNames = {amy, bob, cid, dot};
    ASSERT_TRUE(dialog.CreateModeless());
    auto* candidates = dialog.GetDlgItemAs<QListWidget>(IDC_CO_CANDIDATES);
    auto* included = dialog.GetDlgItemAs<QListWidget>(IDC_CO_INCLUDED);
    EXPECT_EQ(dialog.GetLastFocusedBox(), IDC_CO_CANDIDATES);
    QFocusEvent in(QEvent::FocusIn);
    // sendEvent delivers at once and does not take ownership, so a focus event on the stack works
    // without an active window and can be sent again below.
    QCoreApplication::sendEvent(included, &in);
    EXPECT_EQ(dialog.GetLastFocusedBox(), IDC_CO_INCLUDED);
    Click(dialog, IDC_CO_SELECT_ALL);
    EXPECT_EQ(included->selectedItems().size(), 2);
    EXPECT_TRUE(candidates->selectedItems().empty());
    QCoreApplication::sendEvent(candidates, &in);
    Click(dialog, IDC_CO_SELECT_ALL);
    EXPECT_EQ(candidates->selectedItems().size(), 2);
    dialog.EndDialog(IDCANCEL);
}

}  // namespace
