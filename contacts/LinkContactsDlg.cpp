/*
 * Lets the user choose which contacts belong to an event by moving rows between two sorted lists,
 * with optional minimum and maximum counts. RunLinkedContactsDialog loads both contact sets and
 * the limits, runs the dialog and copies the results back after an OK that changed something.
 * m_infos holds the texts behind the rows, m_availableIDs the contacts on offer, and
 * m_shownAvailableIDs those passing the category filter and not linked. Once the dialog is open,
 * the rows of the linked list are the record of what is linked, and OnOK reads the ids from them.
 */
#include "contacts/LinkContactsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/EventEditors.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "comm/ContactedServer.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "comm/CommThread.h"
#include "comm/RemoteServer.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactsController.h"
#include "contacts/QuickAddDlg.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

namespace {

// A limit box's text (up to three digits) into value; false, value kept,
// while it holds no number.
bool ReadLimitBox(const std::string& text, int32_t& value)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The empty test is needed because all_of accepts an empty range and stoi throws on an empty
    // string. Three digits at most also keep stoi far from overflow: "007" gives 7, "1000" is
    // refused.
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), digit))
        return false;
    value = std::stoi(text);
    return true;
}

// Both values sit on column 0 of a row, so a row can be traced back to its contact however the
// list is sorted.
constexpr int kLinkIdRole = Qt::UserRole;
constexpr int kLinkCategoryRole = Qt::UserRole + 1;

// Rows compare their texts without regard to letter case.
class CLinkRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is not in a tree yet has no sort column, so it compares by the first one.
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// Builds either of the two lists. Extended selection is what lets Link and Unlink move several
// rows at once. Sorting starts on the first column, and since it stays enabled, code that adds
// many rows switches it off for the duration.
QTreeWidget* MakeLinkList(CDialog* dialog, int id)
{
    auto* list = new QTreeWidget(dialog);
    list->setColumnCount(2);
    list->setHeaderLabels({QString::fromStdString(LoadStringResource(33071)),
                           QString::fromStdString(LoadStringResource(33072))});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->resizeSection(0, 150);
    list->header()->resizeSection(1, 150);
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    dialog->AddControl(id, list);
    return list;
}

// Reads back the id that AddRow stored; a row made any other way would give 0.
int32_t RowContact(const QTreeWidgetItem* item)
{
    return item->data(0, kLinkIdRole).toInt();
}

// Picks the noun to go with a number in the limit messages: 1 takes string 378, 2 and above take
// string 210.
std::string ContactsWord(int count)
{
    return LoadStringResource(count < 2 ? 378 : 210);
}

}  // namespace

CLinkedContactsDlg::CLinkedContactsDlg(IScheduleServer& service, CContactsController* controller, QWidget* parent)
    : CDialog(330, parent), m_service(service), m_controller(controller)
{
    setWindowTitle(QStringLiteral("Link/Unlink Contacts"));
}

// Creates the controls, registers each under its id for later lookup, connects the signals and
// lays everything out. The push buttons and the check box have no connection here; their clicks
// are handled by id in OnCommand.
void CLinkedContactsDlg::BuildControls()
{
    auto* category = new QComboBox(this);
    AddControl(IDC_LC_CATEGORY, category);
    m_available = MakeLinkList(this, IDC_LC_AVAILABLE);
    m_linked = MakeLinkList(this, IDC_LC_LINKED);
    auto* link = new QPushButton(QStringLiteral("&Link >>"), this);
    auto* unlink = new QPushButton(QStringLiteral("<< &Unlink"), this);
    AddControl(IDC_LC_LINK, link);
    AddControl(IDC_LC_UNLINK, unlink);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* addNew = new QPushButton(QStringLiteral("&Add New"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
    AddControl(IDC_LC_ADDNEW, addNew);
    auto* address = new QLabel(this);
    address->setTextFormat(Qt::PlainText);
    address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* phones = new QLabel(this);
    phones->setTextFormat(Qt::PlainText);
    phones->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AddControl(IDC_LC_ADDRESS, address);
    AddControl(IDC_LC_PHONES, phones);
    auto* prompt = new QLabel(QStringLiteral("Select contacts to link to this event:"), this);
    AddControl(IDC_LC_PROMPT, prompt);
    auto* warning = new QLabel(this);
    warning->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    AddControl(IDC_LC_WARNING, warning);
    auto* limits = new QCheckBox(QStringLiteral("# Contacts:"), this);
    AddControl(IDC_LC_LIMITS, limits);
    // Lets through nothing or up to three digits, the same length ReadLimitBox accepts. An empty
    // box has to be allowed, or the user could not clear it before typing a new number.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    auto* minLabel = new QLabel(QStringLiteral("Min"), this);
    auto* minEdit = new QLineEdit(this);
    auto* maxLabel = new QLabel(QStringLiteral("Max"), this);
    auto* maxEdit = new QLineEdit(this);
    for (QLineEdit* edit : {minEdit, maxEdit}) {
        edit->setValidator(digits);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 12);
    }
    AddControl(IDC_LC_MIN_LABEL, minLabel);
    AddControl(IDC_LC_MIN, minEdit);
    AddControl(IDC_LC_MAX_LABEL, maxLabel);
    AddControl(IDC_LC_MAX, maxEdit);

    // The activated signal fires for a choice by the user and not for setCurrentIndex, so setting
    // up the combo in OnInitDialog does not refill the list.
    connect(category, &QComboBox::activated, this, [this] { OnCategoryChanged(); });
    for (QTreeWidget* list : {m_available, m_linked}) {
        connect(list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowContactInfo(item); });
        // Covers moves by keyboard, which bring no click. m_filling mutes it while a list is being
        // rebuilt, and the selection test skips a row that is current without being selected, as
        // after Ctrl with an arrow key.
        connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (!m_filling && item != nullptr && item->isSelected())
                ShowContactInfo(item);
        });
    }
    // Disabling the Link and Unlink buttons does not stop double clicks on the lists, so read-only
    // mode has to be tested here as well. The flag is read at the time of the click because the
    // caller sets it after construction.
    connect(m_available, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!readOnly)
            Link();
    });
    connect(m_linked, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!readOnly)
            Unlink();
    });
    // The textEdited signal reports typing but not setText, so filling the boxes from the members
    // does not mark the dialog as changed.
    connect(minEdit, &QLineEdit::textEdited, this, [this] { OnLimitsEdited(); });
    connect(maxEdit, &QLineEdit::textEdited, this, [this] { OnLimitsEdited(); });

    auto* categoryRow = new QHBoxLayout;
    auto* categoryLabel = new QLabel(QStringLiteral("Cate&gory:"), this);
    categoryLabel->setBuddy(category);
    categoryRow->addWidget(categoryLabel);
    categoryRow->addWidget(category, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(prompt);
    left->addLayout(categoryRow);
    left->addWidget(m_available, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(link);
    middle->addWidget(unlink);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    auto* linkedLabel = new QLabel(QStringLiteral("Contacts linked to &event:"), this);
    linkedLabel->setBuddy(m_linked);
    right->addWidget(linkedLabel);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limits);
    limitRow->addWidget(minLabel);
    limitRow->addWidget(minEdit);
    limitRow->addWidget(maxLabel);
    limitRow->addWidget(maxEdit);
    limitRow->addStretch();
    right->addLayout(limitRow);
    right->addWidget(m_linked, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);

    auto* info = new QGroupBox(QStringLiteral("Contact Info"), this);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->addWidget(address, 1);
    infoRow->addWidget(phones, 1);
    info->setMinimumHeight(fontMetrics().height() * 7);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addNew);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(info);
    layout->addWidget(warning);
    layout->addLayout(buttons);
    resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 30);
}

// Moves values between members and controls, and checks each limit against its own range: 1 to 999
// for the maximum, 0 to 999 for the minimum. Each check directly follows the transfer of its
// value, as the exchange scheme requires. Whether the minimum exceeds the maximum is not tested
// here but in OnOK.
void CLinkedContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBIndex(pDX, IDC_LC_CATEGORY, m_categoryIndex);
    DDX_Text(pDX, IDC_LC_ADDRESS, m_addressText);
    DDX_Text(pDX, IDC_LC_PHONES, m_phoneText);
    DDX_Check(pDX, IDC_LC_LIMITS, limitsOn);
    DDX_Text(pDX, IDC_LC_MAX, maximum);
    DDV_MinMaxInt(pDX, maximum, 1, 999);
    DDX_Text(pDX, IDC_LC_MIN, minimum);
    DDV_MinMaxInt(pDX, minimum, 0, 999);
}

// Replaces the contacts on offer. The ids pass through a set, which drops duplicates, and are then
// queried in batches. Contacts for which the service delivers no row are left out of both id sets.
// An empty list runs no query.
void CLinkedContactsDlg::SetAvailableContacts(const CIDList& ids)
{
    m_availableIDs.clear();
    m_shownAvailableIDs.clear();
    const IDSet all(ids.begin(), ids.end());
    IDSet batch;
    for (auto it = all.begin(); it != all.end();) {
        batch.insert(*it);
        ++it;
        // Keeps collecting until the batch is full or the ids run out. With 10003 ids the batches
        // hold 5001, 5001 and 1, so three queries run; with 10002 the second batch ends exactly at
        // the last id and no empty query follows.
        if (batch.size() < kBatchSize && it != all.end())
            continue;
        ++listQueries;
        m_service.GetContactListInfos(batch, [this](const CONTACTSLISTINFO& row) {
            CONTACT_INFO shown;
            FillInfoFromListRow(m_service, row, shown);
            LINKED_CONTACT_INFO& info = m_infos[row.ContactID];
            // The values follow the field order of LINKED_CONTACT_INFO, so reordering that struct
            // would mix them up here and in MakeInfo.
            info = {row.ContactID, row.OwnerID,
                    FormatContactFullName(shown, static_cast<int32_t>(OptionsDwordSettings[idxContactShowNameList])),
                    std::string(ContactColumnText(shown, kCompanyColumn)), row.CategoryID};
            m_availableIDs.insert(row.ContactID);
            m_shownAvailableIDs.insert(row.ContactID);
        });
        batch.clear();
    }
}

// Builds from a full contact the same record that SetAvailableContacts builds from a list row.
// Both use the same name format setting and company column, so a contact reads and sorts alike
// whichever way it was loaded.
LINKED_CONTACT_INFO CLinkedContactsDlg::MakeInfo(const CContact& contact) const
{
    CONTACT_INFO shown;
    FillInfoFromContact(m_service, contact, shown);
    return {contact.GetID(), shown.ownerId,
            FormatContactFullName(shown, static_cast<int32_t>(OptionsDwordSettings[idxContactShowNameList])),
            std::string(ContactColumnText(shown, kCompanyColumn)), contact.CategoryID};
}

// Sets the contacts the linked list starts with. Each one is fetched singly because it need not be
// among those on offer, and its record replaces one already in m_infos.
void CLinkedContactsDlg::SetLinkedContacts(const CIDList& ids)
{
    m_linkedIDs.clear();
    for (int32_t id : ids) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(id));
        if (!contact)
            continue;  // gone from the cache
        m_infos[id] = MakeInfo(*contact);
        m_linkedIDs.insert(id);
    }
}

// Adds a contact to either list from its record in m_infos; an id without a record gets no row, so
// the record has to be stored first. The category travels with the row because Unlink needs it to
// decide whether the contact passes the filter. The list owns the row from then on.
void CLinkedContactsDlg::AddRow(QTreeWidget* list, int32_t contactId)
{
    const auto found = m_infos.find(contactId);
    if (found == m_infos.end())
        return;
    const LINKED_CONTACT_INFO& info = found->second;
    auto* row = new CLinkRow({QString::fromStdString(info.fullName), QString::fromStdString(info.company)});
    row->setData(0, kLinkIdRole, info.contactId);
    row->setData(0, kLinkCategoryRole, info.categoryId);
    list->addTopLevelItem(row);
}

// Fills the linked list from m_linkedIDs, which serves just as the starting set: Link and Unlink
// move rows and leave it as it was. Calling this again later would therefore bring back the
// initial links.
void CLinkedContactsDlg::FillLinkedList()
{
    m_filling = true;
    m_linked->clear();
    // With sorting off the rows are simply appended, and switching it back on sorts them once by
    // the column the header shows.
    m_linked->setSortingEnabled(false);
    for (int32_t id : m_linkedIDs)
        AddRow(m_linked, id);
    m_linked->setSortingEnabled(true);
    m_filling = false;
}

// Rebuilds the available list from m_shownAvailableIDs after taking out whatever has a row in the
// linked list. With 1, 2 and 3 shown and 2 linked, rows 1 and 3 remain. m_availableIDs keeps 2, so
// the contact can return once it is unlinked.
void CLinkedContactsDlg::FillAvailableList()
{
    m_filling = true;
    for (int i = 0; i < m_linked->topLevelItemCount(); ++i)
        m_shownAvailableIDs.erase(RowContact(m_linked->topLevelItem(i)));
    m_available->clear();
    m_available->setSortingEnabled(false);
    for (int32_t id : m_shownAvailableIDs)
        AddRow(m_available, id);
    m_available->setSortingEnabled(true);
    m_filling = false;
}

bool CLinkedContactsDlg::OnInitDialog()
{
    // The list pointers are null until BuildControls has run, and the fills below use them.
    EnsureControls();
    const bool result = CDialog::OnInitDialog();
    if (!caption.empty())
        setWindowTitle(QString::fromStdString(caption));
    // The linked list has to be filled before the available one, because FillAvailableList reads
    // its rows to leave those contacts out.
    FillLinkedList();
    if (m_linked->topLevelItemCount() > 0) {
        // The row is selected before it becomes current, since the currentItemChanged handler
        // ignores an unselected row. This shows the first linked contact's details on opening;
        // without linked contacts the first available one takes its place below.
        m_linked->topLevelItem(0)->setSelected(true);
        m_linked->setCurrentItem(m_linked->topLevelItem(0));
    }
    FillAvailableList();
    if (m_linked->topLevelItemCount() == 0 && m_available->topLevelItemCount() > 0) {
        m_available->topLevelItem(0)->setSelected(true);
        m_available->setCurrentItem(m_available->topLevelItem(0));
    }
    auto* category = GetDlgItemAs<QComboBox>(IDC_LC_CATEGORY);
    category->clear();
    // In read-only mode the combo stays empty and m_categoryIndex stays 0, which CategoryShows
    // takes as no filter, so contacts of every category are listed.
    if (readOnly) {
        for (int id : {IDC_LC_LINK, IDC_LC_UNLINK, IDC_LC_CATEGORY, IDC_LC_ADDNEW, IDC_LC_LIMITS, IDC_LC_MIN,
                       IDC_LC_MAX, IDC_LC_MIN_LABEL, IDC_LC_MAX_LABEL})
            GetDlgItem(id)->setEnabled(false);
        SetDlgItemText(IDC_LC_PROMPT, LoadStringResource(33452));
    } else {
        CQuendraApp* app = CQuendraApp::Get();
        int32_t serverId = 0;
        std::vector<std::pair<QString, int32_t>> entries;
        if (app != nullptr) {
            // Categories of no server when the current one is not in the cache, as the contact editor offers.
            IDVector ids;
            if (m_service.GetServerIDByName(app->GetServerName(), serverId))
                m_service.GetCategoryIDsOfServer(serverId, ids);
            else
                m_service.GetCategoryIDsWithoutServer(ids);
            for (uint32_t id : ids) {
                TAutoPtr<CCategory> entry;
                entry.Reset(m_service.GetCategory(static_cast<int32_t>(id)));
                if (entry && !entry->IsDeleted())
                    entries.emplace_back(QString::fromStdString(entry->GetCategoryName()), static_cast<int32_t>(id));
            }
        }
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
        });
        // Added after the sort so that it stays at index 0, the position that CategoryShows and
        // SelectedCategory take to mean no filter.
        category->addItem(QString::fromStdString(LoadStringResource(33454)), 0);
        for (const auto& [name, id] : entries)
            category->addItem(name, id);
        category->setCurrentIndex(0);
        m_categoryIndex = 0;
        // The limit boxes follow the check box first; the permission test further down may then
        // disable them along with the check box.
        EnableLimitControls(limitsOn != 0);

        TAutoPtr<CScheduleName> me;
        if (app != nullptr)
            me.Reset(app->GetActingName());
        TAutoPtr<CPermissionSlip> mine;
        if (app != nullptr && me)
            mine.Reset(app->GetPermissionSlip(*me, *me));
        // As the contacts window's New: without a slip of one's own nothing forbids it.
        if (m_controller == nullptr || !me || (mine && !mine->CanAddContacts()))
            GetDlgItem(IDC_LC_ADDNEW)->setEnabled(false);

        // For an owner the service knows, a missing slip counts as a refusal here, unlike for Add
        // New above. m_limitsEditable also decides later which wording the limit messages use.
        if (limitsEditableRequest) {
            m_limitsEditable = true;
            TAutoPtr<CScheduleName> owner;
            owner.Reset(m_service.GetName(eventOwnerID));
            if (owner && app != nullptr) {
                TAutoPtr<CPermissionSlip> slip;
                slip.Reset(app->GetMyPermissionSlip(*owner));
                if (!slip || !slip->CanEditContactLimits()) {
                    for (int id : {IDC_LC_LIMITS, IDC_LC_MIN, IDC_LC_MAX, IDC_LC_MIN_LABEL, IDC_LC_MAX_LABEL})
                        GetDlgItem(id)->setEnabled(false);
                    m_limitsEditable = false;
                }
            }
        }
        if (!IsContactDownloadComplete())
            SetDlgItemText(IDC_LC_WARNING, LoadStringResource(112));
    }
    m_available->setFocus();
    return result;
}

// Handles the clicks on this dialog's own buttons and the limits check box, and passes every other
// command, OK and Cancel among them, to the base class.
bool CLinkedContactsDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_LC_LINK:
            Link();
            return true;
        case IDC_LC_UNLINK:
            Unlink();
            return true;
        case IDC_LC_ADDNEW:
            AddNew();
            return true;
        case IDC_LC_LIMITS:
            OnLimitsClicked();
            return true;
        default:
            break;
        }
    }
    return CDialog::OnCommand(id, code);
}

void CLinkedContactsDlg::EnableLimitControls(bool enable)
{
    for (int id : {IDC_LC_MIN, IDC_LC_MAX, IDC_LC_MIN_LABEL, IDC_LC_MAX_LABEL})
        GetDlgItem(id)->setEnabled(enable);
}

// Gives the category id of the chosen entry, or 0 when no filter is set. The index test also
// covers -1, which an empty combo reports.
int32_t CLinkedContactsDlg::SelectedCategory() const
{
    const auto* category = GetDlgItemAs<QComboBox>(IDC_LC_CATEGORY);
    return m_categoryIndex > 0 ? category->itemData(m_categoryIndex).toInt() : 0;
}

// Tells whether a contact of this category belongs in the available list at present. Without a
// filter everything passes, including contacts whose category is 0. Unlink and AddNew ask the same
// question, so their rows agree with what OnCategoryChanged would show.
bool CLinkedContactsDlg::CategoryShows(int32_t categoryId) const
{
    return m_categoryIndex <= 0 || categoryId == SelectedCategory();
}

void CLinkedContactsDlg::OnCategoryChanged()
{
    // Reads the combo directly instead of calling UpdateData, which would also validate the limit
    // boxes and could complain about a half-typed number.
    m_categoryIndex = GetDlgItemAs<QComboBox>(IDC_LC_CATEGORY)->currentIndex();
    // Starts again from all contacts on offer, not from those shown, as the previous filter may
    // have hidden some that pass now. FillAvailableList then takes out the linked ones.
    m_shownAvailableIDs.clear();
    for (int32_t id : m_availableIDs) {
        if (CategoryShows(m_infos[id].categoryId))
            m_shownAvailableIDs.insert(id);
    }
    FillAvailableList();
}

void CLinkedContactsDlg::Stop(const std::string& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

// Moves the selected available rows to the linked list. The maximum is tested for the whole
// selection before any row moves, so either all are linked or none. With a maximum of 5, 3 linked
// and 4 selected, 7 exceeds 5: the message reports room for 2 and nothing moves. The minimum plays
// no part until OK.
void CLinkedContactsDlg::Link()
{
    const QList<QTreeWidgetItem*> selected = m_available->selectedItems();
    const int n = static_cast<int>(selected.size());
    if (n < 1)
        return;
    const int linked = m_linked->topLevelItemCount();
    if (limitsOn != 0 && n + linked > maximum) {
        const std::string contacts = LoadStringResource(210);
        const int room = maximum - linked;
        if (m_limitsEditable) {
            // A full list gets its own message, as the room left would be 0.
            Stop(linked == maximum ? FormatText(LoadStringResource(379), {contacts, maximum, contacts, contacts})
                                   : FormatText(LoadStringResource(383),
                                                {contacts, maximum, room, ContactsWord(room), contacts}));
        } else {
            Stop(linked == maximum
                     ? FormatText(LoadStringResource(374), {contacts, maximum})
                     : FormatText(LoadStringResource(372), {contacts, maximum, room, ContactsWord(room)}));
        }
        return;
    }
    changed = true;
    m_linked->setSortingEnabled(false);
    // The selection is a copy of the row pointers, so rows can be deleted while walking it. The id
    // has to be read before the delete, which also takes the row out of its list.
    for (QTreeWidgetItem* row : selected) {
        const int32_t id = RowContact(row);
        AddRow(m_linked, id);
        m_shownAvailableIDs.erase(id);
        delete row;
    }
    m_linked->setSortingEnabled(true);
}

// Moves the selected linked rows back. Dropping below the minimum is allowed here and caught by
// OnOK, so the user can unlink first and link replacements afterwards.
void CLinkedContactsDlg::Unlink()
{
    const QList<QTreeWidgetItem*> selected = m_linked->selectedItems();
    if (selected.empty())
        return;
    changed = true;
    m_available->setSortingEnabled(false);
    for (QTreeWidgetItem* row : selected) {
        const int32_t id = RowContact(row);
        // A contact outside the chosen category gets no row now; being in m_availableIDs, it
        // appears when the filter changes to one that it passes.
        if (CategoryShows(row->data(0, kLinkCategoryRole).toInt())) {
            AddRow(m_available, id);
            m_shownAvailableIDs.insert(id);
        }
        // An unlinked contact is available from now on, whatever the caller offered.
        m_availableIDs.insert(id);
        delete row;
    }
    m_available->setSortingEnabled(true);
}

// Creates a contact through Quick Add, hands it to the controller and links it if the maximum
// leaves room. The acting user becomes its owner, creator and modifier.
void CLinkedContactsDlg::AddNew()
{
    // Brings the typed limits into the members and checks them first, so a bad range stops the
    // action before a contact is created.
    if (!UpdateData(true) || m_controller == nullptr)
        return;
    CQuickAddContactDlg quickAdd(this);
    if (quickAdd.DoModal() != IDOK)
        return;
    CQuendraApp* app = CQuendraApp::Get();
    TAutoPtr<CScheduleName> me;
    if (app != nullptr)
        me.Reset(app->GetActingName());
    // Also guards the uses of app below: the name can be set only when app is not null.
    if (!me)
        return;
    TAutoPtr<CContact> contact;
    contact.Reset(new CContact());
    quickAdd.CopyToContact(*contact);
    contact->SetOwner(me.get());
    contact->SetCreator(me.get());
    contact->SetModifier(me.get());
    CContactedServer* server = app->FindContactedServer(app->GetIdentity().serverName);
    const int32_t defaultId =
        server != nullptr && server->GetRemoteServer() != nullptr ? server->GetRemoteServer()->GetDefaultCategoryID() : 0;
    if (defaultId != 0) {
        TAutoPtr<CCategory> category;
        category.Reset(m_service.GetCategory(defaultId));
        // The server's default category is used just when it still exists and is not deleted;
        // otherwise the contact keeps the category it came with.
        if (category && !category->IsDeleted())
            contact->CategoryID = defaultId;
    }
    m_controller->AddContact(std::string(me->GetUser().GetServer()), *contact);
    // Read after AddContact, so that the record and both id sets use the contact as that call
    // leaves it.
    const int32_t id = contact->GetID();
    m_infos[id] = MakeInfo(*contact);
    m_availableIDs.insert(id);
    // The contact has been handed over by now, so a full list cannot undo it. With a maximum of 5
    // and 5 linked it goes to the available side instead, and changed stays as it was because no
    // link was made.
    if (limitsOn != 0 && m_linked->topLevelItemCount() >= maximum) {
        if (CategoryShows(contact->CategoryID)) {
            AddRow(m_available, id);
            m_shownAvailableIDs.insert(id);
        }
        Stop(FormatText(LoadStringResource(381), {maximum}));
        return;
    }
    AddRow(m_linked, id);
    changed = true;
}

// Shows address and phones of the clicked or current row. These are not in m_infos, so the contact
// is fetched from the service; if it is gone, the earlier text stays.
void CLinkedContactsDlg::ShowContactInfo(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(RowContact(item)));
    if (!contact)
        return;
    CQuendraApp* app = CQuendraApp::Get();
    TAutoPtr<CPermissionSlip> slip;
    if (app != nullptr && contact->GetOwner() != nullptr)
        slip.Reset(app->GetMyPermissionSlip(*contact->GetOwner()));
    // Without a slip, which includes a contact that has no owner, the details are withheld. A
    // private contact needs the second right in addition to the first. String 195 then replaces
    // the address, and the phones are cleared.
    if (!slip || !slip->CanViewOwnerContacts() || (contact->Private && !slip->CanViewPrivateContacts())) {
        m_addressText = LoadStringResource(195);
        m_phoneText.clear();
    } else {
        m_addressText = contact->GetSummaryText(OptionsBoolSettings[idxContactShowSalutation] != 0, true, false);
        m_phoneText = LoadStringResource(197) + contact->BusinessPh + "\r\n" + LoadStringResource(198) +
                      contact->HomePh + "\r\n" + LoadStringResource(199) + contact->MobilePh + "\r\n" +
                      LoadStringResource(200) + contact->Email;
    }
    // Just the two labels are written. UpdateData(false) would also put the members back into the
    // limit boxes and overwrite a number being typed.
    SetDlgItemText(IDC_LC_ADDRESS, m_addressText);
    SetDlgItemText(IDC_LC_PHONES, m_phoneText);
}

// Switches the limits on or off. The two numbers are kept while they are off, so switching them on
// again brings back the same range.
void CLinkedContactsDlg::OnLimitsClicked()
{
    limitsOn = GetDlgItemAs<QCheckBox>(IDC_LC_LIMITS)->isChecked() ? 1 : 0;
    EnableLimitControls(limitsOn != 0);
    changed = true;
}

void CLinkedContactsDlg::OnLimitsEdited()
{
    changed = true;
    // The typed values count from now on (Link, Add New); while typing an
    // empty box is no error yet and keeps the last value, and OK checks the
    // ranges.
    const bool minTyped = ReadLimitBox(GetDlgItemText(IDC_LC_MIN), minimum);
    // Both boxes are read before either result is tested, so an empty Min does not keep a new Max
    // from counting. Clearing a Max of 20 leaves 20 in force for Link until a digit is typed.
    const bool maxTyped = ReadLimitBox(GetDlgItemText(IDC_LC_MAX), maximum);
    if (!minTyped || !maxTyped)
        return;
    if (maximum < minimum) {
        const std::string contacts = LoadStringResource(210);
        Stop(FormatText(LoadStringResource(373), {contacts, contacts}));
    }
}

// Validates, collects the linked ids and closes; each failed check returns early and leaves the
// dialog open.
void CLinkedContactsDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    const int linked = m_linked->topLevelItemCount();
    if (limitsOn != 0) {
        const std::string contacts = LoadStringResource(210);
        // Comes first, since no count could satisfy a minimum above the maximum and the messages
        // below would mislead.
        if (maximum < minimum) {
            Stop(FormatText(LoadStringResource(373), {contacts, contacts}));
            return;
        }
        if (linked > maximum) {
            // Both bounds are inclusive. With a maximum of 5 and 7 linked the excess is 2; with a
            // minimum of 3 and 1 linked, 2 are missing.
            const int excess = linked - maximum;
            Stop(m_limitsEditable ? FormatText(LoadStringResource(371),
                                               {contacts, maximum, excess, ContactsWord(excess), contacts})
                                  : FormatText(LoadStringResource(370),
                                               {contacts, maximum, excess, ContactsWord(excess)}));
            return;
        }
        if (linked < minimum) {
            const int missing = minimum - linked;
            Stop(m_limitsEditable ? FormatText(LoadStringResource(380),
                                               {contacts, minimum, missing, ContactsWord(missing), contacts})
                                  : FormatText(LoadStringResource(375),
                                               {contacts, minimum, missing, ContactsWord(missing)}));
            return;
        }
    }
    linkedIDs.clear();
    // Takes the ids in row order, so the result follows the sorting the user sees.
    for (int i = 0; i < linked; ++i)
        linkedIDs.Add(RowContact(m_linked->topLevelItem(i)));
    EndDialog(IDOK);
}

// Runs the dialog for a caller and reports whether OK was pressed and whether anything changed.
// Without a schedule server, or after Cancel, it returns a default PartEdit and leaves linked and
// limits as they were. A null limits means the event has none, so the count checks start switched
// off.
PartEdit RunLinkedContactsDialog(CIDList& linked, ContactLimits* limits, bool readOnly)
{
    CQuendraApp* app = CQuendraApp::Get();
    IScheduleServer* service = app != nullptr ? app->GetScheduleServer() : nullptr;
    if (service == nullptr)
        return {};
    auto* controller = dynamic_cast<CContactsController*>(app->GetContactsModule());
    CLinkedContactsDlg dialog(*service, controller, app->GetMainFrame());
    CIDList available;
    // Without a controller no contacts are on offer beyond those already linked, and OnInitDialog
    // disables Add New.
    if (controller != nullptr)
        controller->GetShownContactIDs(available, false, false);
    dialog.SetAvailableContacts(available);
    dialog.SetLinkedContacts(linked);
    dialog.readOnly = readOnly;
    if (limits != nullptr) {
        dialog.limitsOn = limits->on ? 1 : 0;
        dialog.minimum = limits->min;
        dialog.maximum = limits->max;
        dialog.limitsEditableRequest = limits->editable;
        dialog.eventOwnerID = limits->ownerID;
    }
    if (dialog.DoModal() != IDOK)
        return {};
    // After an OK without changes the caller's list stays exactly as it was, including its order
    // and any ids SetLinkedContacts had to skip; the dialog's own list is sorted and lacks those.
    if (dialog.changed) {
        linked = dialog.linkedIDs;
        if (limits != nullptr) {
            limits->on = dialog.limitsOn != 0;
            limits->min = dialog.minimum;
            limits->max = dialog.maximum;
        }
    }
    return {true, dialog.changed};
}
