// The Find dialog driven through its controls: what it hands to the search,
// what it keeps in the settings, the checks of the contact texts, the groups
// each kind shows, the results dialog, and whole finds in the cache and on
// the test server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "app/DateTimeDDX.h"
#include "app/EventSearch.h"
#include "app/OwnerDrawControls.h"
#include "cache/ScheduleServer.h"
#include "comm/Replies.h"
#include "comm/WorkerMessages.h"
#include "editing/FindEventsDlg.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/comm/support/TestServer.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeTyping.h"

namespace {

constexpr int64_t kFindMonday = 1772409600;  // 2026-03-02 00:00 UTC
// The plain day length is enough for shifting dates here because the dialog fixture below pins the
// zone to UTC, where no day is 23 or 25 hours long.
constexpr int64_t kFindDay = 86400;

// Picks an entry the way a user does. Setting the index from code does not raise activated in Qt,
// so the signal is emitted by hand; without it, handlers that listen for a user's choice would not
// run. The match ignores case, so "zeta" finds "Zeta". A missing entry fails the test but returns
// only from this helper, and the caller's script runs on.
void FindSelect(CDialog& dialog, int id, const std::string& text)
{
    auto* combo = dialog.GetDlgItemAs<QComboBox>(id);
    const int index = combo->findText(QString::fromStdString(text), Qt::MatchFixedString);
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Returns the entries in list order, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> FindEntries(CDialog& dialog, int id)
{
    std::vector<std::string> texts;
    auto* combo = dialog.GetDlgItemAs<QComboBox>(id);
    for (int index = 0; index < combo->count(); ++index)
        texts.push_back(combo->itemText(index).toStdString());
    return texts;
}

// Replaces the edit text in one go, without key events and without choosing a list entry.
// Behaviour that depends on keystrokes, such as completion, needs real key events instead.
void FindTypeSearchText(CDialog& dialog, const std::string& text)
{
    dialog.GetDlgItemAs<QComboBox>(IDC_FD_TEXT)->setEditText(QString::fromStdString(text));
}

class FindEventsDlgTest : public EditingTest {
protected:
    // With the server marked as not connected, a find started from this fixture is answered from
    // the cache within RunFind itself.
    FindEventsDlgTest() { north->connected = false; }

    // Runs a fresh dialog of the kind over the script; the dialog's answer.
    int Run(CFindDlg& dialog, int kind, const std::function<void(CFindDlg&)>& script)
    {
        // The members are set before DoModal, so the dialog opens with them: one person and the
        // seven days from Monday 2 March to Monday 9 March.
        dialog.m_kind = kind;
        dialog.m_start = CDateTime(kFindMonday);
        dialog.m_end = CDateTime(kFindMonday + 7 * kFindDay);
        dialog.m_names = CIDList{ann->GetID()};
        // DoModal blocks, so the script is queued first and runs once the modal loop turns.
        // Capturing by reference is sound because this function does not return before the dialog
        // has closed.
        QTimer::singleShot(0, &dialog, [&] {
            script(dialog);
            // A script that ends with the dialog still open, because OK was refused or an ASSERT
            // left the script early, is cancelled here. The test then gets IDCANCEL instead of
            // hanging, and the tests below read that answer as a refusal.
            if (dialog.isVisible())
                dialog.OnCancel();
        });
        return static_cast<int>(dialog.DoModal());
    }
    // The label's id is read after the service has taken the label, so it is the id that a query
    // can be compared with.
    int32_t AddLabel(const std::string& name)
    {
        TAutoPtr<CLabel> label;
        label.Reset(new CLabel());
        label->SetLabelName(name);
        label->SetServerName("north");
        EXPECT_TRUE(service->AddLabel(*label));
        return label->GetID();
    }
    int32_t AddKeyword(const std::string& name)
    {
        TAutoPtr<CKeyword> keyword;
        keyword.Reset(new CKeyword());
        keyword->SetKeywordName(name);
        keyword->SetServerName("north");
        EXPECT_TRUE(service->AddKeyword(*keyword));
        return keyword->GetID();
    }
    // Stores entry n under the name "Search" plus n. When AddWithDefault answers with a negative
    // number, Set writes the text instead. Names beyond the given entries are left alone: two
    // entries touch only Search0 and Search1.
    static void SetHistory(const std::vector<std::string>& entries)
    {
        for (size_t n = 0; n < entries.size(); ++n) {
            const std::string name = "Search" + std::to_string(n);
            if (FindStringSettings.AddWithDefault(entries[n], name) < 0)
                FindStringSettings.Set(name, entries[n]);
        }
    }
    // Reads from Search0 upwards and stops at the first number that is not found, or after 25
    // entries. A gap in the numbering would therefore hide whatever follows it.
    static std::vector<std::string> History()
    {
        std::vector<std::string> entries;
        for (int n = 0; n < 25 && FindStringSettings.Find("Search" + std::to_string(n)); ++n)
            entries.push_back(FindStringSettings.Get("Search" + std::to_string(n)));
        return entries;
    }

    // Makes kFindMonday a local midnight, which the expected times rely on. As a member it is in
    // force before the constructor's body and for the whole test.
    ScopedTimeZone zone{"UTC"};
};

TEST(FindDateTextTest, DatesAndNumbersAreCheckedBeforeTheCalendarSeesThem)
{
    // The accepted rows show the tolerance: blanks around a number and a doubled slash are
    // ignored. The refused rows mark the limits: month 1 to 12, day 1 to 31, a year of four digits
    // that is not below 1000, exactly three numbers, and no value that overflows an int.
    const struct {
        const char* text;
        bool valid;
        int month = 0, day = 0, year = 0;
    } dates[] = {
        {"3/15/2026", true, 3, 15, 2026},     {"03/05/1999", true, 3, 5, 1999}, {" 12 / 31 / 2026 ", true, 12, 31, 2026},
        {"1//2/2026", true, 1, 2, 2026},      {"13/40/2026", false},            {"0/5/2026", false},
        {"1/0/2026", false},                  {"1/32/2026", false},             {"1/5/26", false},
        {"1/5/0999", false},                  {"1/5/20260", false},             {"1/5", false},
        {"1/5/2026/7", false},                {"1a/5/2026", false},             {"-1/5/2026", false},
        {"", false},                          {"99999999999/1/2026", false},
    };
    for (const auto& d : dates) {
        FindDateText date;
        EXPECT_EQ(ParseFindDateText(d.text, date), d.valid) << d.text;
        if (d.valid) {
            EXPECT_EQ(date.month, d.month) << d.text;
            EXPECT_EQ(date.day, d.day) << d.text;
            EXPECT_EQ(date.year, d.year) << d.text;
        }
    }
    // This test has no fixture, so it sets the zone itself. The parser checks the day against 31
    // and not against the month, so 2/30/2026 gets through; February 2026 has 28 days, and day 30
    // lands two days later, on 2 March.
    ScopedTimeZone zone{"UTC"};
    // A day past the month's end runs on into the next month.
    EXPECT_EQ(FindDateToSeconds({2, 30, 2026}), MakeLocalSeconds(2026, 3, 2, 0, 0, 0));

    // Number texts are stricter than dates: digits only, with no blank, sign, point or exponent.
    // An empty text is valid and counts as 0, which is what gives an open range such as "10.." its
    // second bound.
    const struct {
        const char* text;
        bool valid;
        double value = 0;
    } numbers[] = {{"", true, 0}, {"10", true, 10}, {"007", true, 7}, {"10.5", false}, {"-1", false}, {" 1", false},
                   {"1e3", false}};
    for (const auto& n : numbers) {
        // Starts at a value no accepted row expects, so a parser that accepted the empty text
        // without writing 0 would be caught.
        double value = -1;
        EXPECT_EQ(ParseFindNumberText(n.text, value), n.valid) << n.text;
        if (n.valid) {
            EXPECT_EQ(value, n.value) << n.text;
        }
    }
}

TEST_F(FindEventsDlgTest, EventsKindHandsOverTheChoicesAndKeepsThemWithTheHistory)
{
    const int32_t zeta = AddLabel("Zeta");
    AddLabel("alpha");
    const int32_t travel = AddKeyword("Travel");
    // The last search and the history are separate settings that the text list joins, the last
    // search first. The empty entry is there to show that the list displays it while OK drops it.
    SetFindLastSearchSetting("older");
    SetHistory({"budget", "", "lunch"});
    // Read before the dialog runs, so the check at the end compares with whatever the setting held
    // rather than with a fixed text.
    const std::string contactText = GetFindContactSearchStringSetting();

    CFindDlg dialog(*app);
    FindQuery query;
    EXPECT_EQ(Run(dialog, 0,
                  [&](CFindDlg& d) {
                      EXPECT_EQ(FindEntries(d, IDC_FD_TEXT),
                                (std::vector<std::string>{"older", "budget", "", "lunch"}));
                      // "alpha" was added after "Zeta" yet comes before it, so the order is by
                      // name without regard to case. The blank in front of Any and None is part of
                      // the text, and selecting or saving these entries needs it.
                      EXPECT_EQ(FindEntries(d, IDC_FD_LABEL),
                                (std::vector<std::string>{" Any", " None", "alpha", "Zeta"}));
                      EXPECT_EQ(FindEntries(d, IDC_FD_KEYWORD), (std::vector<std::string>{" Any", " None", "Travel"}));
                      EXPECT_FALSE(d.GetDlgItem(IDC_FD_CUSTOM_FIELDS)->isEnabled());
                      FindTypeSearchText(d, "lunch");
                      FindSelect(d, IDC_FD_LABEL, "zeta");
                      FindSelect(d, IDC_FD_KEYWORD, " None");
                      Click(d, IDC_FD_NOTES);
                      Click(d, IDOK);
                  }),
              IDOK);
    // The query is built after the window has closed, from what OK left in the dialog object, so
    // that object has to outlive DoModal.
    query = dialog.MakeQuery();
    EXPECT_EQ(query.criteria.text, "lunch");
    EXPECT_EQ(query.criteria.searchIn, (std::array<uint8_t, 3>{1, 1, 0}));
    EXPECT_EQ(query.criteria.labelID, zeta);
    // None gives 0, whereas Any gives -1 in the cases further down. The two must not be mixed up:
    // 0 is a choice of its own and not the absence of a filter.
    EXPECT_EQ(query.criteria.keywordID, 0);
    EXPECT_EQ(query.criteria.range.start.value, kFindMonday);
    EXPECT_EQ(query.criteria.range.end.value, kFindMonday + 7 * kFindDay);
    EXPECT_FALSE(query.criteria.contactFilter);
    EXPECT_FALSE(query.contactsMode);
    EXPECT_EQ(query.lists.names, CIDList{ann->GetID()});
    // The previous search first; the current text and empty entries are not kept.
    EXPECT_EQ(GetFindLastSearchSetting(), "lunch");
    EXPECT_EQ(History(), (std::vector<std::string>{"older", "budget", "lunch"}));
    // Labels and keywords are saved by their list text, not by id. The spelling is that of the
    // entry, "Zeta", although the script asked for "zeta".
    EXPECT_EQ(GetFindLabelSetting(), "Zeta");
    EXPECT_EQ(GetFindKeywordSetting(), " None");
    EXPECT_EQ(FindBoolSettings[idxFindNotes], 1);
    EXPECT_EQ(GetFindContactSearchStringSetting(), contactText);  // kind 0 leaves the contact section

    // The saved choices come back; " Any" resolves to -1 and a keyword to its id.
    const struct {
        const char* label;
        const char* keyword;
        int32_t labelID, keywordID;
    } cases[] = {{" Any", " Any", -1, -1}, {" None", "Travel", 0, travel}};
    // Each round opens a new dialog, so the text "lunch" can come only from the settings. The
    // second round starts from the choices the first one saved.
    for (const auto& c : cases) {
        CFindDlg again(*app);
        Run(again, 0, [&](CFindDlg& d) {
            EXPECT_EQ(d.GetDlgItemAs<QComboBox>(IDC_FD_TEXT)->currentText().toStdString(), "lunch");
            FindSelect(d, IDC_FD_LABEL, c.label);
            FindSelect(d, IDC_FD_KEYWORD, c.keyword);
            Click(d, IDOK);
        });
        EXPECT_EQ(again.MakeQuery().criteria.labelID, c.labelID) << c.label;
        EXPECT_EQ(again.MakeQuery().criteria.keywordID, c.keywordID) << c.keyword;
    }
    EXPECT_TRUE(Questions().empty());
}

TEST_F(FindEventsDlgTest, TypedRangeTimesAreTakenWholeOrRefused)
{
    CFindDlg dialog(*app);
    EXPECT_EQ(Run(dialog, 0,
                  [&](CFindDlg& d) {
                      FindTypeSearchText(d, "lunch");
                      TypeTime(*d.GetDlgItemAs<CDateTimeCtrl>(IDC_FD_START_TIME), "25:00");
                      Click(d, IDOK);
                      // Leaving the script here makes Run cancel the dialog, so the comparison
                      // with IDOK fails too.
                      ASSERT_TRUE(d.isVisible()) << "a time that is no time keeps the dialog";
                      EXPECT_EQ(Questions().back(), GetTimeEntryFormat().message);
                      // The refusal must leave the dialog usable: the same window now takes a
                      // correct time and closes.
                      TypeTime(*d.GetDlgItemAs<CDateTimeCtrl>(IDC_FD_START_TIME), "8:30 AM");
                      TypeTime(*d.GetDlgItemAs<CDateTimeCtrl>(IDC_FD_END_TIME), "3:45 PM", TimeSelection::HomeShiftEnd);
                      Click(d, IDOK);
                  }),
              IDOK);
    const FindQuery query = dialog.MakeQuery();
    // A typed time is added to the day already set. 8:30 AM adds 30600 seconds to 2 March, and
    // 3:45 PM adds 56700 seconds to 9 March.
    EXPECT_EQ(query.criteria.range.start.value, kFindMonday + 8 * 3600 + 30 * 60);
    EXPECT_EQ(query.criteria.range.end.value, kFindMonday + 7 * kFindDay + 15 * 3600 + 45 * 60);
}

TEST_F(FindEventsDlgTest, TypedSearchTextIsNotCompletedFromTheHistory)
{
    SetHistory({"budget", "lunch"});
    CFindDlg dialog(*app);
    Run(dialog, 0, [&](CFindDlg& d) {
        auto* combo = d.GetDlgItemAs<QComboBox>(IDC_FD_TEXT);
        // The edit is emptied first, since the dialog opens with the last search text in it and
        // the keys would be added to that.
        combo->setEditText(QString());
        // Qt gives a widget the keyboard focus only when its window is active, so the window is
        // activated before the line edit asks for it.
        QApplication::setActiveWindow(&d);
        combo->lineEdit()->setFocus();
        for (const QChar c : QStringLiteral("bud")) {
            // The key code is counted from Key_A, so 'b' gives Key_B. This works for the
            // lower-case letters a to z only.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c));
            QApplication::sendEvent(combo->lineEdit(), &press);
        }
        // The history holds "budget": typing "bud" must not become it.
        EXPECT_EQ(combo->currentText().toStdString(), "bud");
        Click(d, IDOK);
    });
    EXPECT_EQ(dialog.MakeQuery().criteria.text, "bud");
}

TEST_F(FindEventsDlgTest, ContactTestsAreCheckedBeforeTheDialogCloses)
{
    const std::string formatError = LoadStringResource(33384);
    // A row with a message expects exactly one question and a dialog that stays open; a row
    // without one expects OK to close it quietly. A range with one bad side, as in "2/30/2026..x",
    // gets the range message and not the one for a single date.
    const struct {
        const char* field;
        const char* op;
        const char* text;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"Number", "in range", "10..", nullptr},
        {"Number", "=", "10.5", "Number search entries must not contain characters other than digits."},
        {"Number", "in range", "10", "Range entries must be in the form #..# or mm/dd/yyyy..mm/dd/yyyy."},
        {"Date", "=", "1/5/26", "The format for date search entries must be mm/dd/yyyy."},
        {"Date", "=", "13/40/2026", "The format for date search entries must be mm/dd/yyyy."},
        {"Date", "in range", "2/30/2026..x", "Range entries must be in the form #..# or mm/dd/yyyy..mm/dd/yyyy."},
        {"Date", "in range", "2/30/2026..3/10/2026", nullptr},
        {"Last Name", "contains", "13/40/2026", nullptr},  // text fields take any text
    };
    for (const auto& c : cases) {
        CFindDlg dialog(*app);
        // Questions add up over the whole test, so the count before each run is what shows that
        // this run asked one or none.
        const size_t asked = Questions().size();
        const int result = Run(dialog, 2, [&](CFindDlg& d) {
            FindSelect(d, IDC_FD_FIELD, c.field);
            FindSelect(d, IDC_FD_FIELD_COMPARE, c.op);
            TypeText(d, IDC_FD_CONTACT_TEXT, c.text);
            Click(d, IDOK);
        });
        EXPECT_EQ(result, c.message == nullptr ? IDOK : IDCANCEL) << c.text;
        const std::vector<std::string> questions = Questions();
        if (c.message != nullptr) {
            ASSERT_EQ(questions.size(), asked + 1) << c.text;
            EXPECT_EQ(questions.back(), c.message);
            continue;
        }
        EXPECT_EQ(questions.size(), asked) << c.text;
        const FindQuery query = dialog.MakeQuery();
        EXPECT_TRUE(query.criteria.contactFilter);
        EXPECT_EQ(query.contact.text, c.text);
        if (std::string(c.field) == "Number") {
            EXPECT_EQ(query.contact.fieldCode, kFindFieldNumber);
            EXPECT_EQ(query.contact.compareCode, kFindCompareInRange);
            // "10.." leaves the upper side empty, which is parsed as 0, so the bounds become 10
            // and 0. Code that uses them has to cope with an upper bound below the lower one.
            EXPECT_EQ(query.contact.numberBounds, (std::array<double, 2>{10, 0}));
        } else if (std::string(c.field) == "Date") {
            // The start was typed as 2/30/2026 and has run on to 2 March.
            EXPECT_EQ(query.contact.dateBounds.start.value, MakeLocalSeconds(2026, 3, 2, 0, 0, 0));
            EXPECT_EQ(query.contact.dateBounds.end.value, MakeLocalSeconds(2026, 3, 10, 0, 0, 0));
        }
    }
    // Kind 2 keeps both sections.
    EXPECT_EQ(GetFindContactFieldSetting(), "Last Name");
    EXPECT_EQ(GetFindContactSearchStringSetting(), "13/40/2026");

    // The range is checked first; kind 1 and the contacts list need the contacts window.
    const struct {
        // The first row expects text 33344, the number CheckValues also gives in EventValues.cpp
        // for an event that starts after its end.
        int kind;
        int target;
        bool backwards;
        std::string message;
    } refusals[] = {{0, 0, true, LoadStringResource(33344)},
                    {1, 0, false, "Searching contacts needs the contacts window, which is not available in this version."},
                    {2, 1, false, "Searching contacts needs the contacts window, which is not available in this version."}};
    for (const auto& r : refusals) {
        CFindDlg dialog(*app);
        EXPECT_EQ(Run(dialog, r.kind,
                      [&](CFindDlg& d) {
                          if (r.backwards)
                              d.m_end = CDateTime(kFindMonday - kFindDay);
                          if (r.target == 1)
                              Click(d, IDC_FD_RESULTS_CONTACTS);
                          // Copies the changed end from the member into the controls. OK reads the
                          // controls, so without this step it would see the old, valid end.
                          if (r.backwards)
                              d.UpdateData(false);
                          Click(d, IDOK);
                      }),
                  IDCANCEL);
        EXPECT_EQ(Questions().back(), r.message);
    }
}

TEST_F(FindEventsDlgTest, FieldChoiceSwapsTheOperatorsOnlyBetweenTextAndNumbers)
{
    CFindDlg dialog(*app);
    Run(dialog, 1, [&](CFindDlg& d) {
        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(IDC_FD_FIELD)->currentText().toStdString(), "Last Name");
        EXPECT_EQ(FindEntries(d, IDC_FD_FIELD).size(), 37u);
        // Number and Date share one operator list, so going from one to the other keeps ">=".
        // Going to City swaps the list, and the choice falls back to its first entry, "contains".
        const std::vector<std::string> text = {"contains", "is", "is not", "starts with", "ends with"};
        const std::vector<std::string> numbers = {"=", ">", "<", ">=", "<=", "in range"};
        EXPECT_EQ(FindEntries(d, IDC_FD_FIELD_COMPARE), text);
        FindSelect(d, IDC_FD_FIELD, "Number");
        EXPECT_EQ(FindEntries(d, IDC_FD_FIELD_COMPARE), numbers);
        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(IDC_FD_FIELD_COMPARE)->currentText().toStdString(), "=");
        FindSelect(d, IDC_FD_FIELD_COMPARE, ">=");
        FindSelect(d, IDC_FD_FIELD, "Date");
        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(IDC_FD_FIELD_COMPARE)->currentText().toStdString(), ">=");
        FindSelect(d, IDC_FD_FIELD, "City");
        EXPECT_EQ(FindEntries(d, IDC_FD_FIELD_COMPARE), text);
        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(IDC_FD_FIELD_COMPARE)->currentText().toStdString(), "contains");
        // A date test's picker is enabled with an operator other than "Any".
        EXPECT_FALSE(d.GetDlgItem(IDC_FD_OWNED_DATE)->isEnabled());
        FindSelect(d, IDC_FD_OWNED_COMPARE, ">");
        EXPECT_TRUE(d.GetDlgItem(IDC_FD_OWNED_DATE)->isEnabled());
        FindSelect(d, IDC_FD_OWNED_COMPARE, "Any");
        EXPECT_FALSE(d.GetDlgItem(IDC_FD_OWNED_DATE)->isEnabled());
    });
}

TEST_F(FindEventsDlgTest, EachKindShowsItsGroups)
{
    // Gives one digit per group in the order events, contacts, results, so "010" means contacts
    // alone. Qt reports a child as visible only while its window is shown, so this must be called
    // from inside a script.
    auto shown = [](CFindDlg& d) {
        std::string text;
        for (int id : {IDC_FD_EVENTS_GROUP, IDC_FD_CONTACTS_GROUP, IDC_FD_RESULTS_FOUND})
            text += d.GetDlgItem(id)->isVisible() ? '1' : '0';
        return text;
    };
    const std::string general =
        "Tip: To find ALL events or contacts within chosen dates or filters, choose contains and leave the Search "
        "fields empty.";
    const struct {
        int kind;
        const char* groups;  // events, contacts, results radios
        std::string tip;
    } opened[] = {{0, "100", LoadStringResource(275)}, {1, "010", LoadStringResource(276)}, {2, "111", general}};
    // Heights are collected while each dialog is open and compared afterwards: a kind that hides
    // groups must also give a shorter window.
    std::map<int, int> heights;
    for (const auto& o : opened) {
        CFindDlg dialog(*app);
        Run(dialog, o.kind, [&](CFindDlg& d) {
            EXPECT_EQ(shown(d), o.groups) << o.kind;
            EXPECT_EQ(d.GetDlgItemText(IDC_FD_TIP), o.tip);
            heights[o.kind] = d.height();
            SaveScreenshot(d, "find-kind-" + std::to_string(o.kind));
        });
    }
    EXPECT_LT(heights[0], heights[2]);
    EXPECT_LT(heights[1], heights[2]);

    // Changing the kind in the dialog.
    CFindDlg dialog(*app);
    // Starting from the kind that shows everything, the steps hide groups and end on the same kind
    // again, which proves that hidden groups come back.
    Run(dialog, 2, [&](CFindDlg& d) {
        const struct {
            const char* kind;
            const char* groups;
            uint32_t tip;
        } steps[] = {{"Events", "100", 275}, {"Contacts", "010", 276}, {"Events with Contacts", "111", 274}};
        for (const auto& s : steps) {
            FindSelect(d, IDC_FD_KIND, s.kind);
            EXPECT_EQ(shown(d), s.groups) << s.kind;
            EXPECT_EQ(d.GetDlgItemText(IDC_FD_TIP), LoadStringResource(s.tip)) << s.kind;
        }
    });
}

TEST_F(FindEventsDlgTest, ResultsDialogEndsWithOkOrAsksForANewFind)
{
    // New Find and Escape both end with IDCANCEL, so the answer of DoModal alone does not tell
    // them apart. An empty message is replaced by the standard sentence.
    const struct {
        int button;  // 0: Escape
        std::string message;
        int result;
    } cases[] = {{IDOK, "", IDOK}, {IDC_FR_NEW_FIND, "Nothing at all.", IDCANCEL}, {0, "", IDCANCEL}};
    for (const auto& c : cases) {
        CFindEventsResultsDlg dialog;
        dialog.m_message = c.message;
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_EQ(dialog.GetDlgItemText(IDC_FR_MESSAGE),
                      c.message.empty() ? "No events match the given search criteria." : c.message);
            if (c.button == 0)
            {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dialog, &escape);
            }
            else
                Click(dialog, c.button);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
    }
}

TEST_F(FindEventsDlgTest, FindThroughTheDialogSearchesTheCacheWhileOffline)
{
    // Each event tests one condition. The search for "BUDGET" matches two titles, as case is
    // ignored; "Lunch" fails on the text, and "Budget later", 30 days on, fails on the seven-day
    // range. One event remains.
    for (auto [title, start] : {std::pair{"Budget review", kFindMonday + 9 * 3600},
                                std::pair{"Lunch", kFindMonday + kFindDay + 12 * 3600},
                                std::pair{"Budget later", kFindMonday + 30 * kFindDay}}) {
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, start, start + 3600);
        ASSERT_TRUE(service->AddEvent(*event));
    }
    FindDialogPreset preset;
    preset.range = TimeRange(CDateTime(kFindMonday), CDateTime(kFindMonday + 7 * kFindDay));
    preset.names = CIDList{ann->GetID()};
    std::unique_ptr<IFindEventsDialog> dialog = editors->MakeFindEventsDialog(preset);
    ASSERT_NE(dialog, nullptr);
    // Has to be set up before RunFind, which opens the dialog and does not return until it is
    // closed.
    WhenShown<CFindDlg>([](CFindDlg& d) {
        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(IDC_FD_KIND)->currentIndex(), 0);
        FindTypeSearchText(d, "BUDGET");
        Click(d, IDOK);
    });
    // Offline the events come back in the outcome itself, so no window is named to receive them
    // later.
    const FindOutcome outcome = frame->RunFind(*dialog, kNoWindow);
    EXPECT_EQ(outcome.kind, FindOutcome::Searched);
    EXPECT_EQ(outcome.searchText, "BUDGET");
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_EQ(outcome.found[0].title, "Budget review");
}

// Keeps the search results the worker posts.
class CFindDlgResultWindow : public CMessageWindow {
public:
    CFindDlgResultWindow() { Create("find dialog results", kNoWindow); }
    ~CFindDlgResultWindow() override { DestroyWindow(); }
    // Messages with another payload are ignored. The result is copied because the payload belongs
    // to the message, and the optional stays empty until the first result arrives, which is what
    // the test waits for.
    LRESULT WindowProc(WindowMessage& message) override
    {
        if (auto* found = dynamic_cast<CFindResultsPayload*>(message.payload.get()))
            results = *found;
        return 0;
    }
    std::optional<CFindResultsPayload> results;
};

// Does not build on the dialog fixture, because that one marks its server as not connected and
// this find has to go out over a connection.
class FindEventsOnServerTest : public AppTest {};

TEST_F(FindEventsOnServerTest, FindThroughTheDialogIsAskedOfTheConnectedServer)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(StartOnServer(server, "south"));
    CMainFrame& frame = *app->GetMainFrame();
    // The find is queued for the server only when connected, so the test waits for the connection
    // before it opens the dialog.
    ASSERT_TRUE(PumpUntil([&] { return frame.GetConnectionIcon() == kIconConnected; }));
    TAutoPtr<CScheduleName> ann;
    ann.Reset(app->GetPersonName("south", "ann"));
    ASSERT_TRUE(ann);
    wire::FindReply reply;
    // The reply is fixed in advance, so the results show only that an answer finds its way back.
    // What was asked is checked separately in the request's body.
    reply.events.push_back({"Lunch with Zoë", "found-1", CDateTime(kFindMonday + 12 * 3600)});
    server.SetFindReply(reply);

    FindDialogPreset preset;
    preset.range = TimeRange(CDateTime(kFindMonday), CDateTime(kFindMonday + 7 * kFindDay));
    preset.names = CIDList{ann->GetID()};
    CFindEventsDialogRunner dialog(*app, preset, nullptr);
    WhenShown<CFindDlg>([](CFindDlg& d) {
        FindTypeSearchText(d, "Zoë");
        Click(d, IDOK);
    });
    CFindDlgResultWindow results;
    // Queued means that the answer arrives later as a message to the given window. That window
    // must exist before the call, and messages must be pumped before its result can be read.
    EXPECT_EQ(frame.RunFind(dialog, results.GetSafeHwnd()).kind, FindOutcome::Queued);
    EXPECT_TRUE(frame.IsFindRunning());
    ASSERT_TRUE(PumpUntil([&] { return results.results.has_value(); }));
    EXPECT_EQ(results.results->searchText, "Zoë");
    ASSERT_EQ(results.results->found.events.size(), 1u);
    EXPECT_EQ(results.results->found.events[0].uniqueID, "found-1");
    const auto requests = server.RequestsFor(19);
    ASSERT_EQ(requests.size(), 1u);
    const std::string body(requests[0].body.begin(), requests[0].body.end());
    // The text goes out as the server and other clients hold it.
    EXPECT_NE(body.find("Zo\xEB"), std::string::npos);
    // The result window above merely stores what it gets, so the test ends the running state
    // itself before it closes the frame.
    frame.SetFindRunning(false);
    ASSERT_TRUE(frame.CloseFrame());
    EXPECT_EQ(Finish(), 0);
    // The server stops last, so the application still has its partner while it shuts down.
    server.Stop();
}

}  // namespace
