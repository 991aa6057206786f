/*
 * Lists one person's reminders in a sortable tree and lets the user edit or delete the selected
 * one. Ids come from the attached document, MakeRow turns them into rows with data from the
 * schedule server, m_rows owns the rows and FillList makes one tree item per row. The items hold
 * bare pointers to those rows, so a change to m_rows must be followed by FillList before an item
 * is read. Document changes arrive as hints through the inner view and patch one row or reload
 * them all; the palette's own document is simply reread after an edit or delete.
 */
#include "editing/AlarmListPal.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "app/EventOps.h"
#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/DBDoc.h"
#include "model/DateTime.h"
#include "model/OccurrenceInstants.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "platform/Prompt.h"
#include "platform/ui/Dialog.h"
#include "res/StringTable.h"

namespace {

// Sort directions of the three columns, shared by every list; set means the
// next click sorts ascending.
std::array<bool, 3> g_alarmListDescending{true, true, true};

constexpr int kAlarmListMargin = 10;
constexpr int kAlarmListWidth = 460;
constexpr int kAlarmListHeight = 200;
constexpr int kAlarmListNoteHeight = 32;
constexpr int kAlarmListButtonWidth = 100;
constexpr int kAlarmListButtonHeight = 25;
// Column 0 of an item keeps the address of its row under this role.
constexpr int kAlarmListRowRole = Qt::UserRole;

QString AlarmListText(uint32_t id)
{
    return QString::fromStdString(LoadStringResource(id));
}

// The person whose reminders are listed: the identity's, else the user's.
std::string AlarmListPerson(CQuendraApp& app)
{
    const std::string identity = app.GetIdentityName();
    return identity.empty() ? app.GetUserName() : identity;
}

}  // namespace

// The strings' compare may return any negative or positive number, so the result is brought to -1,
// 0 or 1. Text is compared by character code, which puts "Zoo" before "apple".
int CompareAlarmListRows(const AlarmListRow* a, const AlarmListRow* b, int column)
{
    if (a == nullptr || b == nullptr)
        return 0;
    switch (column) {
    case 0:
        return a->description.compare(b->description) < 0 ? -1 : a->description == b->description ? 0 : 1;
    case 1:
        // Compares instants, not the shown local times, so the two copies of a repeated hour sort
        // in their real order.
        return a->time < b->time ? -1 : a->time == b->time ? 0 : 1;
    case 2:
        return a->owner.compare(b->owner) < 0 ? -1 : a->owner == b->owner ? 0 : 1;
    default:
        return 0;
    }
}

void CAlarmListPal::CDocumentView::OnUpdate(CView*, int64_t hint, CObject* hintObject)
{
    // A hint without an object, or with one of another type, becomes id 0, which OnAlarmsUpdate
    // takes as a reload when the hint is 3.
    const auto* id = dynamic_cast<CDBDoc::Hint_objID*>(hintObject);
    m_owner.OnAlarmsUpdate(hint, id != nullptr ? static_cast<int32_t>(id->objID) : 0);
}

CAlarmListPal::CAlarmListPal(CQuendraApp& app, QWidget* parent) : QWidget(parent), CWnd(this), m_app(app)
{
    // The directions outlive a palette, so a new one sets them back and the first click on a
    // column sorts ascending again.
    g_alarmListDescending = {true, true, true};
    setAutoFillBackground(true);
    QFont small = font();
    small.setPointSize(8);

    const int left = kAlarmListMargin;
    m_list = new QTreeWidget(this);
    m_list->setFont(small);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({AlarmListText(19), AlarmListText(20), AlarmListText(21)});
    // The time column holds the widest date and time the locale writes
    // (with its AM/PM); the description gives up what that takes.
    const CDateTime widest(MakeLocalSeconds(2028, 12, 28, 12, 58, 0));
    // At least 120 pixels, otherwise the measured text plus 16 for padding.
    const int timeWidth = std::max(
        120, QFontMetrics(small).horizontalAdvance(QString::fromStdString(widest.FormatShortDate() + " " +
                                                                            widest.FormatTime())) +
                 16);
    // Time and description share 320 pixels: a time width of 150 leaves 170. From 200 on the
    // description stays at its minimum of 120.
    m_list->setColumnWidth(0, std::max(120, 320 - timeWidth));
    m_list->setColumnWidth(1, timeWidth);
    m_list->setColumnWidth(2, 146);
    m_list->header()->setSectionsClickable(true);
    // The third column takes what the frame leaves, without a scroll bar.
    m_list->header()->setStretchLastSection(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->header()->setSortIndicatorShown(false);
    m_list->setGeometry(left, kAlarmListMargin, kAlarmListWidth, kAlarmListHeight);
    SetDlgCtrlID(m_list, IDC_ALARMLIST_LIST);
    QObject::connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    // The handler uses the two buttons made further down. That works because the list is still
    // empty and no selection can change before they exist.
    QObject::connect(m_list, &QTreeWidget::itemSelectionChanged, this,
                     [this] { EnableReminderButtons(SelectedRow() != nullptr); });
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { EditReminder(); });

    int top = kAlarmListMargin + kAlarmListHeight + 10;
    m_note = new QLabel(AlarmListText(22), this);
    m_note->setFont(small);
    m_note->setWordWrap(true);
    m_note->setGeometry(left, top, kAlarmListWidth, kAlarmListNoteHeight);
    top += kAlarmListNoteHeight;

    int x = left + 60;
    // Places the buttons from left to right: x is captured by reference and moves on by 120 with
    // each call, giving 70, 190 and 310. The click handler copies id, because it runs long after
    // this call's parameters are gone.
    auto button = [&](int id, uint32_t caption) {
        auto* control = new QPushButton(AlarmListText(caption), this);
        control->setFont(small);
        control->setGeometry(x, top, kAlarmListButtonWidth, kAlarmListButtonHeight);
        SetDlgCtrlID(control, id);
        QObject::connect(control, &QPushButton::clicked, this, [this, id] { OnCommand(id, 0); });
        x += kAlarmListButtonWidth + 20;
        return control;
    };
    m_edit = button(IDC_ALARMLIST_EDIT, 62);
    m_delete = button(IDC_ALARMLIST_DELETE, 63);
    m_close = button(IDC_ALARMLIST_CLOSE, 64);
    m_close->setDefault(true);
    EnableReminderButtons(false);
    // Comes to 480 by 282: 460 + 2 * 10 wide, and 252 + 25 + 5 high.
    setFixedSize(kAlarmListWidth + 2 * kAlarmListMargin, top + kAlarmListButtonHeight + 5);
    // Starts on the palette's own document, so there is one to show without AttachDocument. The
    // rows are first read by AttachDocument or showEvent.
    m_ownDocument.AddView(&m_view);
}

CAlarmListPal::~CAlarmListPal()
{
    // The attached document may belong to a schedule view and outlive the palette, so the view is
    // taken off before it is destroyed; otherwise the document would go on notifying a dead view.
    if (CDocument* document = m_view.GetDocument())
        document->RemoveView(&m_view);
}

QWidget* CAlarmListPal::GetDlgItem(int id) const
{
    for (QWidget* control : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_edit),
                             static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_close)}) {
        if (GetDlgCtrlID(control) == id)
            return control;
    }
    return nullptr;
}

CAlarmsDoc* CAlarmListPal::GetDocument() const
{
    return dynamic_cast<CAlarmsDoc*>(m_view.GetDocument());
}

void CAlarmListPal::AttachDocument(CAlarmsDoc* document)
{
    (document != nullptr ? document : &m_ownDocument)->AddView(&m_view);
    // The rows still come from the document shown before, so they are read again at once.
    Reload();
}

void CAlarmListPal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A schedule view's document that went took the palette's attachment
    // with it: fall back to the palette's own.
    if (m_view.GetDocument() == nullptr)
        m_ownDocument.AddView(&m_view);
    // Showing the palette rereads the rows even when the document is the same, which picks up
    // changes that came without a hint.
    Reload();
}

std::unique_ptr<AlarmListRow> CAlarmListPal::MakeRow(int32_t alarmID) const
{
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return nullptr;
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service->GetAlarm(alarmID));
    // The document's ids may include reminders for other people; those give no row, like a
    // reminder that can't be loaded.
    if (!alarm || alarm->GetScheduledFor() == nullptr ||
        alarm->GetScheduledFor()->GetUser().GetName() != AlarmListPerson(m_app))
        return nullptr;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(alarm->AssociatedItemID));
    if (!event)
        return nullptr;
    // The row gets its own copies of the texts, so it doesn't depend on the alarm or event after
    // the return. An event without an owner is still listed, with an empty owner column.
    auto row = std::make_unique<AlarmListRow>();
    row->alarmID = alarmID;
    row->description = event->GetInfo().GetTitle();
    row->owner = event->GetOwner() != nullptr ? std::string(event->GetOwner()->GetUser().GetName()) : std::string();
    row->time = alarm->NextOccuranceUtc();
    return row;
}

void CAlarmListPal::Reload()
{
    // From here until FillList clears the list, the old items point to freed rows, so nothing in
    // between may read a row through an item.
    m_rows.clear();
    CDocument* document = m_view.GetDocument();
    if (auto* alarms = dynamic_cast<CAlarmsDoc*>(document)) {
        CNamesList ids;
        alarms->EnumerateAlarms(ids);
        for (int32_t id : ids) {
            if (auto row = MakeRow(id))
                m_rows.push_back(std::move(row));
        }
    }
    FillList();
}

void CAlarmListPal::OnAlarmsUpdate(int64_t hint, int32_t id)
{
    auto found = std::find_if(m_rows.begin(), m_rows.end(), [id](const auto& row) { return row->alarmID == id; });
    switch (hint) {
    case 1:
        // An id that already has a row isn't added twice.
        if (found == m_rows.end()) {
            if (auto row = MakeRow(id))
                m_rows.push_back(std::move(row));
        }
        FillList();
        break;
    case 2:
        if (found != m_rows.end()) {
            // A reminder that left the person or lost its event keeps its row.
            if (auto row = MakeRow(id))
                *found = std::move(row);
            FillList();
        }
        break;
    case 3:
        // Without an id there is no telling which row went, so all are read again.
        if (id == 0) {
            Reload();
            break;
        }
        // Erasing frees the row while its item still points to it; the FillList below drops that
        // item.
        if (found != m_rows.end())
            m_rows.erase(found);
        FillList();
        break;
    case 0:
        Reload();
        break;
    default:
        break;
    }
}

void CAlarmListPal::FillList()
{
    m_list->clear();
    for (const auto& row : m_rows) {
        // A time the clock shows twice says which copy it is.
        const CDateTime time(UtcToLocalSeconds(row->time));
        auto* item = new QTreeWidgetItem(m_list, {QString::fromStdString(row->description),
                                                  QString::fromStdString(time.FormatShortDate() + " " +
                                                                         time.FormatTime() +
                                                                         RepeatedTimeMark(row->time)),
                                                  QString::fromStdString(row->owner)});
        // The address stays good while m_rows grows, because the vector moves only the unique_ptrs
        // and not the rows they own.
        item->setData(0, kAlarmListRowRole, QVariant::fromValue(static_cast<qulonglong>(
                                                reinterpret_cast<uintptr_t>(row.get()))));
        // A copy's mark may be wider than the locale's widest time.
        const int needed = QFontMetrics(m_list->font()).horizontalAdvance(item->text(1)) + 16;
        // The column is only widened here: at 150, a text of 140 needs 156 and sets that, while
        // one of 120 changes nothing.
        if (needed > m_list->columnWidth(1))
            m_list->setColumnWidth(1, needed);
    }
    // The new items start unselected, so there is nothing to edit or delete yet.
    EnableReminderButtons(false);
}

// The pointers are borrowed from m_rows and hold only until the rows are next changed or reloaded.
std::vector<const AlarmListRow*> CAlarmListPal::ShownRows() const
{
    std::vector<const AlarmListRow*> rows;
    for (int index = 0; index < m_list->topLevelItemCount(); ++index)
        rows.push_back(reinterpret_cast<const AlarmListRow*>(
            static_cast<uintptr_t>(m_list->topLevelItem(index)->data(0, kAlarmListRowRole).toULongLong())));
    return rows;
}

void CAlarmListPal::SortByColumn(int column)
{
    // Must come before the casts below, where -1 would turn into a huge index.
    if (column < 0 || column >= static_cast<int>(g_alarmListDescending.size()))
        return;
    // The flag flips before it is used: the first click turns true to false and sorts ascending,
    // the second sorts descending.
    g_alarmListDescending[static_cast<size_t>(column)] = !g_alarmListDescending[static_cast<size_t>(column)];
    const bool descending = g_alarmListDescending[static_cast<size_t>(column)];
    std::vector<QTreeWidgetItem*> items;
    // Taking an item out hands it over without deleting it, so its row pointer survives the sort.
    // Only the items change places; m_rows keeps its order.
    while (m_list->topLevelItemCount() > 0)
        items.push_back(m_list->takeTopLevelItem(0));
    auto rowOf = [](const QTreeWidgetItem* item) {
        return reinterpret_cast<const AlarmListRow*>(
            static_cast<uintptr_t>(item->data(0, kAlarmListRowRole).toULongLong()));
    };
    // Equal rows keep their present order, so sorting by owner after time leaves each owner's rows
    // in time order. Descending tests order > 0 rather than negating the ascending test, since a
    // comparison that holds for equal items breaks the sort's rules.
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int order = CompareAlarmListRows(rowOf(a), rowOf(b), column);
        return descending ? order > 0 : order < 0;
    });
    for (QTreeWidgetItem* item : items)
        m_list->addTopLevelItem(item);
    m_sortColumn = column;
}

const AlarmListRow* CAlarmListPal::SelectedRow() const
{
    // The list allows a single selection, so the first item is the whole of it.
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return reinterpret_cast<const AlarmListRow*>(
        static_cast<uintptr_t>(selected.front()->data(0, kAlarmListRowRole).toULongLong()));
}

void CAlarmListPal::EnableReminderButtons(bool enable)
{
    m_edit->setEnabled(enable);
    m_delete->setEnabled(enable);
}

// The buttons' clicks come through here. True means the id is known, even if the action then found
// nothing to do.
bool CAlarmListPal::OnCommand(uint32_t id, uint32_t)
{
    switch (id) {
    case IDC_ALARMLIST_EDIT:
        EditReminder();
        return true;
    case IDC_ALARMLIST_DELETE:
        DeleteReminder();
        return true;
    case IDC_ALARMLIST_CLOSE:
        ClosePalette();
        return true;
    default:
        return false;
    }
}

void CAlarmListPal::EditReminder()
{
    const AlarmListRow* row = SelectedRow();
    IScheduleServer* service = m_app.GetScheduleServer();
    if (row == nullptr || service == nullptr)
        return;
    // The reminder is read afresh, as the row may be out of date. The row isn't used after this:
    // changes made while the editor is open can replace or free it.
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service->GetAlarm(row->alarmID));
    if (!alarm)
        return;
    TAutoPtr<CScheduleName> person;
    person.Reset(m_app.GetPersonName(m_app.GetServerName(), AlarmListPerson(m_app)));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(alarm->AssociatedItemID));
    // A reminder whose event is gone gets a message, while one that is itself gone ends quietly
    // above.
    if (!event) {
        CaptionedMessageBox(LoadStringResource(162), LoadStringResource(163), MB_ICONHAND);
        return;
    }
    CMainFrame* frame = m_app.GetMainFrame();
    if (person && frame != nullptr)
        frame->EditEventReminder(*person, *alarm, *event, CEventOccurance{});
    ReloadOwnDocument();
}

void CAlarmListPal::DeleteReminder()
{
    const AlarmListRow* row = SelectedRow();
    IScheduleServer* service = m_app.GetScheduleServer();
    if (row == nullptr || service == nullptr)
        return;
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service->GetAlarm(row->alarmID));
    if (!alarm)
        return;  // gone already: nothing to delete
    alarm->PendingAction = CAlarm::PA_Remove;
    // Only items of type 1 are looked up as events. If the event can't be loaded, just its marks
    // are skipped and the reminder is still deleted.
    if (alarm->AssociatedItemType == 1) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(alarm->AssociatedItemID));
        if (event)
            m_app.StoreReminderMarks(*event, nullptr);
    }
    m_app.DeleteAlarm(*alarm);
    ReloadOwnDocument();
}

void CAlarmListPal::ReloadOwnDocument()
{
    // The palette's own document hears no changes: read it again.
    if (m_view.GetDocument() == &m_ownDocument)
        Reload();
}

void CAlarmListPal::ClosePalette()
{
    EnableReminderButtons(false);
    // Closes the window that holds the palette, not the palette itself; without a parent nothing
    // closes.
    if (QWidget* frame = parentWidget())
        frame->close();
}
