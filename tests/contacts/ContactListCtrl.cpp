// The contact list: sorting by header clicks, the comparisons, rows placed by
// binary search, the id index, marks and row navigation.
#include "contacts/ContactListCtrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <random>
#include <utility>

#include "contacts/ContactQuendraListCtrl.h"
#include "tests/support/RandomPieces.h"
#include "tests/support/QtApp.h"

namespace {

class CRecordingListHost : public IContactListHost {
public:
    std::string FormatFullName(const CONTACT_INFO& info) const override
    {
        const std::string last(info.LastName());
        const std::string given(info.GivenNames());
        return last + (last.empty() || given.empty() ? "" : ", ") + given;
    }
    void NotifySelectionChanged(int32_t contactId) override { selected.push_back(contactId); }
    void OnMarkChanged(int32_t contactId, bool marked) override { marks.emplace_back(contactId, marked); }
    void OnSortChanged(int column, bool ascending) override { sorts.emplace_back(column, ascending); }
    void OnRowDoubleClick() override {}

    std::vector<int32_t> selected;
    std::vector<std::pair<int32_t, bool>> marks;
    std::vector<std::pair<int, bool>> sorts;
};

class ContactListCtrlTest : public ::testing::Test {
protected:
    const CONTACT_INFO* Info(int32_t id, const std::string& last, const std::string& date = {}, int64_t value = 0)
    {
        CONTACT_INFO& info = infos.emplace_back();
        info.contactId = id;
        info.SetText(CONTACT_INFO::kLastName, last);
        info.SetText(kDateColumn, date);
        info.dateValue = value;
        return &info;
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (int row = 0; row < list.Model().Count(); ++row) {
            ids.push_back(list.Model().RowAt(row).info->contactId);
            EXPECT_EQ(list.FindRowOf(ids.back()), row);
        }
        return ids;
    }

    QApplication& qt = TestQtApp();
    CRecordingListHost host;
    std::deque<CONTACT_INFO> infos;  // stable addresses
    CContactListCtrl list{host};
};

TEST_F(ContactListCtrlTest, HeaderClicksSortToggleAndIgnoreMark)
{
    list.AppendRows({{Info(1, "b", "5", 5), false}, {Info(2, "A", "9", 9), false}, {Info(3, "c", "1", 1), false}});
    list.SortRows();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 1, 3}));
    const struct {
        int click;
        int column;
        bool ascending;
        std::vector<int32_t> ids;
    } steps[] = {
        {0, 1, true, {2, 1, 3}},    // Mark: nothing
        {1, 1, false, {3, 1, 2}},   // the sort column turns
        {10, 10, false, {2, 1, 3}}, // a new column keeps the direction
        {10, 10, true, {3, 1, 2}},
        {1, 1, true, {2, 1, 3}},
    };
    for (const auto& s : steps) {
        list.OnColumnClick(s.click);
        EXPECT_EQ(list.GetSortColumn(), s.column) << s.click;
        EXPECT_EQ(list.IsAscending(), s.ascending) << s.click;
        EXPECT_EQ(Ids(), s.ids) << s.click;
        EXPECT_EQ(list.horizontalHeader()->sortIndicatorSection(), s.column);
    }
    EXPECT_EQ(host.sorts, (std::vector<std::pair<int, bool>>{{1, false}, {10, false}, {10, true}, {1, true}}));
}

TEST_F(ContactListCtrlTest, ComparisonsIgnoreCaseAndDatesSortByValue)
{
    const struct {
        std::string a, b;
        int expected;
    } texts[] = {{"abc", "ABC", 0}, {"Émile", "émile", 0}, {"apple", "Banana", -1}, {"zed", "Ärger", -1}, {"", "a", -1}};
    for (const auto& t : texts) {
        EXPECT_EQ(CompareText(t.a, t.b, true), t.expected) << t.a << " " << t.b;
        EXPECT_EQ(CompareText(t.a, t.b, false), -t.expected) << t.a << " " << t.b;
    }
    // The texts need not read month/day/year: the stored values decide; a
    // row without a date comes first ascending, last descending.
    list.AppendRows({{Info(1, "x", "02.01.2005", 1104624000), false},
                     {Info(2, "y", "01.12.2004", 1101859200), false},
                     {Info(3, "z"), false}});
    list.SetSort(kDateColumn, true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 2, 1}));
    list.SetSort(kDateColumn, false);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
}

// Plain ASCII skips ICU: its keys must be ICU's case folding all the same.
TEST(TextSortKeyTest, PlainAsciiFoldsAsIcuDoes)
{
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    std::string folded;
    icu::UnicodeString::fromUTF8(ascii).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(folded);
    EXPECT_EQ(TextSortKey(ascii), folded);
    EXPECT_EQ(TextSortKey("Straße"), "strasse");
    EXPECT_EQ(TextSortKey("ÉMILE Zola"), "émile zola");
}

TEST_F(ContactListCtrlTest, NewRowsGoBeforeEqualRowsAndChangedRowsMoveToTheirPlace)
{
    list.AppendRows({{Info(1, "Adams"), false}, {Info(2, "Cole"), false}, {Info(3, "Cole"), false},
                     {Info(4, "Eve"), false}});
    list.SortRows();
    EXPECT_EQ(list.InsertRowSorted(Info(5, "cole"), false), 1);
    EXPECT_EQ(list.InsertRowSorted(Info(6, "Zed"), false), 5);
    EXPECT_EQ(list.InsertRowSorted(Info(7, "a"), false), 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{7, 1, 5, 2, 3, 4, 6}));
    // Adams becomes Dorn: after Cole, before Eve.
    infos[0].SetText(CONTACT_INFO::kLastName, "Dorn");
    list.PlaceRow(1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{7, 5, 2, 3, 1, 4, 6}));
    infos[6].SetText(CONTACT_INFO::kLastName, "zz");
    list.PlaceRow(7);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 2, 3, 1, 4, 6, 7}));
    list.RemoveRowOf(2);
    EXPECT_EQ(list.FindRowOf(2), -1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 3, 1, 4, 6, 7}));
    // Descending: the same rule in the other direction.
    list.SetSort(kFullNameColumn, false);
    EXPECT_EQ(list.InsertRowSorted(Info(8, "Cole"), false), 4);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{7, 6, 4, 1, 8, 5, 3}));
}

// A changed row goes where a stable sort puts it: unchanged (a tick, another
// column) it keeps its place among equal rows; moving down it goes before
// the equal rows it meets, moving up after them.
TEST_F(ContactListCtrlTest, AChangedRowKeepsItsPlaceAmongEqualRows)
{
    list.AppendRows({{Info(1, "Adams"), false}, {Info(2, "Cole"), false}, {Info(3, "cole"), false},
                     {Info(4, "Cole"), false}, {Info(5, "Eve"), false}, {Info(6, "Eve"), false}});
    list.SortRows();
    const struct {
        int32_t id;
        std::string name;  // empty: unchanged
        std::vector<int32_t> ids;
    } steps[] = {
        {3, "", {1, 2, 3, 4, 5, 6}},
        {4, "", {1, 2, 3, 4, 5, 6}},
        {6, "", {1, 2, 3, 4, 5, 6}},
        {2, "Eve", {1, 3, 4, 2, 5, 6}},
        {6, "COLE", {1, 3, 4, 6, 2, 5}},
        {1, "Cole", {1, 3, 4, 6, 2, 5}},
        {5, "Adams", {5, 1, 3, 4, 6, 2}},
        {1, "Eve", {5, 3, 4, 6, 1, 2}},
    };
    for (const auto& s : steps) {
        if (!s.name.empty())
            infos[static_cast<size_t>(s.id - 1)].SetText(CONTACT_INFO::kLastName, s.name);
        list.PlaceRow(s.id);
        EXPECT_EQ(Ids(), s.ids) << s.id << " " << s.name;
    }
    // Descending, the same rule the other way round.
    list.SetSort(kFullNameColumn, false);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 6, 5}));
    list.PlaceRow(4);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 6, 5}));
    infos[1].SetText(CONTACT_INFO::kLastName, "adams");
    list.PlaceRow(2);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 3, 4, 6, 2, 5}));
}

// Rows removed together reach the views as one change; the current row
// stays current and selected on its contact without a second report, and
// the list stays scrolled where it was. When the current row goes, no row
// is current (the caller selects one).
TEST_F(ContactListCtrlTest, RowsRemovedTogetherAreOneChangeAndTheSelectionStays)
{
    std::vector<CContactListModel::Row> rows;
    for (int32_t id = 1; id <= 400; ++id)
        rows.push_back({Info(id, "n" + std::to_string(1000 + id), "", 0), id % 7 == 0});
    list.AppendRows(rows);
    list.resize(300, 200);
    list.show();
    QApplication::processEvents();
    list.SelectRowOf(101);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() - 30);
    const int scrolled = list.verticalScrollBar()->value();
    const size_t reports = host.selected.size();
    int changes = 0;
    QObject counting;
    QObject::connect(&list.Model(), &QAbstractItemModel::rowsRemoved, &counting, [&changes] { ++changes; });
    QObject::connect(&list.Model(), &QAbstractItemModel::modelReset, &counting, [&changes] { ++changes; });

    list.RemoveRowsWhere([](const CONTACT_INFO& info) { return info.contactId % 2 == 0; });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.Model().Count(), 200);
    EXPECT_EQ(list.FindRowOf(101), 50);
    EXPECT_EQ(list.GetSelectedRow(), 50);
    EXPECT_EQ(list.currentIndex().row(), 50);
    EXPECT_EQ(host.selected.size(), reports);
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(list.Model().RowAt(3).marked);  // contact 7
    std::vector<int32_t> odd;
    for (int32_t id = 1; id <= 400; id += 2)
        odd.push_back(id);
    EXPECT_EQ(Ids(), odd);

    list.RemoveRowsWhere([](const CONTACT_INFO& info) { return info.contactId <= 101; });
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(list.currentIndex().isValid());
    EXPECT_EQ(list.GetSelectedRow(), -1);
    // Nothing to remove: no change at all.
    list.RemoveRowsWhere([](const CONTACT_INFO&) { return false; });
    EXPECT_EQ(changes, 2);
}

// The row order against a plain vector through many inserts, removals,
// moves, appends and rebuilds: every row at its number, every node's number
// read back.
// Whatever texts a contact has (empty ones, multi-byte ones, more than two
// bytes of ends can count), each reads back as set, and replacing one keeps
// the others, also when the new text is read from the info itself.
TEST(ContactInfoTexts, EachTextReadsBackAsSetAndAReplacementKeepsTheOthers)
{
    const char* deep = std::getenv("QUENDRA_FULL_SWEEP");
    const int cases = deep != nullptr ? 20000 : 400;
    const std::string pieces[] = {"", "a", "Stone", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", std::string(15, 'x'), std::string(16, 'y'),
                                  std::string(300, 'z')};
    std::mt19937 random(92);
    for (int c = 0; c < cases; ++c) {
        std::array<std::string, CONTACT_INFO::kTexts> texts;
        std::string steps;
        for (size_t i = 0; i < texts.size(); ++i) {
            const int kind = static_cast<int>(random() % 8);
            // Kind 7: a text long enough that the block needs four-byte ends.
            texts[i] = kind == 7 && random() % 4 == 0 ? std::string(4100 + random() % 100, 'w')
                                                      : pieces[static_cast<size_t>(kind % 7)];
            steps += std::to_string(i) + ":" + std::to_string(texts[i].size()) + " ";
        }
        CONTACT_INFO info;
        std::array<std::string_view, CONTACT_INFO::kTexts> views;
        for (size_t i = 0; i < views.size(); ++i)
            views[i] = texts[i];
        info.SetTexts(views);
        const auto expectAll = [&](const CONTACT_INFO& held, const char* when) {
            for (int i = 0; i < CONTACT_INFO::kTexts; ++i)
                ASSERT_EQ(held.Text(i), texts[static_cast<size_t>(i)]) << when << " case " << c << " text " << i
                                                                        << " lengths " << steps;
        };
        expectAll(info, "set");
        const int replaced = static_cast<int>(random() % CONTACT_INFO::kTexts);
        const int source = static_cast<int>(random() % CONTACT_INFO::kTexts);
        // The new text taken from the info's own block.
        texts[static_cast<size_t>(replaced)] = std::string(info.Text(source));
        info.SetText(replaced, info.Text(source));
        expectAll(info, "replaced");
        EXPECT_EQ(info.Text(-1), "");
        EXPECT_EQ(info.Text(CONTACT_INFO::kTexts), "");
        const CONTACT_INFO moved = std::move(info);
        expectAll(moved, "moved");
    }
}

// The ends' width changes where the texts' total no longer fits the narrower
// one: texts whose total lies on either side of each bound read back whole.
TEST(ContactInfoTexts, TotalsAtEachWidthsBoundReadBack)
{
    for (const size_t total : {size_t{1}, size_t{254}, size_t{255}, size_t{256}, size_t{65535}, size_t{65536}}) {
        // The total spread over the last name and the last text, the last
        // ending exactly at the total.
        const std::string last(total / 2, 'L');
        const std::string status(total - last.size(), 's');
        std::array<std::string_view, CONTACT_INFO::kTexts> views{};
        views[CONTACT_INFO::kLastName] = last;
        views[CONTACT_INFO::kTexts - 1] = status;
        CONTACT_INFO info;
        info.SetTexts(views);
        for (int i = 0; i < CONTACT_INFO::kTexts; ++i)
            EXPECT_EQ(info.Text(i), views[static_cast<size_t>(i)]) << "total " << total << " text " << i;
    }
}

TEST(ContactRowSequence, FollowsAVectorThroughManyEdits)
{
    std::deque<CONTACT_INFO> infos;
    for (int32_t id = 0; id < 3000; ++id)
        infos.emplace_back().contactId = id;
    const auto row = [&](int32_t id) { return ContactListRow{&infos[static_cast<size_t>(id)], id % 3 == 0}; };
    CContactRowSequence sequence;
    std::vector<int32_t> expected;
    std::vector<int> nodes;
    std::vector<int> nodeOf(infos.size(), -1);
    int32_t next = 0;
    std::mt19937 random(7);
    const auto check = [&](int step) {
        ASSERT_EQ(sequence.Count(), static_cast<int>(expected.size())) << step;
        const std::vector<int> inOrder = sequence.Nodes();
        for (size_t i = 0; i < expected.size(); ++i) {
            const int32_t id = expected[i];
            ASSERT_EQ(sequence.Value(inOrder[i]).info->contactId, id) << step;
            ASSERT_EQ(sequence.NodeAt(static_cast<int>(i)), inOrder[i]) << step;
            ASSERT_EQ(sequence.RowOf(nodeOf[static_cast<size_t>(id)]), static_cast<int>(i)) << step;
        }
    };
    for (int step = 0; step < 2000; ++step) {
        const int kind = static_cast<int>(random() % 20);
        const int count = static_cast<int>(expected.size());
        if (kind == 0 && next + 40 <= 3000) {
            std::vector<ContactListRow> added;
            for (int i = 0; i < 40; ++i) {
                added.push_back(row(next));
                expected.push_back(next++);
            }
            nodes.clear();
            sequence.Append(added, nodes);
            for (size_t i = 0; i < nodes.size(); ++i)
                nodeOf[static_cast<size_t>(added[i].info->contactId)] = nodes[i];
        } else if (kind == 1) {
            std::shuffle(expected.begin(), expected.end(), random);
            std::vector<ContactListRow> all;
            for (const int32_t id : expected)
                all.push_back(row(id));
            nodes.clear();
            sequence.Assign(all, nodes);
            for (size_t i = 0; i < nodes.size(); ++i)
                nodeOf[static_cast<size_t>(expected[i])] = nodes[i];
        } else if (kind < 8 && next < 3000) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(count + 1));
            nodeOf[static_cast<size_t>(next)] = sequence.Insert(at, row(next));
            expected.insert(expected.begin() + at, next++);
        } else if (kind < 12 && count > 0) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(count));
            sequence.Erase(at);
            expected.erase(expected.begin() + at);
        } else if (count > 0) {
            const int from = static_cast<int>(random() % static_cast<unsigned>(count));
            const int to = static_cast<int>(random() % static_cast<unsigned>(count));
            const int node = sequence.NodeAt(from);
            sequence.Move(from, to);
            const int32_t id = expected[static_cast<size_t>(from)];
            expected.erase(expected.begin() + from);
            expected.insert(expected.begin() + to, id);
            ASSERT_EQ(sequence.NodeAt(to), node) << step;  // a moved row keeps its node
        }
        if (step % 50 == 0 || step == 1999)
            check(step);
    }
    EXPECT_GT(expected.size(), 300u);
}

TEST_F(ContactListCtrlTest, OnlyTheUsersCheckBoxClicksReportMarks)
{
    list.AppendRows({{Info(1, "a"), false}, {Info(2, "b"), true}});
    CContactListModel& model = list.Model();
    EXPECT_EQ(model.data(model.index(1, kMarkColumn), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.setData(model.index(0, kMarkColumn), Qt::Checked, Qt::CheckStateRole));
    list.SetRowMark(2, false);
    EXPECT_EQ(model.data(model.index(1, kMarkColumn), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(host.marks, (std::vector<std::pair<int32_t, bool>>{{1, true}}));
    EXPECT_FALSE(model.setData(model.index(0, 2), Qt::Checked, Qt::CheckStateRole));
    // The texts come from the infos.
    EXPECT_EQ(model.data(model.index(0, kFullNameColumn), Qt::DisplayRole).toString(), QStringLiteral("a"));
    infos[0].SetText(kCompanyColumn, "Acme");
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("Acme"));
    EXPECT_EQ(model.headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Category"));
}

TEST_F(ContactListCtrlTest, ColumnOrderAndNavigation)
{
    ContactColumnOrder order{};
    for (int i = 0; i < kContactListColumns; ++i)
        order[static_cast<size_t>(i)] = kContactListColumns - 1 - i;
    list.SetColumnOrder(order);
    EXPECT_EQ(list.GetColumnOrder(), order);

    EXPECT_EQ(list.SelectNextRow(), -1);
    list.AppendRows({{Info(1, "a"), false}, {Info(2, "b"), false}, {Info(3, "c"), false}});
    EXPECT_EQ(list.SelectPreviousRow(), 3);  // none selected: the last
    EXPECT_EQ(list.SelectNextRow(), 3);      // at the end it stays
    EXPECT_EQ(list.SelectFirstRow(), 1);
    EXPECT_EQ(list.SelectPreviousRow(), 1);
    EXPECT_EQ(list.SelectNextRow(), 2);
    list.ClearSelection();
    EXPECT_EQ(list.GetSelectedRow(), -1);
    EXPECT_EQ(list.SelectNextRow(), 1);
    // The selection follows its row through a sort.
    list.SelectRowOf(3);
    list.SetSort(kFullNameColumn, false);
    EXPECT_EQ(list.GetSelectedRow(), 0);
    EXPECT_EQ(host.selected.back(), 3);
}

// Many renames, inserts and removals: each row is where the names put it, the
// id index (renumbered lazily) finds every row, and the selection and other
// persistent indexes stay on their contacts through moves they take part in
// and moves across them.
TEST_F(ContactListCtrlTest, RowsFollowManyChangesAndSelectionStaysOnItsContact)
{
    std::mt19937 random(48);
    std::vector<int> names(100000);
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = static_cast<int>(i);
    std::shuffle(names.begin(), names.end(), random);
    size_t nextName = 0;
    const auto name = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "n%06d", names[nextName++]);
        return std::string(text);
    };
    std::vector<CContactListModel::Row> rows;
    for (int32_t id = 1; id <= 300; ++id)
        rows.push_back({Info(id, name()), false});
    list.AppendRows(rows);
    list.SortRows();
    list.SelectRowOf(150);
    const QPersistentModelIndex watched = list.Model().index(list.FindRowOf(40), 3);

    std::vector<int32_t> alive;
    for (int32_t id = 1; id <= 300; ++id)
        alive.push_back(id);
    int32_t nextId = 301;
    for (int step = 0; step < 1500; ++step) {
        const int kind = static_cast<int>(random() % 10);
        const size_t pick = random() % alive.size();
        if (kind < 7 || alive.size() < 100) {
            // The selected and the watched contact move too now and then.
            const int32_t id = step % 50 == 0 ? 150 : (step % 50 == 25 ? 40 : alive[pick]);
            infos[static_cast<size_t>(id - 1)].SetText(CONTACT_INFO::kLastName, name());
            list.PlaceRow(id);
        } else if (kind < 9) {
            list.InsertRowSorted(Info(nextId, name()), false);
            alive.push_back(nextId++);
        } else if (alive[pick] != 150 && alive[pick] != 40) {
            list.RemoveRowOf(alive[pick]);
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        ASSERT_EQ(list.GetSelectedRow(), list.FindRowOf(150)) << step;
        ASSERT_EQ(list.currentIndex().row(), list.FindRowOf(150)) << step;
        ASSERT_EQ(watched.row(), list.FindRowOf(40)) << step;
        ASSERT_EQ(watched.column(), 3);
        if (step % 97 == 0 || step == 1499) {
            std::vector<int32_t> expected = alive;
            std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
                return infos[static_cast<size_t>(a - 1)].LastName() < infos[static_cast<size_t>(b - 1)].LastName();
            });
            ASSERT_EQ(Ids(), expected) << step;
        }
    }
}

TEST_F(ContactListCtrlTest, SelectingARowKeepsTheColumnsScrolledAsTheyAre)
{
    std::vector<CContactListModel::Row> rows;
    for (int32_t id = 1; id <= 60; ++id)
        rows.push_back({Info(id, "Name" + std::to_string(id)), false});
    list.AppendRows(rows);
    list.SortRows();
    list.resize(150, 200);
    list.show();
    QApplication::processEvents();
    ASSERT_GT(list.horizontalScrollBar()->maximum(), 0);
    ASSERT_EQ(list.horizontalScrollBar()->value(), 0);
    // A click in a column right of the view and a row below it.
    const QModelIndex far = list.Model().index(50, kFullNameColumn + 3);
    list.selectionModel()->setCurrentIndex(far, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
}

// The pane's full name (in either name order), as the list shows and sorts it.
class CNameOrderHost : public CRecordingListHost {
public:
    std::string FormatFullName(const CONTACT_INFO& info) const override { return FormatContactFullName(info, order); }
    void AppendFullName(const CONTACT_INFO& info, std::string& name) const override
    {
        AppendContactFullName(info, order, name);
    }
    int32_t order = 0;
};

std::string IcuFolded(std::string_view text)
{
    std::string folded;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase(U_FOLD_CASE_DEFAULT)
        .toUTF8String(folded);
    return folded;
}

// The order a stable sort by the column gives the rows: ICU's case folding
// of the shown text compared bytewise, or the date with no date first.
std::vector<int32_t> ExpectedOrder(std::vector<const CONTACT_INFO*> rows, int column, bool ascending,
                                   int32_t nameOrder)
{
    const auto text = [&](const CONTACT_INFO* info) {
        return IcuFolded(column == kFullNameColumn ? FormatContactFullName(*info, nameOrder)
                                                   : std::string(info->Text(column)));
    };
    const auto before = [&](const CONTACT_INFO* a, const CONTACT_INFO* b) {
        if (column == kDateColumn) {
            const std::pair<bool, int64_t> x{!a->Text(kDateColumn).empty(), a->dateValue};
            const std::pair<bool, int64_t> y{!b->Text(kDateColumn).empty(), b->dateValue};
            const auto keyX = x.first ? x : std::pair<bool, int64_t>{false, 0};
            const auto keyY = y.first ? y : std::pair<bool, int64_t>{false, 0};
            return ascending ? keyX < keyY : keyY < keyX;
        }
        return ascending ? text(a) < text(b) : text(b) < text(a);
    };
    std::stable_sort(rows.begin(), rows.end(), before);
    std::vector<int32_t> ids;
    for (const CONTACT_INFO* info : rows)
        ids.push_back(info->contactId);
    return ids;
}

// Law: a fill puts the rows, and every later sort the rows as they stand,
// in the stable order of the column's case-folded text (ICU's folding,
// compared bytewise) or of the date, either way round; each row keeps its
// texts and mark, every contact's row is found by its id, and a selected
// contact stays selected through a sort. Names are drawn from pieces with
// accents, case pairs, multi-letter foldings, empty texts and many ties.
// QUENDRA_FULL_SWEEP runs ten times the seeds.
TEST(ContactListSortLaw, FillsAndSortsKeepTheStableFoldedOrder)
{
    TestQtApp();
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 2000 : 200;
    const std::vector<std::string> pieces = {
        "", "a", "A", "ab", "Ab", "e", "E", "\xC3\xA9", "\xC3\x89", "ss", "SS", "\xC3\x9F", "\xE1\xBA\x9E",
        "\xC3\x98", "\xC3\xB8", "z", "Z", " ", ",", "M\xC3\xBCller", "M\xC3\x9CLLER", "muller", "\xEF\xAC\x81", "fi",
        "\xC4\xB0", "i", "\xCE\xA3", "\xCF\x82", "\xCF\x83", "\xE2\x82\xAC", "0", "~"};
    const int columns[] = {kFullNameColumn, kCompanyColumn, kDateColumn, 16};
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        const auto draw = [&](int most) { return DrawPieces(random, pieces, most); };
        std::deque<CONTACT_INFO> infos;
        std::vector<CContactListModel::Row> given;
        std::string steps;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int32_t id = 1; id <= count; ++id) {
            CONTACT_INFO& info = infos.emplace_back();
            info.contactId = id * 7;
            std::array<std::string, CONTACT_INFO::kTexts> texts;
            texts[CONTACT_INFO::kGivenNames] = draw(2);
            texts[CONTACT_INFO::kLastName] = draw(2);
            texts[kCompanyColumn] = draw(1);
            texts[16] = draw(3);
            if (random() % 3 != 0) {
                info.dateValue = static_cast<int64_t>(random() % 4) * 86400 - 86400;
                texts[kDateColumn] = "d" + std::to_string(info.dateValue);
            }
            std::array<std::string_view, CONTACT_INFO::kTexts> views;
            for (size_t i = 0; i < views.size(); ++i)
                views[i] = texts[i];
            info.SetTexts(views);
            given.push_back({&info, random() % 2 == 0});
            steps += " [" + std::to_string(info.contactId) + " '" + texts[0] + "' '" + texts[1] + "' '" +
                     texts[kCompanyColumn] + "' '" + texts[16] + "' " +
                     (texts[kDateColumn].empty() ? "-" : std::to_string(info.dateValue)) + "]";
        }
        CNameOrderHost host;
        host.order = static_cast<int32_t>(random() % 2);
        CContactListCtrl list(host);
        int column = columns[random() % std::size(columns)];
        bool ascending = random() % 2 == 0;
        list.SetSort(column, ascending);
        list.FillRows(given);
        std::vector<const CONTACT_INFO*> standing;
        for (const auto& row : given)
            standing.push_back(row.info);
        steps += " order " + std::to_string(host.order);
        for (int sort = 0; sort < 4; ++sort) {
            steps += " sort " + std::to_string(column) + (ascending ? "+" : "-");
            SCOPED_TRACE("seed " + std::to_string(seed) + ":" + steps);
            const std::vector<int32_t> expected = ExpectedOrder(standing, column, ascending, host.order);
            const CContactListModel& model = list.Model();
            ASSERT_EQ(model.Count(), count);
            std::vector<int32_t> ids;
            standing.clear();
            for (int row = 0; row < model.Count(); ++row) {
                const CContactListModel::Row& at = model.RowAt(row);
                ids.push_back(at.info->contactId);
                standing.push_back(at.info);
                EXPECT_EQ(list.FindRowOf(at.info->contactId), row);
                const auto& original = given[static_cast<size_t>(at.info->contactId / 7 - 1)];
                EXPECT_EQ(at.marked, original.marked);
                EXPECT_EQ(model.data(model.index(row, kMarkColumn), Qt::CheckStateRole).toInt(),
                          original.marked ? Qt::Checked : Qt::Unchecked);
                EXPECT_EQ(model.data(model.index(row, kFullNameColumn), Qt::DisplayRole).toString().toStdString(),
                          FormatContactFullName(*at.info, host.order));
                EXPECT_EQ(model.data(model.index(row, kCompanyColumn), Qt::DisplayRole).toString().toStdString(),
                          at.info->Text(kCompanyColumn));
            }
            ASSERT_EQ(ids, expected);
            const int32_t selected = ids[random() % ids.size()];
            list.SelectRowOf(selected);
            column = columns[random() % std::size(columns)];
            ascending = random() % 2 == 0;
            list.SetSort(column, ascending);
            EXPECT_EQ(list.GetSelectedRow(), list.FindRowOf(selected));
            EXPECT_EQ(model.RowAt(list.GetSelectedRow()).info->contactId, selected);
        }
    }
}

}  // namespace
