/*
 * Runs the details page of the contact editor: thirteen text boxes tied to contact fields by one
 * table, and a list of the occurrences of the contact's linked events. ShowContact copies the
 * contact's texts and event ids into members, and a data exchange moves the texts between those
 * members and the boxes. To save, ReadAndCheck must come first, since it reads the boxes back, and
 * WriteTo then stores what was read. The list's model reads m_rows by reference, so that vector is
 * changed only between the model's reset calls. Several methods may be called before the controls
 * exist and then skip the work on them.
 */
#include "contacts/ContactDetailsPage.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <utility>

#include "app/EventOps.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactEditParts.h"
#include "contacts/ContactValidation.h"
#include "editing/DialogParts.h"
#include "editing/WebLink.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/ClockSpan.h"
#include "model/OccurrenceInstants.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/RecordHelpers.h"
#include "model/UserImpl.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/TextBox.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

// One text of the page. The position of a row in the table is also the index of its text in
// m_texts, and the first ten rows must stay Custom Field 1 to 10 in order, because
// RefreshCustomFieldLabels finds them by number less one.
struct DetailsTextField {
    int id;
    int label;
    const char* caption;
    // A pointer to member, so one loop can read or write all the contact's strings without naming
    // them.
    std::string CContact::*field;
    // Used twice: ReadAndCheck passes it on to the text checks, and BuildControls gives a
    // multi-line box to any text whose limit is above 254.
    size_t limit;
};

// Custom Field 1 to 8, then 9, 10, Info, Web and Number: the order of the
// save's checks.
const DetailsTextField kDetailsTexts[CContactDetailsEditPage::kTextCount] = {
    {335, 472, "Custom Field 1", &CContact::Custom1, 254},
    {339, 473, "Custom Field 2", &CContact::Custom2, 254},
    {340, 474, "Custom Field 3", &CContact::Custom3, 254},
    {331, 475, "Custom Field 4", &CContact::Custom4, 254},
    {334, 476, "Custom Field 5", &CContact::Custom5, 254},
    {338, 477, "Custom Field 6", &CContact::Custom6, 254},
    {337, 478, "Custom Field 7", &CContact::Custom7, 254},
    {336, 479, "Custom Field 8", &CContact::Custom8, 254},
    {332, 480, "Custom Field 9", &CContact::Custom9, 32767},
    {342, 481, "Custom Field 10", &CContact::Custom10, 32767},
    {333, 555, "Info.", &CContact::Info, 254},
    {329, 470, "Web", &CContact::Web, 254},
    {330, 556, "Number", &CContact::ContactNumber, 20},
};
constexpr int kDetailsNoticeId = 469;
// Has to equal the label id of the Web row in the table: the label builder compares the two to
// decide which label becomes a link.
constexpr int kWebLabelId = 470;
constexpr int kLinkedListId = 136;
// 366 days, or 31,622,400 seconds, so the window covers a whole year even when it contains a leap
// day.
constexpr int kYearSeconds = 366 * 86400;

// Gives the table index for an edit box's id, not a label's id. The callers here index the table
// or m_texts with the result unchecked, so they must pass ids the table has.
int DetailsIndexOf(int id)
{
    for (int i = 0; i < CContactDetailsEditPage::kTextCount; ++i)
        if (kDetailsTexts[i].id == id)
            return i;
    return -1;
}

// Null when there is no application object or it is of another class, so callers test the result.
CQuendraApp* DetailsApp()
{
    return dynamic_cast<CQuendraApp*>(GetQuendraApp());
}

// The current identity's person name, one reference, or nullptr.
CScheduleName* DetailsPerson()
{
    CQuendra* app = GetQuendraApp();
    return app != nullptr ? CurrentPersonName(*app) : nullptr;
}

// A time the clock shows twice says which copy it is.
std::string OccurrenceText(const RecurInstance& local, const RecurInstance& instants)
{
    // The clock times printed come from local; instants serves to settle the shown end and to
    // choose the marks, since two readings of a repeated hour differ only as instants.
    const CDateTime from(local.start);
    const CDateTime to(ShownEndOf(local.end, instants.end));
    return from.FormatShortDate() + " " + from.FormatTime() + RepeatedTimeMark(instants.start) + "-" +
           to.FormatShortDate() + " " + to.FormatTime() + RepeatedTimeMark(instants.end);
}

}  // namespace

// The linked-events rows as the list shows them: each row's text with the
// icon of a single or a recurring event.
class CLinkedEventsModel : public QAbstractListModel {
public:
    // Keeps a reference to rows, not a copy, so the vector object has to stay in place while the
    // model is in use. Assigning new contents to it is fine between BeginReset and EndReset.
    CLinkedEventsModel(const std::vector<LinkedEventRow>& rows, QIcon single, QIcon recurring, QObject* parent)
        : QAbstractListModel(parent), m_rows(rows), m_single(std::move(single)), m_recurring(std::move(recurring))
    {
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A list has no nested rows: the real count is given for the invalid root index alone.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Guards the vector access against an index left over from a longer list.
        if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
            return {};
        const LinkedEventRow& row = m_rows[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return QString::fromStdString(row.text);
        if (role == Qt::DecorationRole)
            return row.recurring ? m_recurring : m_single;
        // For other roles an empty value lets the view use its own font and colours, which
        // BuildControls sets.
        return {};
    }
    // Around a change of the rows.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    const std::vector<LinkedEventRow>& m_rows;
    QIcon m_single;
    QIcon m_recurring;
};

// Makes a row for each linked event's own start and, for a recurring one, rows for its later
// occurrences up to 366 days from now, then sorts them all latest first. Without a user no event
// passes the rights test, so the result is empty. selected is the index of the next upcoming row,
// or -1 when none is left.
std::vector<LinkedEventRow> BuildLinkedEventRows(IScheduleServer& service, const CIDList& ids, CScheduleName* user,
                                                 int64_t nowUtc, int& selected)
{
    // The occurrence search works in local seconds, so its limit is derived from this value;
    // sorting and selecting use nowUtc instead.
    const int64_t now = UtcToLocalSeconds(nowUtc);
    std::vector<LinkedEventRow> rows;
    selected = -1;
    std::unique_ptr<CUserImpl> rights;
    if (user != nullptr)
        rights = std::make_unique<CUserImpl>(user);
    for (const int32_t id : ids) {
        TAutoPtr<CScheduleEvent> event;
        // An id whose event the service no longer has is passed over without a row.
        event.Reset(service.GetEvent(id));
        if (!event)
            continue;
        const int16_t state = event->GetReconcileState();
        if (state == 2 || state == 4)
            continue;
        if (rights == nullptr || !HasEventViewRight(*event, *rights))
            continue;
        // Being listed and being readable are separate rights: a user with only the first sees the
        // times but no title, and OpenLinkedEvent refuses the row. The blank in front parts the
        // title from the times.
        const std::string title = CanUserViewEvent(*event, *rights) ? " " + event->GetTitleText() : std::string(" ");
        const CScheduleEventInfo& info = event->GetInfo();
        const bool recurring = info.IsRecurring();
        // Collected oldest first, and a deque because rows beyond the maximum are dropped from the
        // front.
        std::deque<LinkedEventRow> own;
        own.push_back({id, info.GetStart(), recurring,
                       event->GetStartTimeText() + "-" + event->GetEndTimeText() + title,
                       info.StartIn(CScheduleEventInfo::kUtcTimes)});
        if (recurring) {
            // Counted from now, not from the event's start, so an old series is still followed
            // into the coming year.
            const CDateTime limit(now + kYearSeconds);
            RecurInstance instance;
            RecurInstance instants;
            // The event's own occurrence already has its row, so the search starts one second past
            // its end, with its start as the last one seen.
            int64_t from = info.GetEnd() + 1;
            int64_t last = info.GetStart();
            while (GetInstances(info, CDateTime(from), limit, instance, instants)) {
                // Past the bound, or a rule that does not advance: done.
                if (instance.start > limit.value || instance.start <= last)
                    break;
                own.push_back({id, instance.start, true, OccurrenceText(instance, instants) + title, instants.start});
                // Dropping the oldest row as soon as the maximum is exceeded keeps the latest
                // ones, so a long series shows its end of the window. The event's own first row
                // can be dropped in this way too.
                if (own.size() > kMaxRowsPerLinkedEvent)
                    own.pop_front();
                last = instance.start;
                from = instance.end + 1;
                // Ensures that the search moves on even if an occurrence ends before it starts:
                // with start 1000 and end 900, from would be 901 and could find the same
                // occurrence again, so it becomes 1001.
                if (from <= instance.start)
                    from = instance.start + 1;
            }
        }
        rows.insert(rows.end(), own.begin(), own.end());
    }
    // Sorted by instant, not by local time, so that rows in a repeated hour keep their true order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LinkedEventRow& a, const LinkedEventRow& b) { return a.startUtc > b.startUtc; });
    // Latest first: the upcoming row is the last one at or after now; of
    // equal starts the one added last, which the stable sort keeps last. By
    // instants: inside an hour the clock repeats, a local start that reads
    // later than now's clock time may have come before it.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // Later matches overwrite earlier ones. With nowUtc 500 and starts 900, 600 and 400,
        // selected goes to 0, then to 1, and stays there, as 400 has passed.
        if (rows[i].startUtc >= nowUtc)
            selected = i;
    }
    return rows;
}

CContactDetailsEditPage::CContactDetailsEditPage(IScheduleServer& service, IContactEditHost& host)
    : CContactEditPage(339, "Details", service, host)
{
}

// Creates the controls from the table and registers each under its id, by which the data exchange,
// ApplyMode and the label refresh find it later. Qt's default tab order follows creation, so
// moving a block here also changes how Tab runs through the page.
void CContactDetailsEditPage::BuildControls()
{
    m_notice = new QLabel(QString::fromStdString(LoadStringResource(33411)), this);
    m_notice->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0)"));
    AddControl(kDetailsNoticeId, m_notice);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    auto addLabel = [this](const DetailsTextField& text) -> QLabel* {
        QLabel* label = nullptr;
        if (text.label == kWebLabelId) {
            auto* link = new CContactLinkLabel(QString::fromUtf8(text.caption), this);
            link->onClick = [this] { OnWebLink(); };
            label = link;
        } else {
            label = new QLabel(QString::fromUtf8(text.caption), this);
        }
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        AddControl(text.label, label);
        return label;
    };
    auto addEdit = [this](const DetailsTextField& text) -> QWidget* {
        QWidget* widget = nullptr;
        // Only Custom Field 9 and 10, with a limit of 32767, take this branch.
        if (text.limit > 254) {
            auto* box = new CTextBox(this);
            // A plain text edit would otherwise insert a tab character and hold the focus.
            box->setTabChangesFocus(true);
            box->setFixedHeight(box->fontMetrics().lineSpacing() * 3 + 10);
            // textChanged fires for text set by code as well, unlike the line edit's textEdited,
            // which reports only the user's typing. That is why the page fills its boxes under a
            // guard on m_filling.
            QObject::connect(box, &QPlainTextEdit::textChanged, this, [this] { OnUserChange(); });
            widget = box;
        } else {
            auto* line = new QLineEdit(this);
            QObject::connect(line, &QLineEdit::textEdited, this, [this] { OnUserChange(); });
            widget = line;
        }
        widget->installEventFilter(this);
        AddControl(text.id, widget);
        return widget;
    };
    // Left column: Web, Info., Custom 1 to 4; right: Number, Custom 5 to 8.
    const int leftIds[] = {329, 333, 335, 339, 340, 331};
    // Five ids against six on the left; the loop bounds below are written out and must change with
    // these arrays.
    const int rightIds[] = {330, 334, 338, 337, 336};
    for (int row = 0; row < 6; ++row) {
        const DetailsTextField& text = kDetailsTexts[DetailsIndexOf(leftIds[row])];
        grid->addWidget(addLabel(text), row, 0);
        grid->addWidget(addEdit(text), row, 1);
    }
    for (int row = 0; row < 5; ++row) {
        const DetailsTextField& text = kDetailsTexts[DetailsIndexOf(rightIds[row])];
        grid->addWidget(addLabel(text), row, 2);
        grid->addWidget(addEdit(text), row, 3);
    }
    // The two multi-line boxes take a row each and span the three columns to the right of their
    // label.
    for (int row = 6; row < 8; ++row) {
        const DetailsTextField& text = kDetailsTexts[DetailsIndexOf(row == 6 ? 332 : 342)];
        grid->addWidget(addLabel(text), row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(addEdit(text), row, 1, 1, 3);
    }
    auto* listLabel = new QLabel(QStringLiteral("Linked Events:"), this);
    listLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(listLabel, 8, 0, Qt::AlignRight | Qt::AlignTop);
    m_list = new QListView(this);
    // The list is the model's parent and so deletes it; setModel alone would not take ownership.
    m_model = new CLinkedEventsModel(m_rows, style()->standardIcon(QStyle::SP_FileIcon),
                                     style()->standardIcon(QStyle::SP_BrowserReload), m_list);
    m_list->setModel(m_model);
    // Lets the view measure a single row and use that height for the rest, which suits rows of one
    // text line and an icon.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont underlined = m_list->font();
    underlined.setUnderline(true);
    m_list->setFont(underlined);
    m_list->setStyleSheet(QStringLiteral("QListView { color: rgb(0, 0, 255); }"));
    m_list->setMinimumHeight(m_list->fontMetrics().lineSpacing() * 3 + 6);
    AddControl(kLinkedListId, m_list);
    QObject::connect(m_list, &QListView::doubleClicked, this,
                     [this](const QModelIndex& index) { OpenLinkedEvent(index.row()); });
    grid->addWidget(m_list, 8, 1, 1, 3);
    // The events list's row takes the spare height, and the two edit columns share the spare width
    // equally.
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_notice);
    layout->addLayout(grid, 1);
}

// The guard covers only the base class's part and is gone before the rest runs. FillLinkedEvents
// uses m_model and m_list, so the controls have to exist by then.
bool CContactDetailsEditPage::OnInitDialog()
{
    {
        CFillGuard guard(m_filling);
        CContactEditPage::OnInitDialog();
    }
    ApplyMode();
    RefreshCustomFieldLabels();
    FillLinkedEvents();
    return true;
}

// Serves both directions: UpdateData(true) brings the boxes into m_texts, and UpdateData(false)
// puts m_texts into the boxes.
void CContactDetailsEditPage::DoDataExchange(CDataExchange* pDX)
{
    for (int i = 0; i < kTextCount; ++i)
        DDX_Text(pDX, kDetailsTexts[i].id, m_texts[i]);
}

// Everything is cleared first, so id -1 or a contact the service does not have leaves an empty
// page, not the previous contact's data. The values are copied, so no reference to the contact is
// kept after the call.
void CContactDetailsEditPage::ShowContact(int32_t contactId)
{
    m_modified = false;
    m_texts.fill({});
    m_linkedEvents.clear();
    if (contactId != -1) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(contactId));
        if (contact) {
            for (int i = 0; i < kTextCount; ++i)
                m_texts[i] = (*contact).*kDetailsTexts[i].field;
            m_linkedEvents.Append(contact->LinkedEventIDs);
        }
    }
    // The copies stay in the members until the page is built; OnInitDialog then fills the events
    // list from them.
    if (!IsBuilt())
        return;
    {
        CFillGuard guard(m_filling);
        UpdateData(false);
    }
    FillLinkedEvents();
    ApplyMode();
}

// Only the text boxes are disabled. The events list stays usable, so linked events can still be
// opened from a contact that cannot be edited.
void CContactDetailsEditPage::ApplyMode()
{
    const bool editable = ApplyNotice(*m_notice);
    for (const DetailsTextField& text : kDetailsTexts)
        GetDlgItem(text.id)->setEnabled(editable);
}

// Replaces the captions of Custom Field 1 to 10 with the names defined for the identity's server.
// A field that is missing or has an empty name leaves its label as it is. ReadAndCheck takes the
// names for its messages from these labels.
void CContactDetailsEditPage::RefreshCustomFieldLabels()
{
    if (!IsBuilt())
        return;
    CQuendraApp* app = DetailsApp();
    const std::string server = app != nullptr ? app->GetIdentity().serverName : std::string();
    for (int number = 1; number <= 10; ++number) {
        TAutoPtr<CCustomField> field;
        field.Reset(m_service.GetCustomField(static_cast<int16_t>(number), 0, server));
        if (field && !field->GetFieldName().empty())
            SetDlgItemText(kDetailsTexts[number - 1].label, field->GetFieldName());
    }
}

// Rebuilds the rows and finds the current one again by its event and by how many rows of that
// event lie below it. For rows A3, B1, A2, A1 with A2 current, the count is 1; going up from the
// bottom afterwards, A1 uses up the count and A2 is chosen again.
void CContactDetailsEditPage::RefreshLinkedEvents()
{
    if (!IsBuilt())
        return;
    // The row the user chose stays current: the same event's same
    // occurrence, counted from its earliest row (a new zone moves the
    // rows' local times, not their order within one event).
    const int current = m_list->currentIndex().row();
    const bool chosen = current >= 0 && static_cast<size_t>(current) < m_rows.size();
    const int32_t eventId = chosen ? m_rows[static_cast<size_t>(current)].eventId : 0;
    int earlier = 0;
    // The rows run latest first, so the earlier occurrences are those after the current row. With
    // nothing current the loop starts at the end and does not run.
    for (size_t i = chosen ? static_cast<size_t>(current) + 1 : m_rows.size(); i < m_rows.size(); ++i)
        earlier += m_rows[i].eventId == eventId ? 1 : 0;
    // Read before the refill, because the model reset and the new selection can move the list.
    const int scrolled = m_list->verticalScrollBar()->value();
    FillLinkedEvents();
    if (!chosen)
        return;
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
        // The count goes down only on rows of the same event, since the test for another event
        // ends the condition first. If the event now has too few rows, the loop runs out and the
        // choice made by FillLinkedEvents stands.
        if (m_rows[static_cast<size_t>(row)].eventId != eventId || earlier-- > 0)
            continue;
        m_list->setCurrentIndex(m_model->index(row));
        // The old position is restored first; scrollTo then moves the list only if the row would
        // be out of view.
        m_list->verticalScrollBar()->setValue(scrolled);
        m_list->scrollTo(m_model->index(row));
        return;
    }
}

// The view is told of the change before m_rows is cleared and again once it is filled. An index
// must be taken after EndReset, as the reset invalidates earlier ones and drops the current row.
void CContactDetailsEditPage::FillLinkedEvents()
{
    m_model->BeginReset();
    m_rows.clear();
    int selected = -1;
    if (!m_linkedEvents.empty()) {
        CWaitCursorScope wait;
        TAutoPtr<CScheduleName> user;
        user.Reset(DetailsPerson());
        // When set, clock supplies the current instant in place of the system's.
        const int64_t now = clock ? clock() : NowUtcSeconds();
        m_rows = BuildLinkedEventRows(m_service, m_linkedEvents, user.get(), now, selected);
    }
    m_model->EndReset();
    // With no upcoming occurrence no row is made current, and the list stays at its top.
    if (selected >= 0) {
        const QModelIndex current = m_model->index(selected);
        m_list->setCurrentIndex(current);
        m_list->scrollTo(current);
    }
}

// Opens the occurrence behind a row in the main frame's event editor, and quietly does nothing
// when the row, the event, the person or the main window is not there.
void CContactDetailsEditPage::OpenLinkedEvent(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    // A copy, because a refresh of the list would replace the contents of m_rows.
    const LinkedEventRow record = m_rows[static_cast<size_t>(row)];
    TAutoPtr<CScheduleEvent> event;
    // Fetched again, since the event may have left the cache after the rows were built.
    event.Reset(m_service.GetEvent(record.eventId));
    if (!event)
        return;
    TAutoPtr<CScheduleName> user;
    user.Reset(DetailsPerson());
    if (!user)
        return;
    CUserImpl rights(user.get());
    // Rows are also listed for events whose title the user may not see; those stop here with a
    // message naming who scheduled them.
    if (!CanUserViewEvent(*event, rights)) {
        const uint32_t text = event->GetInfo().IsPrivate() ? 33297 : 33296;
        AfxMessageBox(FormatText(LoadStringResource(text), {event->GetScheduledByText()}), MB_OK | MB_ICONWARNING);
        return;
    }
    CQuendraApp* app = DetailsApp();
    CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
    if (main == nullptr)
        return;
    // The row stores only its start, so the end and both instants are worked out again from the
    // event's rule.
    const RecurInstance occurrence = event->GetInfo().OccurrenceStartingAt(record.start);
    main->EditEvent(*user, *event,
                    CEventOccurance{occurrence.start, occurrence.end, true, occurrence.startUtc, occurrence.endUtc},
                    false, 0, this);
}

// Reads the boxes first, so the link follows what has just been typed and not the address last
// loaded. A blank address opens nothing.
void CContactDetailsEditPage::OnWebLink()
{
    UpdateData(true);
    const std::string web = TrimBlanks(m_texts[DetailsIndexOf(329)]);
    if (!web.empty())
        OpenWebLink(web);
}

// Reads the boxes into m_texts and checks them in table order, showing just the first fault. It
// returns false for a fault or a refused box, and the caller must not go on to WriteTo then.
bool CContactDetailsEditPage::ReadAndCheck()
{
    // Never shown: nothing typed, nothing to check.
    if (!IsBuilt())
        return true;
    // A box refused while reading has said why, and the boxes after it were
    // not read: the checks still run, but nothing is saved.
    const bool read = UpdateData(true);
    // Each entry pairs the label as now shown with a pointer into m_texts, the limit and whether
    // the box's text differs from what was loaded.
    std::vector<ContactTextField> fields;
    for (int i = 0; i < kTextCount; ++i)
        fields.push_back({GetDlgItemText(kDetailsTexts[i].label), &m_texts[i], kDetailsTexts[i].limit,
                          !IsDlgItemTextAsLoaded(*this, kDetailsTexts[i].id)});
    // Custom Field 1 to 8 each with both checks, then the rest.
    std::string fault;
    // One field per call, so Custom Field 1 goes through all its checks before Custom Field 2 gets
    // any. The five remaining texts go into one call together.
    for (size_t i = 0; i < 8 && fault.empty(); ++i)
        fault = CheckContactTexts(std::span(fields).subspan(i, 1));
    if (fault.empty())
        fault = CheckContactTexts(std::span(fields).subspan(8));
    if (!fault.empty()) {
        AfxMessageBox(fault, MB_OK | MB_ICONERROR);
        return false;
    }
    return read;
}

// Stores m_texts as last read and does not look at the boxes, so text typed after ReadAndCheck is
// not included. The page then counts as unmodified.
void CContactDetailsEditPage::WriteTo(CContact& contact)
{
    // Never shown: the contact keeps its texts (a new one keeps them empty).
    if (!IsBuilt())
        return;
    for (int i = 0; i < kTextCount; ++i)
        contact.*kDetailsTexts[i].field = m_texts[i];
    m_modified = false;
}
