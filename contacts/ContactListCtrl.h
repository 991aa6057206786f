// The contact list: a table over the pane's CONTACT_INFO records (no texts
// copied), seventeen columns the user may move, a check box per row for the
// contact's mark, sorting by a header click and rows found by contact id.
#pragma once

#include <QAbstractTableModel>
#include <QMimeData>
#include <QTableView>

#include <memory>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One contact as the list shows it; owned by the list pane. The pane holds
// one per contact (20,000 and more), so its seventeen texts share one block:
// text 0 is the given names (first name, blank, middle initial, blank, each
// only when set), text 1 the last name, texts 2-16 those of the columns of
// the same number (the Date column's is the short date pattern, empty
// without a date).
struct CONTACT_INFO {
    static constexpr int kGivenNames = 0;
    static constexpr int kLastName = 1;
    static constexpr int kTexts = 17;

    int32_t contactId = 0;
    int32_t ownerId = 0;
    int64_t dateValue = 0;  // local seconds of the date; what the Date column sorts by

    std::string_view Text(int text) const;
    std::string_view GivenNames() const { return Text(kGivenNames); }
    std::string_view LastName() const { return Text(kLastName); }
    // Replaces every text (texts[i] is text i).
    void SetTexts(const std::array<std::string_view, kTexts>& texts);
    // Replaces one text, keeping the others.
    void SetText(int text, std::string_view value);

private:
    // A kind byte (1, 2 or 4: the width of the ends, the narrowest that
    // holds the texts' total), each text's end, then the texts' bytes; none
    // while every text is empty.
    std::unique_ptr<char[]> m_block;
};

constexpr int kContactListColumns = 17;
constexpr int kMarkColumn = 0;
constexpr int kFullNameColumn = 1;
constexpr int kCompanyColumn = 2;
constexpr int kDateColumn = 10;
using ContactColumnOrder = std::array<int32_t, kContactListColumns>;

// The text of a column other than Mark and Full Name (empty for those).
std::string_view ContactColumnText(const CONTACT_INFO& info, int column);

// Case-insensitive comparison of UTF-8 texts (negative, zero, positive), the
// one every column uses; reversed when descending. The key is what it
// compares, for building once per row.
std::string TextSortKey(std::string_view text);
void AppendTextSortKey(std::string_view text, std::string& key);
int CompareText(std::string_view a, std::string_view b, bool ascending);

// A progress text on the contacts frame's status bar for the length of a
// scope; nothing while the contacts window is closed.
class CContactStatusTextScope {
public:
    explicit CContactStatusTextScope(uint32_t stringID);
    ~CContactStatusTextScope();
    CContactStatusTextScope(const CContactStatusTextScope&) = delete;
    CContactStatusTextScope& operator=(const CContactStatusTextScope&) = delete;

private:
    uint32_t m_key = 0;
};

// What the list asks of and reports to its pane.
class IContactListHost {
public:
    virtual ~IContactListHost() = default;
    virtual std::string FormatFullName(const CONTACT_INFO& info) const = 0;
    // The same appended to `name` (a sort of many rows reuses one string).
    virtual void AppendFullName(const CONTACT_INFO& info, std::string& name) const { name += FormatFullName(info); }
    virtual void NotifySelectionChanged(int32_t contactId) = 0;
    // Only marks the user changed in the list.
    virtual void OnMarkChanged(int32_t contactId, bool marked) = 0;
    virtual void OnSortChanged(int column, bool ascending) = 0;
    virtual void OnRowDoubleClick() = 0;
    // What a drag of the contact's row carries (its link format among
    // them); nullptr when the contact is gone and nothing is dragged.
    virtual std::unique_ptr<QMimeData> DragData(int32_t /*contactId*/) { return nullptr; }
};

// One row of the list: the pane's info and the row's check box.
struct ContactListRow {
    const CONTACT_INFO* info;
    bool marked;
};

// The rows in list order as an implicit treap: each node knows the size of
// its subtree and its parent, so a row is read, inserted, removed or moved in
// O(log rows) and a node's row number is read by walking up to the root.
// Nodes keep their number while they live (a moved row keeps its node).
class CContactRowSequence {
public:
    int Count() const { return Size(m_root); }
    int NodeAt(int row) const;
    int RowOf(int node) const;
    ContactListRow& Value(int node) { return m_nodes[static_cast<size_t>(node)].value; }
    const ContactListRow& Value(int node) const { return m_nodes[static_cast<size_t>(node)].value; }
    // The new node.
    int Insert(int row, const ContactListRow& value);
    void Erase(int row);
    void Move(int from, int to);
    // Replaces the rows (a fresh tree in linear time); appends each row's
    // node to nodes.
    void Assign(const std::vector<ContactListRow>& rows, std::vector<int>& nodes);
    // Adds rows at the end; appends each row's node to nodes.
    void Append(const std::vector<ContactListRow>& rows, std::vector<int>& nodes);
    // The nodes in list order.
    std::vector<int> Nodes() const;
    // Room for this many rows in all.
    void Reserve(int rows);
    void Clear();

private:
    struct Node {
        ContactListRow value;
        int left = -1;
        int right = -1;
        int parent = -1;
        int size = 1;
        uint32_t priority = 0;
    };
    int Size(int node) const { return node < 0 ? 0 : m_nodes[static_cast<size_t>(node)].size; }
    int NewNode(const ContactListRow& value);
    void Update(int node);
    // The first `count` rows of tree into first, the rest into rest.
    void Split(int tree, int count, int& first, int& rest);
    int Merge(int first, int rest);
    void SetRoot(int root);
    // A tree of the rows in linear time (a Cartesian tree over the nodes'
    // priorities).
    int Build(const std::vector<ContactListRow>& rows, std::vector<int>& nodes);

    std::vector<Node> m_nodes;
    std::vector<int> m_free;
    int m_root = -1;
    uint32_t m_seed = 0x9E3779B9u;
};

class CContactListModel : public QAbstractTableModel {
public:
    using Row = ContactListRow;

    explicit CContactListModel(IContactListHost& host, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    // Room for this many rows in all (a fill that knows its size).
    void Reserve(int rows);
    void Append(const std::vector<Row>& rows);
    void InsertAt(int row, const Row& added);
    void RemoveAt(int row);
    // Removes every row whose info `gone` accepts in one pass; the views
    // are reset once (removing rows one by one costs Qt the row count each).
    // False when no row went.
    bool RemoveWhere(const std::function<bool(const CONTACT_INFO&)>& gone);
    // The views repaint the rows between the two places and the persistent
    // indexes (selection, current row) follow their rows; Qt's row move is
    // not used, as its handling costs time in the distance moved.
    void MoveRow(int from, int to);
    // Puts the rows (`rows`, as Rows() reads them) in this order: order[i]
    // is the row that goes i-th.
    void Reorder(const std::vector<Row>& rows, const std::vector<int>& order);
    // -1 when the contact has no row.
    int FindRow(int32_t contactId) const;
    const Row& RowAt(int row) const { return m_rows.Value(m_rows.NodeAt(row)); }
    // Every row in list order.
    std::vector<Row> Rows() const;
    int Count() const { return m_rows.Count(); }
    // A mark set from data: the row shows it, nothing is reported.
    void SetMark(int row, bool marked);
    // Each row shows the contact card in its first column.
    void SetShowIcons(bool show);
    bool ShowsIcons() const { return m_showIcons; }

private:
    void IndexNodes(const std::vector<int>& nodes);

    IContactListHost& m_host;
    CContactRowSequence m_rows;
    std::unordered_map<int32_t, int> m_nodeOf;  // contact id to node
    bool m_showIcons = false;
};

class CContactListCtrl : public QTableView {
public:
    explicit CContactListCtrl(IContactListHost& host, QWidget* parent = nullptr);

    CContactListModel& Model() { return m_model; }
    const CContactListModel& Model() const { return m_model; }

    void SetColumnOrder(const ContactColumnOrder& order);
    ContactColumnOrder GetColumnOrder() const;

    // Sort state from the document; moves the arrow and sorts.
    void SetSort(int column, bool ascending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsAscending() const { return m_ascending; }
    void SortRows();
    // A header click: Mark is ignored, the sort column turns the direction,
    // another column becomes the sort column in the same direction.
    void OnColumnClick(int column);

    // Room for the rows of a fill of this size.
    void ReserveRows(int rows);
    // Rows of a fill; sorted afterwards with SortRows.
    void AppendRows(const std::vector<CContactListModel::Row>& rows);
    // The rows of a fill of the emptied list, put in sort order as they go in
    // (a stable sort of them in the order given).
    void FillRows(const std::vector<CContactListModel::Row>& rows);
    // Inserts a row where the sort puts it, before rows that compare equal.
    int InsertRowSorted(const CONTACT_INFO* info, bool marked);
    // After the info changed: its row goes where a stable sort puts it (it
    // keeps its place among rows that compare equal).
    void PlaceRow(int32_t contactId);
    void RemoveRowOf(int32_t contactId);
    // Removes the rows of every info `gone` accepts at once.
    void RemoveRowsWhere(const std::function<bool(const CONTACT_INFO&)>& gone);
    void Clear();
    int FindRowOf(int32_t contactId) const { return m_model.FindRow(contactId); }
    void SetRowMark(int32_t contactId, bool marked);
    void RefreshNames();
    void ShowIcons(bool show) { m_model.SetShowIcons(show); }
    bool HasIcons() const { return m_model.ShowsIcons(); }

    // Each returns the contact id of the row it ends on, -1 when empty.
    int32_t SelectFirstRow();
    int32_t SelectLastRow();
    int32_t SelectNextRow();
    int32_t SelectPreviousRow();
    void SelectRowOf(int32_t contactId);
    int GetSelectedRow() const;
    void ClearSelection();

    // Rows are selected whole: bringing one into view scrolls vertically
    // only, so a click in a wide column does not push the Mark column out.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    // A contact's row is dragged as a link only.
    void startDrag(Qt::DropActions supportedActions) override;

private:
    int32_t SelectRow(int row);
    // The first row in [low, high) that sorts after the info (afterEqual)
    // or not before it; high when none.
    int Bound(const CONTACT_INFO& info, int low, int high, bool afterEqual) const;

    IContactListHost& m_host;
    CContactListModel m_model;
    int m_sortColumn = kFullNameColumn;
    int m_previousSortColumn = kFullNameColumn;
    bool m_ascending = true;
    bool m_restoring = false;  // the selection is put back; nothing is reported
};
