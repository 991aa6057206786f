// CAlarmListPal: the reminders list palette's view. One row per reminder of
// the acting person (event description, next time, the event's owner), with
// Edit Reminder, Delete Reminder and Close. It shows the reminders document
// of the active schedule view, or one of its own while there is none.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app/AlarmsDoc.h"
#include "platform/Document.h"
#include "platform/ui/Wnd.h"

class CQuendraApp;
class QLabel;
class QPushButton;
class QTreeWidget;

enum AlarmListControl : int {
    IDC_ALARMLIST_LIST = 119,
    IDC_ALARMLIST_EDIT = 120,
    IDC_ALARMLIST_DELETE = 122,
    IDC_ALARMLIST_CLOSE = 124,
};

struct AlarmListRow {
    int32_t alarmID = 0;
    std::string description;
    std::string owner;
    int64_t time = 0;  // the next firing, an instant (UTC seconds)
};

// Negative, zero or positive as a sorts before, with or after b by the
// column (0 description, 1 time, 2 owner); any other column, or a missing
// row, compares equal.
int CompareAlarmListRows(const AlarmListRow* a, const AlarmListRow* b, int column);

class CAlarmListPal : public QWidget, public CWnd, public IAlarmListView {
public:
    CAlarmListPal(CQuendraApp& app, QWidget* parent = nullptr);
    ~CAlarmListPal() override;

    // Shows document's reminders (nullptr: the palette's own document).
    void AttachDocument(CAlarmsDoc* document) override;
    CAlarmsDoc* GetDocument() const;
    // A hint of the reminders document: 0 reload, 1 added, 2 changed,
    // 3 deleted (id 0 reloads).
    void OnAlarmsUpdate(int64_t hint, int32_t id);

    QTreeWidget* GetList() const { return m_list; }
    QWidget* GetDlgItem(int id) const;
    // The rows in the list's order.
    std::vector<const AlarmListRow*> ShownRows() const;
    bool OnCommand(uint32_t id, uint32_t code) override;
    // A click on a column's header.
    void SortByColumn(int column);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class CDocumentView : public CView {
    public:
        explicit CDocumentView(CAlarmListPal& owner) : m_owner(owner) {}
        void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;

    private:
        CAlarmListPal& m_owner;
    };

    void Reload();
    void ReloadOwnDocument();
    // The row of that reminder when it is the acting person's and its event
    // loads.
    std::unique_ptr<AlarmListRow> MakeRow(int32_t alarmID) const;
    void FillList();
    const AlarmListRow* SelectedRow() const;
    void EnableReminderButtons(bool enable);
    void EditReminder();
    void DeleteReminder();
    void ClosePalette();

    CQuendraApp& m_app;
    CDocumentView m_view{*this};
    CAlarmsDoc m_ownDocument;
    QTreeWidget* m_list = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    std::vector<std::unique_ptr<AlarmListRow>> m_rows;
    int m_sortColumn = -1;
};
