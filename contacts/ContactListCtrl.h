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
#include <string>
#include <unordered_map>
#include <vector>

// One contact as the list shows it; owned by the list pane.
struct CONTACT_INFO {
    int32_t contactId = 0;
    int32_t ownerId = 0;
    std::string givenNames;  // first name, blank, middle initial, blank (each only when set)
    std::string lastName;
    std::string company, businessPhone, title, address, city, state, zip, country;
    std::string date;  // short date pattern; empty without a date
    int64_t dateValue = 0;  // local seconds of the date; what the Date column sorts by
    std::string homePhone, fax, mobile, email, status, category;
};

constexpr int kContactListColumns = 17;
constexpr int kMarkColumn = 0;
constexpr int kFullNameColumn = 1;
constexpr int kDateColumn = 10;
using ContactColumnOrder = std::array<int32_t, kContactListColumns>;

// The text of a column other than Mark and Full Name (empty for those).
const std::string& ContactColumnText(const CONTACT_INFO& info, int column);

// Case-insensitive comparison of UTF-8 texts (negative, zero, positive), the
// one every column uses; reversed when descending. The key is what it
// compares, for building once per row.
std::string TextSortKey(const std::string& text);
int CompareText(const std::string& a, const std::string& b, bool ascending);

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
    virtual void NotifySelectionChanged(int32_t contactId) = 0;
    // Only marks the user changed in the list.
    virtual void OnMarkChanged(int32_t contactId, bool marked) = 0;
    virtual void OnSortChanged(int column, bool ascending) = 0;
    virtual void OnRowDoubleClick() = 0;
    // What a drag of the contact's row carries (its link format among
    // them); nullptr when the contact is gone and nothing is dragged.
    virtual std::unique_ptr<QMimeData> DragData(int32_t /*contactId*/) { return nullptr; }
};

class CContactListModel : public QAbstractTableModel {
public:
    struct Row {
        const CONTACT_INFO* info;
        bool marked;
    };

    explicit CContactListModel(IContactListHost& host, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Append(const std::vector<Row>& rows);
    void InsertAt(int row, const Row& added);
    void RemoveAt(int row);
    // The views repaint the rows between the two places and the persistent
    // indexes (selection, current row) follow their rows; Qt's row move is
    // not used, as its handling costs time in the distance moved.
    void MoveRow(int from, int to);
    // Puts the rows in this order (a permutation of the row numbers).
    void Reorder(const std::vector<int>& order);
    // -1 when the contact has no row.
    int FindRow(int32_t contactId) const;
    const Row& RowAt(int row) const { return m_rows[static_cast<size_t>(row)]; }
    int Count() const { return static_cast<int>(m_rows.size()); }
    // A mark set from data: the row shows it, nothing is reported.
    void SetMark(int row, bool marked);
    // Each row shows the contact card in its first column.
    void SetShowIcons(bool show);
    bool ShowsIcons() const { return m_showIcons; }

private:
    // The id index is renumbered lazily: an entry holds the row as it was
    // after the first `since` shifts of the log, and a look-up replays the
    // rest. The log is folded into the index once it grows past about the
    // square root of the row count, so a move costs no renumbering of the
    // rows it passes.
    struct Shift {
        int from;  // -1: a row inserted at `to`
        int to;    // -1: the row at `from` removed
    };
    struct IndexEntry {
        int row;
        size_t since;
    };
    void Reindex();
    void LogShift(Shift shift);

    IContactListHost& m_host;
    std::vector<Row> m_rows;
    mutable std::unordered_map<int32_t, IndexEntry> m_rowOf;
    std::vector<Shift> m_shifts;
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

    // Rows of a fill; sorted afterwards with SortRows.
    void AppendRows(const std::vector<CContactListModel::Row>& rows);
    // Inserts a row where the sort puts it, before rows that compare equal.
    int InsertRowSorted(const CONTACT_INFO* info, bool marked);
    // After the info's sort text changed: its row moves to its place.
    void PlaceRow(int32_t contactId);
    void RemoveRowOf(int32_t contactId);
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
    // The row before which an info goes: the first whose comparison with it
    // is not negative, skipping the row at skip.
    int InsertPosition(const CONTACT_INFO& info, int skip) const;

    IContactListHost& m_host;
    CContactListModel m_model;
    int m_sortColumn = kFullNameColumn;
    int m_previousSortColumn = kFullNameColumn;
    bool m_ascending = true;
};
