/*
 * Turns contacts into display texts, keeps them in one info map for each of two tabs, and shows
 * the entries of one tab that pass the view filter. Rows come from the schedule server through
 * LoadShownContacts or ReadListRows, and single contacts through FillInfoFromContact; both ways
 * end in FillInfoTexts. The list's rows are pointers into the maps, so the code takes rows out of
 * the list before it erases or clears the entries they point at. The shown tab index picks the map
 * that fills and selections use, so it is set before a refill. Selection, sort and mark events
 * from the list are passed on to the host.
 */
#include "contacts/ContactQuendraListCtrl.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTabBar>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <unicode/timezone.h>

#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/ScheduleName.h"
#include "platform/Clipboard.h"
#include "platform/TextEncoding.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

// Ids in the string table. The first two go to the status text scopes, the Text and Caption pairs
// go to the host's ShowError, and the others are loaded here as tab, link or category texts.
constexpr uint32_t kLoadingContacts = 33426;
constexpr uint32_t kUpdatingList = 33389;
constexpr uint32_t kContactsTabText = 33368;
constexpr uint32_t kFoundTabText = 33369;
constexpr uint32_t kNoFoundText = 33383;
constexpr uint32_t kNoFoundCaption = 33382;
constexpr uint32_t kBatchFailText = 33414;
constexpr uint32_t kBatchFailCaption = 33415;
constexpr uint32_t kTransferText = 324;
constexpr uint32_t kNoCategory = 33453;
constexpr uint32_t kDeletedCategory = 33491;

// Id 0 and an id the service finds no category for give the same "no category" text. A deleted
// category keeps its name, with the deleted text added after one blank, so contacts still pointing
// at it stay readable.
std::string CategoryText(IScheduleServer& service, int32_t categoryID)
{
    TAutoPtr<CCategory> category;
    if (categoryID != 0)
        category.Reset(service.GetCategory(categoryID));
    if (!category)
        return LoadStringResource(kNoCategory);
    if (category->IsDeleted())
        return category->GetCategoryName() + " " + LoadStringResource(kDeletedCategory);
    return category->GetCategoryName();
}

}  // namespace

// The given names are expected to end in a blank, as FillInfoTexts builds them, which is why the
// second form needs no separator: "Ann B " and "Lee" give "Ann B Lee". Order 0 gives "Lee, Ann B "
// with the blank kept at the end. The comma appears only when both parts have text, so a contact
// with a last name alone shows "Lee". The name is appended to what the caller's string already
// holds.
void AppendContactFullName(const CONTACT_INFO& info, int32_t nameOrder, std::string& name)
{
    const std::string_view given = info.GivenNames();
    const std::string_view last = info.LastName();
    if (nameOrder != 0) {
        name.append(given).append(last);
        return;
    }
    name.append(last);
    if (!last.empty() && !given.empty())
        name.append(", ");
    name.append(given);
}

std::string FormatContactFullName(const CONTACT_INFO& info, int32_t nameOrder)
{
    std::string name;
    // The 2 is room for the ", " of order 0.
    name.reserve(info.GivenNames().size() + info.LastName().size() + 2);
    AppendContactFullName(info, nameOrder, name);
    return name;
}

namespace {

// A list row holds the cache's bytes (Windows-1252); a loaded contact holds
// text already. Each is appended to the texts being built as shown text.
template <size_t N>
std::string_view SourceText(const char (&row)[N])
{
    // A field that fills its whole array has no terminating zero, so the length is capped at N: a
    // char[4] holding "ABCD" gives four characters and reads no further.
    return {row, strnlen(row, N)};
}

std::string_view SourceText(const std::string& text)
{
    return text;
}

template <size_t N>
void AppendShown(const char (&row)[N], std::string& texts)
{
    // Plain ASCII reads as it stands.
    const std::string_view bytes = SourceText(row);
    if (IsPlainAscii(bytes))
        texts.append(bytes);
    else
        texts.append(TextFromOutside(bytes));
}

void AppendShown(const std::string& text, std::string& texts)
{
    texts.append(text);
}

// What the rows of one read share, made once: the local zone, a day's date
// text and a category's name.
struct SharedTexts {
    // Made once for all rows of a read; without it each row would pass a null zone to
    // UtcToLocalSeconds.
    std::unique_ptr<icu::TimeZone> zone{icu::TimeZone::createDefault()};
    std::unordered_map<int64_t, std::string> dates;
    std::unordered_map<int32_t, std::string> categories;
    std::string texts;  // the row's texts as they are built
};

// With shared texts, each day is formatted once and then looked up. The key is the day number
// rounded down: 90000 and 100000 seconds both give day 1, while -1 gives day -1 and so does not
// share the entry of day 0, as it would with plain division. If the pattern ever showed a time of
// day, this key would be too coarse.
std::string DateText(int64_t localSeconds, SharedTexts* shared)
{
    if (shared == nullptr)
        return CDateTime(localSeconds).FormatShortDate();
    // The short date pattern shows the day only.
    const int64_t day = FloorDiv(localSeconds, int64_t{86400});
    const auto [it, added] = shared->dates.try_emplace(day);
    if (added)
        it->second = CDateTime(localSeconds).FormatShortDate();
    return it->second;
}

// Rows of one read that share a category cost one service lookup; the "no category" and deleted
// texts are kept in the same way. The kept names last as long as the SharedTexts object, so a
// later read asks again.
std::string CategoryOf(IScheduleServer& service, int32_t categoryID, SharedTexts* shared)
{
    if (shared == nullptr)
        return CategoryText(service, categoryID);
    const auto [it, added] = shared->categories.try_emplace(categoryID);
    if (added)
        it->second = CategoryText(service, categoryID);
    return it->second;
}

// The texts of a list row and of a loaded contact have the same field names;
// the date comes in UTC seconds from both (0 for none) and shows in local
// time. The texts are built side by side in one buffer and go into the info
// in one block.
template <class Source>
void FillInfoTexts(IScheduleServer& service, const Source& source, int64_t utcDate, CONTACT_INFO& info,
                   SharedTexts* shared = nullptr)
{
    std::string own;
    // With shared texts the same buffer serves row after row and is only cleared, so its memory is
    // reused. Views into it hold only until the next row is built.
    std::string& texts = shared != nullptr ? shared->texts : own;
    texts.clear();
    // Offsets are noted while building, not views, because an append can move the buffer. Views
    // are cut from it only once the last text is in.
    std::array<size_t, CONTACT_INFO::kTexts> ends{};
    size_t next = 0;
    // Closes the text being built. It must run once per text, empty ones too, in the order of the
    // info's text indexes: a missed call shifts all later texts by one. The function closes
    // seventeen texts, and the index is not checked against kTexts, so a text added here needs its
    // place there as well.
    const auto end = [&] { ends[next++] = texts.size(); };
    // The given names: first name, blank, middle initial, blank, each only
    // when set.
    if (!SourceText(source.FirstName).empty()) {
        AppendShown(source.FirstName, texts);
        texts += ' ';
    }
    if (!SourceText(source.MiddleInitial).empty()) {
        AppendShown(source.MiddleInitial, texts);
        texts += ' ';
    }
    end();
    // Texts of one field each, in text order.
    const auto put = [&](const auto&... fields) { ((AppendShown(fields, texts), end()), ...); };
    put(source.LastName, source.CompanyName, source.BusinessPh, source.Title);
    // Both address lines make one text: "1 Main St" and "Apt 2" become "1 Main St, Apt 2". The
    // comma depends on the second line alone.
    AppendShown(source.Address1, texts);
    if (!SourceText(source.Address2).empty()) {
        texts.append(", ");
        AppendShown(source.Address2, texts);
    }
    end();
    put(source.City, source.State, source.Zipcode, source.Country);
    // The number is kept beside the text, in local seconds. Whether there is a date is decided by
    // the UTC value, since a real date may come out as 0 after the shift to local time.
    info.dateValue = utcDate == 0 ? 0 : UtcToLocalSeconds(utcDate, shared != nullptr ? shared->zone.get() : nullptr);
    if (utcDate != 0)
        texts.append(DateText(info.dateValue, shared));
    end();
    put(source.HomePh, source.Fax, source.MobilePh, source.Email, source.Status);
    texts.append(CategoryOf(service, source.CategoryID, shared));
    end();
    std::array<std::string_view, CONTACT_INFO::kTexts> views;
    size_t begin = 0;
    // Each text runs from the end of the one before to its own end. With "Ann " and "Lee" the ends
    // are 4 and 7, so the views are 4 characters from 0 and 3 from 4; two equal ends give an empty
    // text.
    for (size_t i = 0; i < views.size(); ++i) {
        views[i] = std::string_view(texts).substr(begin, ends[i] - begin);
        begin = ends[i];
    }
    info.SetTexts(views);
}

void FillFromListRow(IScheduleServer& service, const CONTACTSLISTINFO& row, CONTACT_INFO& info, SharedTexts* shared)
{
    info.contactId = row.ContactID;
    info.ownerId = row.OwnerID;
    FillInfoTexts(service, row, static_cast<int64_t>(row.ContactDate), info, shared);
}

}  // namespace

void FillInfoFromListRow(IScheduleServer& service, const CONTACTSLISTINFO& row, CONTACT_INFO& info)
{
    FillFromListRow(service, row, info, nullptr);
}

void FillInfoFromContact(IScheduleServer& service, const CContact& contact, CONTACT_INFO& info)
{
    info.contactId = contact.GetID();
    // A contact without an owner gets owner id 0.
    info.ownerId = contact.GetOwner() != nullptr ? contact.GetOwner()->GetID() : 0;
    // A loaded contact holds its date in local time already.
    FillInfoTexts(service, contact, LocalToUtcSeconds(contact.ContactDate), info);
}

CContactQuendraListCtrl::CContactQuendraListCtrl(IScheduleServer& service, IContactQuendraListCtrlHost& host, QWidget* parent)
    : QWidget(parent), m_service(service), m_host(host)
{
    setObjectName(QStringLiteral("contactListPane"));
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    m_tabs->addTab(QString::fromStdString(LoadStringResource(kContactsTabText)));
    m_tabs->addTab(QString::fromStdString(LoadStringResource(kFoundTabText)));
    // Connected after both tabs are added: QTabBar reports a current tab as soon as the first one
    // goes in, and OnTabChanged would then run before m_list exists.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
    m_list = new CContactListCtrl(*this, this);
    m_list->ShowIcons(OptionsBoolSettings[idxContactShowIcons] != 0);
    // A blue underlined link on the tab strip.
    m_transfer = new QLabel(this);
    m_transfer->setObjectName(QStringLiteral("transferLink"));
    m_transfer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_transfer->hide();
    connect(m_transfer, &QLabel::linkActivated, this, [this](const QString&) { m_host.OnTransferClicked(); });
    m_transfer->setText(QStringLiteral("<a href=\"transfer\" style=\"color: rgb(0,0,255);\">%1</a>")
                            .arg(QString::fromStdString(LoadStringResource(kTransferText)).toHtmlEscaped()));
    m_transfer->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
}

// The list is a child widget, deleted by the QWidget base only after this class's maps are gone.
// Emptying it here keeps it from holding pointers to destroyed infos in between.
CContactQuendraListCtrl::~CContactQuendraListCtrl()
{
    // No row outlives its info.
    m_list->Clear();
}

void CContactQuendraListCtrl::ApplyDocumentLayout(const ContactColumnOrder& order, int sortColumn, bool ascending)
{
    // Until this is set, IsContactsTabShown answers false whatever tab is up.
    m_ready = true;
    m_list->SetColumnOrder(order);
    m_list->SetSort(sortColumn, ascending);
    LayoutControls();
}

void CContactQuendraListCtrl::SetNameOrder(int32_t order)
{
    // The order is stored first because the list asks back through FormatFullName and
    // AppendFullName, which read it. New names can change the sort order, so the rows are sorted
    // after the refresh.
    m_nameOrder = order;
    m_list->RefreshNames();
    m_list->SortRows();
}

void CContactQuendraListCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CContactQuendraListCtrl::LayoutControls()
{
    // With a pane 400 wide and 300 high and tabs 24 high, the list starts at 2, 32 and is 398 by
    // 268. The sizes are held at 0 or more, so a pane smaller than its margins gives empty
    // controls, not negative ones.
    const QRect client = rect();
    const int tabHeight = m_tabs->sizeHint().height();
    const int left = client.left() + 2;
    const int top = client.top() + 8;
    m_tabs->setGeometry(left, top, std::min(m_tabs->sizeHint().width(), std::max(0, client.width() - 2)), tabHeight);
    m_list->setGeometry(left, top + tabHeight, std::max(0, client.width() - 2), std::max(0, client.height() - top - tabHeight));
    // The link sits on the tab strip, right of the tabs (102 pixels in, or
    // past the last tab where the font makes the tabs wider).
    const int tabsRight = left + m_tabs->tabRect(m_tabs->count() - 1).right() + 4;
    const int linkLeft = std::max(client.left() + 102, tabsRight);
    m_transfer->setGeometry(linkLeft, top, std::max(0, client.right() - linkLeft), tabHeight);
    m_transfer->raise();
}

// ---- loading -------------------------------------------------------------------

void CContactQuendraListCtrl::LoadContactIDs()
{
    CContactStatusTextScope progress(kLoadingContacts);
    // The rows go before the infos they point at. The new infos hold only their ids; FillList
    // reads the texts.
    m_list->Clear();
    m_contacts.clear();
    CIDList ids;
    m_transferAllowed = m_host.GetShownContactIDs(ids);
    m_contacts.reserve(ids.size());
    for (int32_t id : ids)
        m_contacts.try_emplace(id).first->second.contactId = id;
}

bool CContactQuendraListCtrl::LoadShownContacts(std::vector<CContactListModel::Row>& listed)
{
    CIDList names;
    CIDList privateOwners;
    bool transfer = false;
    // Asked before anything is cleared, so that on false the caller can fall back to
    // LoadContactIDs and FillList with the old state untouched.
    if (!m_host.GetShownOwners(names, privateOwners, transfer))
        return false;
    m_list->Clear();
    m_contacts.clear();
    m_transferAllowed = transfer;
    struct Read {
        int32_t id;
        bool isPrivate;
        bool marked;
        CONTACT_INFO info;
    };
    std::vector<Read> rows;
    const std::set<int32_t> seesPrivate(privateOwners.begin(), privateOwners.end());
    SharedTexts shared;
    m_service.GetContactListInfosOfOwners(names, [&](const CONTACTSLISTINFO& row, bool isPrivate) {
        // A private row is taken only when its owner is among the private owners. With 7 and 8
        // shown and only 7 private, a private row of 8 is dropped and a public one of 8 stays.
        if (isPrivate && seesPrivate.count(row.OwnerID) == 0)
            return;
        Read& read = rows.emplace_back();
        read.id = row.ContactID;
        read.isPrivate = isPrivate;
        read.marked = row.Marked != 0;
        FillFromListRow(m_service, row, read.info, &shared);
    });
    // The rows come owner by owner.
    std::sort(rows.begin(), rows.end(), [](const Read& a, const Read& b) { return a.id < b.id; });
    // The infos go in as the ids' load puts them, the public contacts' ids
    // ascending and then the private ones', so that the map and with it the
    // fill's batches, whose order ties keep, are the same.
    m_contacts.reserve(rows.size());
    for (const bool isPrivate : {false, true})
        for (Read& read : rows)
            if (read.isPrivate == isPrivate)
                m_contacts.try_emplace(read.id, std::move(read.info));
    listed.reserve(m_contacts.size());
    const auto markedOf = [&](int32_t id) {
        // Needs the rows still sorted by id. The ids asked for come from the map, which was filled
        // from these rows, so the search ends on a real entry. Moving the infos out left id and
        // marked in place.
        const auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                         [](const Read& read, int32_t wanted) { return read.id < wanted; });
        return it->marked;
    };
    std::vector<CONTACT_INFO*> batch;
    batch.reserve(std::min(kBatchSize, m_contacts.size()));
    // Does for one batch what ReadListRows does for an id set: ids ascending within the batch,
    // then the filter. Map order 9, 2, 5 in one batch is listed as 2, 5, 9. Batches are not
    // merged, so a cut at another size than FillList's would change the order of rows that sort
    // equal.
    const auto takeBatch = [&] {
        std::sort(batch.begin(), batch.end(),
                  [](const CONTACT_INFO* a, const CONTACT_INFO* b) { return a->contactId < b->contactId; });
        for (CONTACT_INFO* info : batch) {
            const bool marked = markedOf(info->contactId);
            if (PassesFilter(marked, info->ownerId))
                listed.push_back({info, marked});
        }
        batch.clear();
    };
    for (auto& [id, info] : m_contacts) {
        batch.push_back(&info);
        if (batch.size() >= kBatchSize)
            takeBatch();
    }
    // Takes the remainder; an empty batch adds nothing.
    takeBatch();
    return true;
}

void CContactQuendraListCtrl::FillList()
{
    CContactStatusTextScope progress(kLoadingContacts);
    m_list->Clear();
    // The tab index decides the map, so a caller switching tabs must set it before this call.
    InfoMap& map = ShownMap();
    std::vector<CContactListModel::Row> listed;
    int failed = 0;
    if (!map.empty()) {
        listed.reserve(map.size());
        IDSet batch;
        for (const auto& [id, info] : map) {
            batch.insert(static_cast<uint32_t>(id));
            // 12,000 infos are read as 5,001, 5,001 and 1,998. With exactly 5,001 the loop reads
            // them all, and the last call gets an empty set, which counts as read. A failed batch
            // does not stop the others; each one adds a message.
            if (batch.size() >= kBatchSize) {
                failed += ReadListRows(batch, map, listed) ? 0 : 1;
                batch.clear();
            }
        }
        failed += ReadListRows(batch, map, listed) ? 0 : 1;
    }
    ShowListed(listed, failed);
}

void CContactQuendraListCtrl::ShowListed(const std::vector<CContactListModel::Row>& listed, int failed)
{
    if (!listed.empty()) {
        m_list->ReserveRows(static_cast<int>(listed.size()));
        // The rows go in once, in their order: no events run on a half-built
        // list, and no sort follows.
        m_inserting = true;
        m_list->FillRows(listed);
        m_inserting = false;
    }
    // A message box runs the event loop, where changes reach the list and
    // the infos: the gathered rows are in the list by then.
    for (; failed > 0; --failed)
        m_host.ShowError(kBatchFailText, kBatchFailCaption);
    UpdateTransferLink();
}

void CContactQuendraListCtrl::InsertListRows(const std::set<uint32_t>& ids, InfoMap& map)
{
    // The rows are appended unsorted, so the caller sorts once after its last batch. If the read
    // fails, the user is told and no rows of this batch go in.
    std::vector<CContactListModel::Row> listed;
    listed.reserve(ids.size());
    if (!ReadListRows(ids, map, listed)) {
        m_host.ShowError(kBatchFailText, kBatchFailCaption);
        return;
    }
    m_inserting = true;
    m_list->AppendRows(listed);
    m_inserting = false;
}

bool CContactQuendraListCtrl::ReadListRows(const std::set<uint32_t>& ids, InfoMap& map,
                                           std::vector<CContactListModel::Row>& listed)
{
    // The store refuses an empty id set; that is no failure to report.
    if (ids.empty())
        return true;
    SharedTexts shared;
    // Ids without an entry in the map are skipped, so the read never adds infos. The info is
    // filled before the filter is asked: a contact left out of the list still has its texts and
    // owner. Pointers put into `listed` stay valid while the map grows, but not once their entry
    // is erased.
    const bool read = m_service.GetContactListInfos(ids, [&](const CONTACTSLISTINFO& row) {
        const auto it = map.find(row.ContactID);
        if (it == map.end())
            return;
        CONTACT_INFO& info = it->second;
        FillFromListRow(m_service, row, info, &shared);
        if (PassesFilter(row.Marked != 0, row.OwnerID))
            listed.push_back({&info, row.Marked != 0});
    });
    return read;
}

bool CContactQuendraListCtrl::PassesFilter(bool marked, int32_t ownerID)
{
    switch (m_filter) {
    case kMarkedContacts: return marked;
    case kMyContacts: return ownerID == m_host.CurrentUserNameID();
    default: return true;
    }
}

void CContactQuendraListCtrl::RefreshList(int32_t contactId)
{
    FillList();
    // -1 means no particular contact. Any other id is selected only if the shown tab's map has it.
    if (contactId == -1)
        SelectFirst();
    else
        SelectContact(contactId);
}

void CContactQuendraListCtrl::Reload(int32_t contactId)
{
    CContactStatusTextScope progress(kUpdatingList);
    m_list->Clear();
    m_found.clear();
    m_contacts.clear();
    // The one-pass load fills m_contacts and lists from it, so it serves the Contacts tab alone.
    // On the other tab, or when the host gives ids only, the ids are loaded first and the list is
    // filled from the shown map.
    if (m_shownTab == kContactsTab && LoadAndFill()) {
        if (contactId == -1)
            SelectFirst();
        else
            SelectContact(contactId);
        return;
    }
    LoadContactIDs();
    RefreshList(contactId);
}

bool CContactQuendraListCtrl::LoadAndFill()
{
    CContactStatusTextScope progress(kLoadingContacts);
    std::vector<CContactListModel::Row> listed;
    if (!LoadShownContacts(listed))
        return false;
    // There are no separate batches here that could fail, hence the 0.
    ShowListed(listed, 0);
    return true;
}

void CContactQuendraListCtrl::InitialLoad()
{
    if (m_shownTab != kContactsTab || !LoadAndFill()) {
        LoadContactIDs();
        FillList();
    }
    SelectFirst();
}

// ---- tabs ----------------------------------------------------------------------

void CContactQuendraListCtrl::SetShownTab(int tab)
{
    // The index is set with the tab bar's signals blocked, so a switch made in code does not run
    // OnTabChanged and its refill. The caller refills the list where that is needed.
    m_shownTab = tab;
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(tab);
}

void CContactQuendraListCtrl::ShowContactsTab()
{
    SetShownTab(kContactsTab);
    m_list->setFocus();
}

void CContactQuendraListCtrl::ShowFoundTab()
{
    SetShownTab(kFoundTab);
    m_list->setFocus();
}

void CContactQuendraListCtrl::ShowFoundContacts(const CIDList& ids)
{
    // Rows, infos, tab, refill: the list is emptied before its infos go, and the tab is set before
    // RefreshList, which fills from the shown tab's map. A repeated id in the set gives one entry.
    m_list->Clear();
    m_found.clear();
    for (int32_t id : ids)
        m_found.try_emplace(id).first->second.contactId = id;
    SetShownTab(kFoundTab);
    RefreshList(-1);
}

void CContactQuendraListCtrl::SetViewFilter(int filter)
{
    // The infos stay in the maps whatever the filter, so a change of filter needs only a refill,
    // not a new load of ids.
    m_filter = filter;
    FillList();
    SelectFirst();
}

void CContactQuendraListCtrl::OnTabChanged(int index)
{
    if (index == m_shownTab) {
        m_list->setFocus();
        return;
    }
    // The tab bar has already moved to Found, while m_shownTab still names Contacts.
    // ShowContactsTab moves the bar back, and the list, never refilled, still shows the right
    // rows.
    if (index == kFoundTab && m_found.empty()) {
        m_host.ShowError(kNoFoundText, kNoFoundCaption);
        ShowContactsTab();
        return;
    }
    m_shownTab = index;
    RefreshList(-1);
}

// ---- changes -------------------------------------------------------------------

bool CContactQuendraListCtrl::AddContact(int32_t contactId)
{
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact || !m_host.CanShowContact(*contact))
        return false;
    // A known id is treated as a change, so a repeated add makes no second row.
    if (m_contacts.count(contactId) != 0)
        return UpdateContact(contactId);
    CONTACT_INFO* info = &m_contacts.try_emplace(contactId).first->second;
    FillInfoFromContact(m_service, *contact, *info);
    // The info is kept even if no row is made now; a later fill of the Contacts tab or a change of
    // filter can list it. False here means that no row was added.
    if (m_shownTab != kContactsTab || !PassesFilter(contact->Marked, info->ownerId))
        return false;
    m_inserting = true;
    m_list->InsertRowSorted(info, contact->Marked);
    m_inserting = false;
    // One more owner can only turn the transfer right on; it is never turned off here.
    if (m_host.MayTransferContactsOf(info->ownerId)) {
        m_transferAllowed = true;
        UpdateTransferLink();
    }
    if (contactId == m_host.CurrentContactID())
        SelectContact(contactId);
    return true;
}

bool CContactQuendraListCtrl::UpdateContact(int32_t contactId)
{
    // A found contact whose owner is not shown is in the Found map only: its
    // row follows the change all the same.
    const auto listed = m_contacts.find(contactId);
    const auto found = m_found.find(contactId);
    if (listed == m_contacts.end() && found == m_found.end())
        return false;
    CContactStatusTextScope progress(kUpdatingList);
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact || !m_host.CanShowContact(*contact)) {
        // Asked before the removal, so the answer is from the time the contact was still listed.
        // RemoveContact erases the entries, so both iterators are dead after it and the function
        // returns without using them.
        const bool current = contactId == m_host.CurrentContactID();
        RemoveContact(contactId);
        if (current)
            SelectFirst();
        return false;
    }
    if (listed != m_contacts.end())
        FillInfoFromContact(m_service, *contact, listed->second);
    // A contact can have an info in each map, and both are refreshed, so the hidden tab does not
    // keep old texts.
    if (found != m_found.end())
        FillInfoFromContact(m_service, *contact, found->second);
    const int row = m_list->FindRowOf(contactId);
    if (row >= 0) {
        m_list->SetRowMark(contactId, contact->Marked);
        // Moves only when its sort text changed; equal texts keep the place.
        m_list->PlaceRow(contactId);
    }
    return true;
}

void CContactQuendraListCtrl::RemoveContact(int32_t contactId)
{
    // A found contact whose owner is no longer shown is in the Found map
    // only: it leaves that tab all the same.
    const auto listed = m_contacts.find(contactId);
    const auto found = m_found.find(contactId);
    if (listed == m_contacts.end() && found == m_found.end())
        return;
    CContactStatusTextScope progress(kUpdatingList);
    // The list has rows of the shown tab's infos only.
    m_list->RemoveRowOf(contactId);
    if (listed != m_contacts.end())
        m_contacts.erase(listed);
    if (found != m_found.end())
        m_found.erase(found);
    AfterRemoval();
}

void CContactQuendraListCtrl::AfterRemoval()
{
    // An emptied Found tab gives way to Contacts, whose refill updates the link as well. An
    // emptied Contacts tab stays up, so only the link has to follow.
    if (m_shownTab == kFoundTab && m_found.empty()) {
        SetShownTab(kContactsTab);
        RefreshList(-1);
    } else if (m_shownTab == kContactsTab && m_contacts.empty()) {
        UpdateTransferLink();
    }
}

void CContactQuendraListCtrl::RemoveContactsOfOwners(const CIDList& ownerIDs)
{
    CContactStatusTextScope progress(kUpdatingList);
    const std::unordered_set<int32_t> owners(ownerIDs.begin(), ownerIDs.end());
    const auto gone = [&owners](const CONTACT_INFO& info) { return owners.count(info.ownerId) != 0; };
    // The rows go at once, before the infos they show.
    m_list->RemoveRowsWhere(gone);
    const auto goneEntry = [&gone](const InfoMap::value_type& entry) { return gone(entry.second); };
    std::erase_if(m_contacts, goneEntry);
    std::erase_if(m_found, goneEntry);
    AfterRemoval();
    // AfterRemoval updates the link only when the shown map ran empty; here the listed rows can
    // all be gone while other infos remain, as under a filter.
    UpdateTransferLink();
}

void CContactQuendraListCtrl::AddContactsOfOwners(const CIDList& names)
{
    CContactStatusTextScope progress(kUpdatingList);
    CIDList ids;
    m_service.GetPublicContactIDs(names, ids);
    IDSet batch;
    for (int32_t id : ids) {
        // Contacts already held keep their info and row; only new ids reach a batch. With the
        // Found tab up, the new infos hold just their ids until the Contacts tab is next filled.
        if (m_contacts.count(id) != 0)
            continue;
        m_contacts.try_emplace(id).first->second.contactId = id;
        batch.insert(static_cast<uint32_t>(id));
        if (batch.size() >= kBatchSize) {
            if (m_shownTab == kContactsTab)
                InsertListRows(batch, m_contacts);
            batch.clear();
        }
    }
    if (m_shownTab == kContactsTab)
        InsertListRows(batch, m_contacts);
    // One sort after all batches, since InsertListRows only appends.
    m_list->SortRows();
    // Stops at the first owner who grants the right, and asks nothing when it is already there.
    for (size_t i = 0; i < names.size() && !m_transferAllowed; ++i)
        m_transferAllowed = m_host.MayTransferContactsOf(names[i]);
    UpdateTransferLink();
}

// ---- selection and queries --------------------------------------------------------

void CContactQuendraListCtrl::SelectFirst()
{
    // A row already selected reports nothing: the view is told all the same.
    const int32_t first = m_list->SelectFirstRow();
    // If the selection just made has reached the host, its current contact equals `first` and it
    // is not told twice. An empty list gives -1, which is always passed on so that the view shows
    // no contact.
    if (first == -1 || first != m_host.CurrentContactID())
        m_host.ShowContact(first);
}

void CContactQuendraListCtrl::SelectContact(int32_t contactId)
{
    if (ShownMap().count(contactId) != 0)
        m_list->SelectRowOf(contactId);
}

void CContactQuendraListCtrl::SetContactMarked(int32_t contactId, bool marked)
{
    if (ShownMap().count(contactId) != 0)
        m_list->SetRowMark(contactId, marked);
}

bool CContactQuendraListCtrl::HasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && isAncestorOf(focus);
}

void CContactQuendraListCtrl::CollectListedContactIDs(CIDList& ids, bool includePrivate)
{
    // The ids come in row order. Each contact is loaded for its Private flag, so one that can no
    // longer be loaded is left out even when private ones are wanted.
    for (const CContactListModel::Row& row : m_list->Model().Rows()) {
        const int32_t id = row.info->contactId;
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(id));
        if (contact && (includePrivate || !contact->Private))
            ids.Add(id);
    }
}

void CContactQuendraListCtrl::CollectFoundContactIDs(CIDList& ids) const
{
    for (const auto& [id, info] : m_found)
        ids.Add(id);
}

void CContactQuendraListCtrl::UpdateTransferLink()
{
    // The link needs a connection, the right to transfer and at least one listed row, so it has to
    // be checked again whenever one of these changes.
    m_transfer->setVisible(m_host.IsServerConnected() && m_transferAllowed && GetRowCount() > 0);
}

// ---- the list's calls ------------------------------------------------------------

std::string CContactQuendraListCtrl::FormatFullName(const CONTACT_INFO& info) const
{
    return FormatContactFullName(info, m_nameOrder);
}

void CContactQuendraListCtrl::AppendFullName(const CONTACT_INFO& info, std::string& name) const
{
    AppendContactFullName(info, m_nameOrder, name);
}

void CContactQuendraListCtrl::NotifySelectionChanged(int32_t contactId)
{
    m_host.ShowContact(contactId);
}

void CContactQuendraListCtrl::OnMarkChanged(int32_t contactId, bool marked)
{
    // While this pane puts rows in, a reported mark is just the stored one being shown and must
    // not reach the host as a change by the user.
    if (!m_inserting)
        m_host.OnListMarkChanged(contactId, marked);
}

void CContactQuendraListCtrl::OnSortChanged(int column, bool ascending)
{
    m_host.OnSortChanged(column, ascending);
}

void CContactQuendraListCtrl::OnRowDoubleClick()
{
    m_host.OnRowDoubleClick();
}

std::unique_ptr<QMimeData> CContactQuendraListCtrl::DragData(int32_t contactId)
{
    // Comes first, so the contact is loaded after the pending edit has ended.
    m_host.EndEditAsking();
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact)
        return nullptr;
    // The formats travel under their registered names.
    const std::unique_ptr<COleDataSource> source = contact->CreateDataSource(false);
    auto data = std::make_unique<QMimeData>();
    for (const std::string& format : source->GetFormats()) {
        // QByteArray copies the bytes, so this buffer may go at the end of each round.
        std::vector<uint8_t> bytes;
        source->GetData(format, bytes);
        data->setData(QString::fromStdString(format),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
    return data;
}

void CContactQuendraListCtrl::ApplyPreferences()
{
    CContactStatusTextScope progress(kUpdatingList);
    m_list->ShowIcons(OptionsBoolSettings[idxContactShowIcons] != 0);
    // This renames and sorts the rows, so the current contact is selected again afterwards.
    SetNameOrder(static_cast<int32_t>(OptionsDwordSettings[idxContactShowNameList]));
    SelectContact(m_host.CurrentContactID());
}
