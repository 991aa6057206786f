/*
 * Shows the events a search found in a palette window, with their total time and buttons to close,
 * export and print. The frame's Open passes the records to the view's Fill, which sorts them,
 * writes one list line per record and works out the view's size; the frame then takes that size.
 * Row i of the list widget stands for element i of m_records, so both have to change together.
 * Picking or double-clicking a row posts a message to the owner window, while export and print
 * work from the stored records. The free functions hold the text, order, size and export rules
 * apart from the widgets.
 */
#include "editing/FoundEventsList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "app/EventSearch.h"
#include "app/FrameMessages.h"
#include "app/PrintService.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/DateTime.h"
#include "model/OccurrenceInstants.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/TextEncoding.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "views/framework/TimeOrder.h"

namespace {

// Pixel sizes. The button width and band height are minimums that grow with the font; the button
// height is fixed.
constexpr int kFoundButtonWidth = 65;
constexpr int kFoundButtonHeight = 25;
constexpr int kFoundBandHeight = 35;
constexpr int kFoundMinWidth = 400;
constexpr int kFoundMinHeight = 150;

// Gives an empty string for an id the service doesn't find. The text is copied out because the
// name object goes when the function returns.
std::string FoundNameText(IScheduleServer& service, int32_t id)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(service.GetName(id));
    return name ? std::string(name->GetUser().GetName()) : std::string();
}

// The custom field definition's name when the server names it, else empty.
std::string FoundCustomFieldName(IScheduleServer& service, int16_t number, const std::string& serverName)
{
    TAutoPtr<CCustomField> field;
    field.Reset(service.GetCustomField(number, CCustomField::eventField, serverName));
    // A field whose name equals string 186 counts as unnamed, just like an empty one. The export
    // then drops its column.
    if (!field || field->GetFieldName().empty() || field->GetFieldName() == LoadStringResource(186))
        return {};
    return field->GetFieldName();
}

// The list is made on first use. Frames add themselves in their constructor and leave in their
// destructor, so a loop over it must not create or delete frames.
std::vector<CFoundEventListFrame*>& FoundFrames()
{
    static std::vector<CFoundEventListFrame*> frames;
    return frames;
}

}  // namespace

// Searching for lunch puts with "lunch" into string 18; an empty search text puts in nothing.
std::string FoundEventsTitle(const std::string& searchText)
{
    const std::string suffix = searchText.empty() ? std::string() : "with \"" + searchText + "\"";
    return FormatText(LoadStringResource(18), {suffix});
}

void SortFoundEvents(CFoundEventInfoList& list)
{
    // The reversal comes before the stable sort, so records with equal keys end up in the opposite
    // of their incoming order.
    std::reverse(list.begin(), list.end());
    // In the order they come: inside an hour the clock repeats, the second
    // copy's times read as early as the first's or earlier.
    const bool repeats = ClockRepeatsAmong(list, [](const CFoundEventInfo& record) { return record.start.value; });
    // Without a repeated hour the local start is the key. With one, every key is in UTC: a record
    // lacking startUtc has its local start converted, so the two scales never mix in one sort.
    StableSortByKey(list, [repeats](const CFoundEventInfo& record) {
        if (!repeats)
            return record.start.value;
        return record.startUtc != 0 ? record.startUtc : LocalToUtcSeconds(record.start.value);
    });
}

std::string FoundEventsTotalText(size_t count, int64_t totalSeconds)
{
    std::string text = FormatText(LoadStringResource(17), {static_cast<int64_t>(count)});
    // Rounds to the nearest minute: 5430 seconds gives 91 minutes, shown as "1h 31m ". Exactly
    // 3600 gives "1h " with no minutes, and a total under 30 seconds adds nothing after the count.
    const int64_t minutes = (totalSeconds + 30) / 60;
    if (minutes > 59)
        text += std::to_string(minutes / 60) + "h ";
    if (minutes % 60 != 0)
        text += std::to_string(minutes % 60) + "m ";
    return text;
}

std::string FoundEventEntryText(IScheduleServer& service, const CFoundEventInfo& record)
{
    // A list row is one line, so the title stops at its first line break. Without a break
    // find_first_of gives npos and substr keeps the whole title.
    std::string text = record.title.substr(0, record.title.find_first_of("\r\n"));
    text += " " + record.start.FormatShortDate() + " " + record.start.FormatTime();
    // A time the clock shows twice says which copy it is.
    if (record.startUtc != 0 && UtcToLocalSeconds(record.startUtc) == record.start.value)
        text += RepeatedTimeMark(record.startUtc);
    // The event is looked up just for its contacts. If the service no longer has it, the row still
    // shows the title and time from the record.
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEventByUniqueID(record.uniqueID));
    if (!event || event->GetLinkedContacts().empty())
        return text;
    std::string contacts;
    for (int32_t id : event->GetLinkedContacts()) {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        if (!contact)
            continue;
        // One phone per contact: business first, then home, then mobile.
        std::string phone = contact->BusinessPh;
        if (phone.empty())
            phone = contact->HomePh;
        if (phone.empty())
            phone = contact->MobilePh;
        if (!contacts.empty())
            contacts += ", ";
        contacts += contact->GetFullName() + " " + phone;
    }
    return text + " - " + contacts;
}

// Works on plain numbers, so the size can be computed without a window. The width follows the text
// and the height follows the number of records.
QSize FoundEventsViewSize(int textWidth, int lineHeight, size_t count, const QSize& mainClient, int frameWidth,
                          int dialogFrameWidth, int scrollBarHeight)
{
    // With dialogFrameWidth 3, a text of 300 pixels gives 300 + 2 * 68 + 20 = 456.
    int width = std::max(kFoundMinWidth, textWidth + 2 * (dialogFrameWidth + kFoundButtonWidth) + 20);
    // A palette as wide as the main window shrinks to fit inside its frame, but never below
    // kFoundMinWidth, even if the main window is narrower.
    if (width >= mainClient.width())
        width = std::max(kFoundMinWidth, mainClient.width() - 2 * frameWidth);
    // Multiplied in 64 bits, since a long result list could overflow an int. The height is cut to
    // an int's range before the return.
    const int64_t lines = static_cast<int64_t>(lineHeight) * static_cast<int64_t>(count);
    // The list sits between the two bands, in a frame of 2 pixels a side:
    // every line shows.
    const int64_t wanted = scrollBarHeight + lines + 2 * kFoundBandHeight + 4;
    // Ten lines of 16 with a 15 pixel scroll bar want 15 + 160 + 70 + 4 = 249. A hundred lines
    // want 1689 and get half of a 768 pixel main window, 384; the list scrolls for the rest.
    const int64_t height = std::max<int64_t>(kFoundMinHeight, std::min<int64_t>(wanted, mainClient.height() / 2));
    return QSize(width, static_cast<int>(height));
}

// Tab-separated text with a header line. Records whose event the service no longer finds are
// skipped, so there can be fewer rows than in the list.
std::string BuildFoundEventsExport(IScheduleServer& service, const std::string& serverName,
                                   const CFoundEventInfoList& records)
{
    const std::string custom1 = FoundCustomFieldName(service, 1, serverName);
    const std::string custom2 = FoundCustomFieldName(service, 2, serverName);
    std::string out;
    // The header and the rows both go through here, so each field gets the same conversion and
    // each line ends in CR LF.
    auto line = [&out](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i != 0)
                out += '\t';
            out += TextForOutside(PlainExportField(fields[i]));
        }
        out += "\r\n";
    };
    std::vector<std::string> header = {"Start Date", "End Date",    "Start Time",   "End Time",
                                       "Actual Time (minutes)",     "Event Description", "Scheduled By",
                                       "Names",      "Total #",     "Label",        "Keyword",
                                       "Recurring",  "Agenda",      "WebLink"};
    if (!custom1.empty())
        header.push_back(custom1);
    if (!custom2.empty())
        header.push_back(custom2);
    header.insert(header.end(), {"Contacts", "Total #"});
    line(header);
    for (const CFoundEventInfo& record : records) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEventByUniqueID(record.uniqueID));
        if (!event)
            continue;
        const CScheduleEventInfo& info = event->GetInfo();
        const int64_t duration = info.GetDuration();
        std::string owner = event->GetScheduledByText();
        if (owner.empty())
            owner = "noone";
        // Attendees without a name are left out of the text, but the count column further on
        // includes them, so the two can differ.
        std::string names;
        for (int32_t id : event->GetAttendees()) {
            const std::string name = FoundNameText(service, id);
            if (name.empty())
                continue;
            if (!names.empty())
                names += ", ";
            names += name;
        }
        // The order must match the header. Both dates come from the record, the found occurrence,
        // while the times of day come from the event itself. The saturating add keeps a start near
        // the end of the range from wrapping round.
        std::vector<std::string> fields = {
            record.start.FormatShortDate(),
            CDateTime(SaturatingAdd(record.start.value, duration)).FormatShortDate(),
            CDateTime(info.GetStart()).FormatTime(),
            CDateTime(info.GetEnd()).FormatTime(),
            std::to_string(duration / 60),
            QuoteExportField(PlainExportField(info.GetTitle())),
            owner,
            names,
            std::to_string(event->GetAttendees().size()),
            event->GetLabelText(),
            info.GetKeywordID() == 0 ? std::string() : event->GetKeywordText(),
            info.GetRecurrence().GetDescription(),
            QuoteExportField(PlainExportField(event->GetAgendaText())),
            event->GetWebLinkText(),
        };
        // Tested by the same condition as in the header; otherwise the columns after it would
        // shift.
        if (!custom1.empty())
            fields.push_back(event->GetCustomField1Text());
        if (!custom2.empty())
            fields.push_back(event->GetCustomField2Text());
        fields.push_back(event->GetLinkedContactsText(true, true));
        fields.push_back(std::to_string(event->GetLinkedContacts().size()));
        line(fields);
    }
    return out;
}

// ---- CFoundEventList ----

CFoundEventList::CFoundEventList(IScheduleServer& service, std::string serverName, QWidget* parent)
    : QWidget(parent), CWnd(this), m_service(service), m_serverName(std::move(serverName))
{
    CreateHandle("found events");
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("foundEventsList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The order matters: Layout places buttons from the right edge leftwards, so Close ends up
    // rightmost.
    for (auto [id, text] : {std::pair{IDC_FE_CLOSE, 64u}, std::pair{IDC_FE_EXPORT, 118u}, std::pair{IDC_FE_PRINT, 123u}}) {
        auto* button = new QPushButton(QString::fromStdString(LoadStringResource(text)), this);
        // Clicking a button leaves the keyboard focus in the list.
        button->setFocusPolicy(Qt::NoFocus);
        // The layout's width, or what the caption needs in this font.
        button->resize(std::max(kFoundButtonWidth, button->sizeHint().width()), kFoundButtonHeight);
        const uint32_t command = static_cast<uint32_t>(id);
        QObject::connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command, 0); });
        m_buttons.emplace_back(id, button);
    }
    // Fires for mouse, keyboard and program changes alike, which is why FollowTimeZone blocks the
    // list's signals.
    QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this](int) { OnSelectionChanged(); });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnDoubleClick(); });
}

CFoundEventList::~CFoundEventList()
{
    DestroyWindow();
}

QWidget* CFoundEventList::GetControl(int id) const
{
    if (id == IDC_FE_LIST)
        return m_list;
    for (const auto& [buttonId, button] : m_buttons)
        if (buttonId == id)
            return button;
    return nullptr;
}

// Records and names are added to those already held, while the rows and the total are rebuilt from
// all of them.
void CFoundEventList::Fill(HWND owner, CFoundEventInfoList found, const std::string& title, const CIDList& names,
                           const CPrintSettings& printSettings)
{
    m_owner = owner;
    for (int32_t id : names)
        m_names.Add(id);
    m_printSettings = printSettings;
    // The report kind is fixed here, whatever the caller's settings say.
    m_printSettings.ReportKind = CPrintSettings::kDetailList;
    m_title = title;
    for (CFoundEventInfo& record : found)
        m_records.push_back(std::move(record));
    SortFoundEvents(m_records);

    m_list->setUpdatesEnabled(false);
    // Clearing can report a current row of -1, which OnSelectionChanged ignores.
    m_list->clear();
    m_totalDuration = 0;
    for (const CFoundEventInfo& record : m_records) {
        m_list->addItem(QString::fromStdString(FoundEventEntryText(m_service, record)));
        m_totalDuration += record.duration;
    }

    // Measured in bold because paintEvent draws the total in bold.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const std::string total = FoundEventsTotalText(m_records.size(), m_totalDuration);
    int countWidth = 0;
    for (const QString& part : QString::fromStdString(total).split('\n'))
        countWidth = std::max(countWidth, metrics.horizontalAdvance(part));
    const int textWidth = std::max(countWidth, metrics.horizontalAdvance(QString::fromStdString(title)));
    // Used when the frame has no parent window to measure against.
    QSize mainClient(1024, 768);
    if (QWidget* top = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        top != nullptr && top->parentWidget() != nullptr)
        mainClient = top->parentWidget()->window()->size();
    QSize size = FoundEventsViewSize(textWidth, metrics.height(), m_records.size(), mainClient, 4, 3,
                                     m_list->horizontalScrollBar()->sizeHint().height());
    // The buttons take what their captions need in this font: widen the
    // palette until the hint's lines and the count beside the buttons fit,
    // as far as the main window allows.
    const QFontMetrics plain(font());
    int needed = 0;
    for (const QString& line : QString::fromStdString(LoadStringResource(289)).split('\n'))
        needed = std::max(needed, plain.boundingRect(line).width() + 12);  // wrapping rounds up
    int buttonsWidth = 0;
    for (const auto& entry : m_buttons)
        buttonsWidth += entry.second->width() + 5;
    // Mirrors paintEvent, which gives the count the space left of the buttons less 6. Three 65
    // pixel buttons take 3 * 70 = 210, so a count of 120 needs 336.
    needed = std::max(needed, countWidth + 6 + buttonsWidth);
    size.setWidth(std::max(size.width(), std::min(needed, mainClient.width() - 2 * 4)));
    // FoundEventsViewSize assumed two bands of the usual height; this adds what a larger font
    // takes beyond that.
    size.setHeight(size.height() + 2 * (BandHeight() - kFoundBandHeight));
    resize(size);
    m_list->setUpdatesEnabled(true);
    m_list->update();
    update();
}

// Recomputes local starts from UTC after a time zone change, then sorts and rewrites the rows in
// place. A record without startUtc keeps its local time.
void CFoundEventList::FollowTimeZone()
{
    const int row = m_list->currentRow();
    // Held as a copy, since sorting moves the records and an index or reference would then mean
    // another one.
    std::optional<CFoundEventInfo> selected;
    if (row >= 0 && static_cast<size_t>(row) < m_records.size())
        selected = m_records[static_cast<size_t>(row)];
    for (CFoundEventInfo& record : m_records)
        if (record.startUtc != 0)
            record.start = CDateTime(UtcToLocalSeconds(record.startUtc));
    SortFoundEvents(m_records);
    // Moving the current row would otherwise run OnSelectionChanged and tell the owner of a
    // selection the user didn't make.
    const QSignalBlocker quiet(m_list);
    for (size_t i = 0; i < m_records.size(); ++i) {
        const CFoundEventInfo& record = m_records[i];
        m_list->item(static_cast<int>(i))->setText(QString::fromStdString(FoundEventEntryText(m_service, record)));
        // The start is compared too, because occurrences of one event can share its uniqueID.
        if (selected && record.uniqueID == selected->uniqueID && record.startUtc == selected->startUtc &&
            record.title == selected->title)
            m_list->setCurrentRow(static_cast<int>(i));
    }
}

int CFoundEventList::BandHeight() const
{
    // Two lines of the bold count with their margins, at least the usual band.
    QFont bold = font();
    bold.setBold(true);
    // A line spacing of 14 gives 33, so the band stays at 35; a spacing of 20 gives 45.
    return std::max(kFoundBandHeight, 2 * QFontMetrics(bold).lineSpacing() + 5);
}

void CFoundEventList::Layout()
{
    const QRect area = rect();
    const int band = BandHeight();
    m_list->setGeometry(0, band, area.width(), std::max(0, area.height() - 2 * band));
    // At a width of 400 with 65 pixel buttons, Close starts at 330, Export at 260 and Print at
    // 190.
    int right = area.width() - 5;
    for (const auto& [id, button] : m_buttons) {
        const int width = button->width();
        button->setGeometry(right - width, area.height() - 5 - kFoundButtonHeight, width, kFoundButtonHeight);
        right -= width + 5;
    }
}

void CFoundEventList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Draws the hint in the upper band and the total in the lower one; the list covers what lies
// between.
void CFoundEventList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    const QFontMetrics plain(font());
    const QString hint = QString::fromStdString(LoadStringResource(289));
    const int band = BandHeight();
    painter.drawText(QRect(3, 5 - 2, width() - 6, band - 3), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     hint);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const QString total = QString::fromStdString(FoundEventsTotalText(m_records.size(), m_totalDuration));
    const int top = height() - band + 2;
    // The count ends where the leftmost button begins.
    int buttonsLeft = width();
    for (const auto& entry : m_buttons)
        buttonsLeft = std::min(buttonsLeft, entry.second->x());
    painter.drawText(QRect(3, top, std::max(0, buttonsLeft - 6), band - 2), Qt::AlignLeft | Qt::AlignTop,
                     total);
}

bool CFoundEventList::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_FE_EXPORT:
        OnExport();
        return true;
    case IDC_FE_PRINT:
        OnPrintReport();
        return true;
    case IDC_FE_CLOSE:
        // Closes the frame around the view. A view that is its own top window stays open.
        if (QWidget* frame = window(); frame != nullptr && frame != this)
            frame->close();
        return true;
    default:
        return CWnd::OnCommand(id, code);
    }
}

// Tells the owner which event was picked, or shows a message if the service no longer has it.
void CFoundEventList::OnSelectionChanged()
{
    const int row = m_list->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= m_records.size())
        return;
    const CFoundEventInfo& record = m_records[static_cast<size_t>(row)];
    TAutoPtr<CScheduleEvent> event;
    event.Reset(m_service.GetEventByUniqueID(record.uniqueID));
    if (!event) {
        AfxMessageBox(LoadStringResource(33305), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The start goes along with the id because the id alone doesn't say which occurrence was
    // picked. The payload's ownership passes to the message.
    PostMessage(m_owner, WM_QD_FOUND_EVENT_SELECTED, static_cast<WPARAM>(event->GetID()), 0,
                std::make_unique<DateTimePayload>(record.start.value));
}

// This message carries no id; that was sent by OnSelectionChanged when the row became current.
void CFoundEventList::OnDoubleClick()
{
    if (m_list->currentRow() >= 0)
        PostMessage(m_owner, WM_QD_FOUND_EVENT_EDIT, 0, 0);
}

void CFoundEventList::OnExport()
{
    FileSaveRequest request;
    request.filter = "Text file (*.*)|*.txt||";
    // The file dialog adds the extension before it asks about replacing a file.
    request.defaultExtension = "txt";
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    std::string chosen;
    if (!GetPrompt().ChooseFileToSave(request, chosen) || chosen.empty())
        return;
    std::filesystem::path path(chosen);
    // "report" becomes "report.txt", but "report.v2" already counts as having an extension and
    // stays as it is.
    if (!path.has_extension())
        path += ".txt";
    // Built after the file is chosen, so a cancelled dialog costs no event lookups.
    const std::string text = BuildFoundEventsExport(m_service, m_serverName, m_records);
    if (!WriteFileAtomically(path, text))
        AfxMessageBox(LoadStringResource(34), MB_OK | MB_ICONEXCLAMATION);
}

void CFoundEventList::OnPrintReport()
{
    if (IPrintService* service = GetPrintService())
        service->PrintFoundEvents(m_records, m_names, m_printSettings, this);
    else
        ShowPrintingUnavailable();
}

// ---- CFoundEventListFrame ----

CFoundEventListFrame::CFoundEventListFrame(IScheduleServer& service, const std::string& serverName, QWidget* parent)
    : CPaletteFrameWnd(parent, std::string(), true), m_view(new CFoundEventList(service, serverName, this))
{
    // The view was created with the frame as its Qt parent, so it is deleted along with the frame.
    SetView(m_view);
    FoundFrames().push_back(this);
}

CFoundEventListFrame::~CFoundEventListFrame()
{
    std::erase(FoundFrames(), this);
}

// A closed frame stays listed until its deferred deletion has run.
const std::vector<CFoundEventListFrame*>& CFoundEventListFrame::OpenFrames()
{
    return FoundFrames();
}

bool CFoundEventListFrame::Open(HWND owner, CFoundEventInfoList found, const std::string& searchText,
                                const CIDList& names, const CPrintSettings& printSettings)
{
    const std::string title = FoundEventsTitle(searchText);
    setWindowTitle(QString::fromStdString(title));
    // Has to come before the resize, since Fill works out the size that the frame takes over.
    m_view->Fill(owner, std::move(found), title, names, printSettings);
    resize(m_view->size());
    return true;
}

void CFoundEventListFrame::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Close deletes the frame, so it must be created with new. Deletion waits for the event loop
    // because the Close button's click handler, inside this frame, may still be running.
    deleteLater();
}
