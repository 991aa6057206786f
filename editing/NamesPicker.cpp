/*
 * Lets the user choose names by moving them between an available and an included list, and shows a
 * set of names read-only. ChooseNames sets mode and server, hands in the starting ids, runs the
 * dialog and copies the result out on OK. The mode decides which permission a name needs, whether
 * person limits apply and whether an empty choice is accepted. FillCandidates works out the ids on
 * offer; FillAvailable then shows those not in the included list, which must be filled first. Rows
 * carry ids for looking names up again, while drags carry a token resolved within this process.
 */
#include "editing/NamesPicker.h"

#include <algorithm>
#include <map>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "editing/DialogParts.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

// Item data role that holds a row's name id; the visible text is for display, and lookups go by
// this id.
constexpr int kIdRole = Qt::UserRole + 1;

// The live lists of this process by token.
std::map<uint64_t, CDListBox*>& LiveLists()
{
    static std::map<uint64_t, CDListBox*> lists;
    return lists;
}

// Zero is left out because it is also what a failed number conversion gives, and a token in use is
// drawn again so that one token leads to one list.
uint64_t NewToken()
{
    static std::mt19937_64 random{std::random_device{}()};
    uint64_t token = 0;
    do
        token = random();
    while (token == 0 || LiveLists().count(token) != 0);
    return token;
}

// The contacted server whose names list has arrived, else null (the cache's
// names are offered then).
CRemoteServer* NamesOf(CQuendraApp& app, const std::string& serverName)
{
    CContactedServer* entry = app.FindContactedServer(serverName);
    CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    return server != nullptr && server->HaveNamesBeenFetched() ? server : nullptr;
}

// Decimal text, which DropFrom turns back into the number with toULongLong.
QString TokenText(uint64_t token)
{
    return QString::number(token);
}

}  // namespace

// ---- the drag list box ----

CDListBox::CDListBox(int minimum, QWidget* parent) : QListWidget(parent), m_minimum(minimum), m_token(NewToken())
{
    // Registered for the whole life of the box. The destructor must take the entry out again, or a
    // later drop could find a pointer to a destroyed list.
    LiveLists()[m_token] = this;
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
}

CDListBox::~CDListBox()
{
    LiveLists().erase(m_token);
}

void CDListBox::AddName(const std::string& text, int32_t id)
{
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setData(kIdRole, id);
    addItem(item);
}

// Gives 0 for a row that does not exist.
int32_t CDListBox::GetItemID(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry != nullptr ? entry->data(kIdRole).toInt() : 0;
}

// Offers two forms: the selected names as plain text, one per line, and the private format with
// nothing but this list's token. The private form holds no rows, so DropFrom reads the selection
// from the source list itself.
std::unique_ptr<QMimeData> CDListBox::MakeDragData() const
{
    auto data = std::make_unique<QMimeData>();
    QString text;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            text += item(row)->text() + QStringLiteral("\r\n");
    data->setText(text);
    data->setData(QString::fromLatin1(kNamesDragFormat), TokenText(m_token).toLatin1());
    return data;
}

// Moves the selected rows of the source list into this one and returns true only when that was
// done. The source is found by its token, so a drag from another process, from a list that is gone
// or from this list itself is turned down.
bool CDListBox::DropFrom(const QMimeData& data)
{
    const QString format = QString::fromLatin1(kNamesDragFormat);
    // m_dragging is set while this box is the source of a running drag, so a drop onto itself ends
    // here.
    if (!data.hasFormat(format) || m_dragging)
        return false;
    bool valid = false;
    const uint64_t token = data.data(format).toULongLong(&valid);
    const auto live = LiveLists().find(token);
    if (!valid || live == LiveLists().end() || live->second == this)
        return false;
    CDListBox& source = *live->second;
    const QList<QListWidgetItem*> selected = source.selectedItems();
    // The source must keep its minimum number of rows. With a minimum of 1 and three rows all
    // selected, 3 - 3 = 0 is below 1, so the user gets a message and nothing moves.
    if (source.count() - selected.size() < source.m_minimum) {
        GetPrompt().MessageBox(LoadStringResource(48), LoadStringResource(49), MB_OK, 0);
        return false;
    }
    // Row numbers are gathered before anything changes, since the copying and the removal below
    // both depend on them.
    std::vector<int> rows;
    for (int row = 0; row < source.count(); ++row)
        if (source.item(row)->isSelected())
            rows.push_back(row);
    for (int row : rows)
        AddName(source.item(row)->text().toStdString(), source.GetItemID(row));
    // Removes from the bottom up, as taking a row shifts those below it: for rows 1 and 3, taking
    // 1 first would turn 3 into 2. takeItem hands the item to the caller, hence the delete.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete source.takeItem(*it);
    return true;
}

void CDListBox::startDrag(Qt::DropActions)
{
    // No drag starts from a single-selection list or without a selection.
    if (selectionMode() == QAbstractItemView::SingleSelection || selectedItems().isEmpty())
        return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data, so the unique_ptr gives it up here.
    drag->setMimeData(MakeDragData().release());
    // exec returns only when the drag has ended, so the flag covers the whole time in which a drop
    // can come back to this box.
    m_dragging = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_dragging = false;
}

// Takes the drag without looking at its data; whether the entries can be moved is decided in
// DropFrom when they are dropped.
void CDListBox::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CDListBox::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CDListBox::dropEvent(QDropEvent* event)
{
    // The entries are moved here whatever effect the platform reports.
    if (event->mimeData() != nullptr && DropFrom(*event->mimeData())) {
        // DropFrom has already deleted the rows from the source, so the drop is reported as a
        // copy, which asks for no further removal.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- the names picker ----

CAttendDlg::CAttendDlg(CQuendraApp& app, QWidget* parent) : CDialog(110, parent), m_app(app) {}

// Creates the controls for all modes at once; OnInitDialog then hides or relabels those that the
// current mode does not use.
void CAttendDlg::BuildControls()
{
    setWindowTitle(QString::fromStdString(LoadStringResource(33346)));
    auto* column = new QVBoxLayout(this);
    auto* noServer = new QLabel(
        QStringLiteral("To add names, you should connect to an Quendra Server. Choose \"Identity\" from the \"File\" "
                       "menu and press the \"Connect to Server\" button."),
        this);
    noServer->setWordWrap(true);
    noServer->setStyleSheet(QStringLiteral("color: red"));
    // Stays hidden unless OnInitDialog finds mode 1 with no server entries.
    noServer->hide();
    AddControl(IDC_NP_NO_SERVER, noServer);
    column->addWidget(noServer);
    auto* prompt = new QLabel(QStringLiteral("Select names to include in this event:"), this);
    AddControl(IDC_NP_PROMPT, prompt);
    column->addWidget(prompt);

    auto* grid = new QGridLayout;
    auto* groups = new QComboBox(this);
    AddControl(IDC_NP_GROUPS, groups);
    grid->addWidget(groups, 0, 0);
    auto* includedLabel = new QLabel(QStringLiteral("Included Names:"), this);
    AddControl(IDC_NP_INCLUDED_LABEL, includedLabel);
    grid->addWidget(includedLabel, 0, 2);
    // A minimum of 0 lets a drag empty this list, while the included list below is built with 1
    // and keeps at least one row when names are dragged out.
    auto* available = new CDListBox(0, this);
    AddControl(IDC_NP_AVAILABLE, available);
    grid->addWidget(available, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    for (const auto& [id, text] : {std::pair<int, const char*>{IDC_NP_INCLUDE, "&Include >>"},
                                   {IDC_NP_EXCLUDE, "<< &Exclude"},
                                   {IDC_NP_SELECT_ALL, "Select &All"}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setAutoDefault(false);
        AddControl(id, button);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    auto* included = new CDListBox(1, this);
    AddControl(IDC_NP_INCLUDED, included);
    grid->addWidget(included, 1, 2);
    column->addLayout(grid);

    auto* note = new QLabel(QStringLiteral("This list includes only names you have permission to schedule."), this);
    note->setWordWrap(true);
    AddControl(IDC_NP_RIGHTS_NOTE, note);
    column->addWidget(note);

    auto* limits = new QHBoxLayout;
    auto* limitsBox = new QCheckBox(QStringLiteral("# Persons:"), this);
    AddControl(IDC_NP_LIMITS, limitsBox);
    limits->addWidget(limitsBox);
    for (const auto& [labelId, editId, text] :
         {std::tuple<int, int, const char*>{IDC_NP_MIN_LABEL, IDC_NP_MIN, "Min"}, {IDC_NP_MAX_LABEL, IDC_NP_MAX, "Max"}}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        AddControl(labelId, label);
        limits->addWidget(label);
        auto* edit = new QLineEdit(this);
        edit->setFixedWidth(50);
        AddControl(editId, edit);
        limits->addWidget(edit);
        // Checks the pair as soon as a field is left. UpdateData comes first because personsMin
        // and personsMax hold the old values until then; if the exchange fails, the comparison is
        // skipped. OnOK makes the same comparison again.
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] {
            if (UpdateData(true) && personsMax < personsMin)
                AfxMessageBox(FormatText(LoadStringResource(373), {Persons(2), Persons(2)}), MB_ICONSTOP);
        });
    }
    limits->addStretch(1);
    column->addLayout(limits);
    column->addWidget(new QLabel(QStringLiteral("Click on a name to show info:"), this));
    auto* info = new QLabel(this);
    info->setWordWrap(true);
    info->setMinimumHeight(info->fontMetrics().lineSpacing() * 2);
    AddControl(IDC_NP_INFO, info);
    column->addWidget(info);
    AddOkCancelRow(*this, column);

    QObject::connect(available, &QListWidget::itemDoubleClicked, this, [this] { Include(); });
    QObject::connect(included, &QListWidget::itemDoubleClicked, this, [this] { Exclude(); });
    for (CDListBox* list : {available, included}) {
        QObject::connect(list, &QListWidget::currentRowChanged, this, [this, list] { ShowInfo(list); });
        // Remembers the list whose selection changed last, which is the one that Select All acts
        // on.
        QObject::connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { m_focusList = list; });
    }
    // Picking a group works out the candidates anew and then the visible rows; the included list
    // is left as it is.
    QObject::connect(groups, qOverload<int>(&QComboBox::activated), this, [this, groups](int index) {
        FillCandidates(groups->itemData(index).toInt());
        FillAvailable();
        GetDlgItem(IDC_NP_AVAILABLE)->setFocus();
    });
    setMinimumWidth(460);
}

// Tells whether the user may pick this name in the current mode. Modes 0 and 5 need the right to
// schedule events, modes 1 and 2 the right to view them, and other modes need none. When a right
// is needed and there is no permission slip, the answer is no.
bool CAttendDlg::Allowed(const CScheduleName& name)
{
    bool (CPermissionSlip::*right)() const = nullptr;
    if (mode == 0 || mode == 5)
        right = &CPermissionSlip::CanScheduleEvents;
    else if (mode == 1 || mode == 2)
        right = &CPermissionSlip::CanViewEvents;
    if (right == nullptr)
        return true;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(m_app.GetMyPermissionSlip(name));
    return slip && (slip.get()->*right)();
}

// Sets the starting choice. The mode must be set before this call, because both the order and the
// permission check depend on it.
void CAttendDlg::SetIncludedNames(const CIDList& names)
{
    includedNames.clear();
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : names) {
        if (mode == 3 || mode == 4) {
            // Modes 3 and 4 skip the lookup and the permission check and put each id at the front,
            // which reverses the order: 5, 7, 9 becomes 9, 7, 5.
            includedNames.insert(includedNames.begin(), id);
            continue;
        }
        TAutoPtr<CScheduleName> name;
        name.Reset(service != nullptr ? service->GetName(id) : nullptr);
        // Names that cannot be found or are not allowed are dropped, so the dialog may start with
        // fewer names than it was given.
        if (name && Allowed(*name))
            includedNames.Add(id);
    }
}

// Rebuilds m_candidates for one group, or for all names when group is 0. It changes no control, so
// FillAvailable must follow for the user to see the result.
void CAttendDlg::FillCandidates(int32_t group)
{
    m_candidates.clear();
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return;
    CRemoteServer* server = NamesOf(m_app, namesServer);
    CIDList ids;
    CIDList serverNames;
    if (server != nullptr)
        server->GetNameIDs(serverNames);
    if (group != 0) {
        service->GetGroupMemberIDs(group, ids);
        // Group members come from the schedule service, so those the server does not list are
        // taken out: members 4, 8, 9 with server names 4, 9 leave 4, 9.
        if (server != nullptr)
            std::erase_if(ids, [&](int32_t id) { return !serverNames.Contains(id); });
    } else if (server != nullptr) {
        ids = serverNames;
    } else {
        // Without a fetched names list the offer falls back to the names that the schedule service
        // holds, groups left out.
        service->GetNonGroupNameIDs(ids);
    }
    for (int32_t id : ids) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        if (name && Allowed(*name))
            m_candidates.Add(id);
    }
}

// Shows the candidates that are not in the included list, so no name stands on both sides. It
// reads the included rows from the control, not from includedNames, and so takes account of moves
// made since the dialog opened.
void CAttendDlg::FillAvailable()
{
    auto* available = GetDlgItemAs<CDListBox>(IDC_NP_AVAILABLE);
    auto* included = GetDlgItemAs<CDListBox>(IDC_NP_INCLUDED);
    CIDList shown;
    for (int row = 0; row < included->count(); ++row)
        shown.Add(included->GetItemID(row));
    available->clear();
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : m_candidates) {
        if (shown.Contains(id))
            continue;
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        if (name)
            available->AddName(name->GetUser().GetName(), id);
    }
}

bool CAttendDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!caption.empty())
        setWindowTitle(QString::fromStdString(caption));
    if (m_app.IsEmbeddedMode())
        SetDlgItemText(IDC_NP_NO_SERVER, LoadStringResource(245));
    switch (mode) {
    case 1:
        if (m_app.GetServerEntries().GetCount() == 0)
            GetDlgItem(IDC_NP_NO_SERVER)->show();
        setWindowTitle(QString::fromStdString(LoadStringResource(33418)));
        SetDlgItemText(IDC_NP_PROMPT, LoadStringResource(33352));
        SetDlgItemText(IDC_NP_RIGHTS_NOTE, LoadStringResource(287));
        break;
    case 2:
    case 3:
    case 4:
        SetDlgItemText(IDC_NP_PROMPT, LoadStringResource(33532));
        if (mode == 2) {
            SetDlgItemText(IDC_NP_RIGHTS_NOTE, LoadStringResource(287));
        } else {
            GetDlgItem(IDC_NP_RIGHTS_NOTE)->hide();
            SetDlgItemText(IDC_NP_INCLUDED_LABEL, LoadStringResource(mode == 3 ? 320 : 321));
        }
        break;
    default:
        break;
    }
    // The candidates do not depend on the included list, but FillAvailable does, so the included
    // rows are added between the two calls.
    FillCandidates(0);
    IScheduleServer* service = m_app.GetScheduleServer();
    auto* included = GetDlgItemAs<CDListBox>(IDC_NP_INCLUDED);
    for (int32_t id : includedNames) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        if (name)
            included->AddName(name->GetUser().GetName(), id);
    }
    FillAvailable();

    auto* groups = GetDlgItemAs<QComboBox>(IDC_NP_GROUPS);
    // The first entry carries id 0, which FillCandidates and Exclude take as no particular group.
    groups->addItem(QString::fromStdString(LoadStringResource(33454)), 0);
    CIDList groupIDs;
    if (CRemoteServer* server = NamesOf(m_app, namesServer))
        server->GetGroupIDs(groupIDs);
    else
        service->GetNameIDsOfKind(CScheduleName::kKindGroup, groupIDs);
    for (int32_t id : groupIDs) {
        TAutoPtr<CScheduleName> group;
        group.Reset(service->GetName(id));
        if (group && Allowed(*group))
            groups->addItem(QString::fromStdString(group->GetUser().GetName()), id);
    }
    // The refill hangs on the activated signal, which Qt sends only for a choice by the user, so
    // this call does not fill the lists again.
    groups->setCurrentIndex(0);

    const bool limits = mode == 0;
    for (int id : {IDC_NP_LIMITS, IDC_NP_MIN, IDC_NP_MAX, IDC_NP_MIN_LABEL, IDC_NP_MAX_LABEL})
        GetDlgItem(id)->setVisible(limits);
    if (limits) {
        // For a new event the limits can be edited. For an existing one that takes the owner's
        // permission slip with the right to edit people limits; if the owner or the slip is not
        // found, the limits are read-only.
        limitsEditable = true;
        if (existingEvent) {
            TAutoPtr<CScheduleName> owner;
            owner.Reset(service->GetName(ownerID));
            TAutoPtr<CPermissionSlip> slip;
            if (owner)
                slip.Reset(m_app.GetMyPermissionSlip(*owner));
            limitsEditable = slip && slip->CanEditPeopleLimits();
        }
        EnableLimits();
    }
    m_focusList = GetDlgItemAs<CDListBox>(IDC_NP_AVAILABLE);
    adjustSize();
    return true;
}

// Must run after each change of limitsOn or limitsEditable. The check box depends on
// limitsEditable alone, so a user who switched the limits off can switch them on again.
void CAttendDlg::EnableLimits()
{
    for (int id : {IDC_NP_MIN, IDC_NP_MAX, IDC_NP_MIN_LABEL, IDC_NP_MAX_LABEL})
        GetDlgItem(id)->setEnabled(limitsEditable && limitsOn);
    GetDlgItem(IDC_NP_LIMITS)->setEnabled(limitsEditable);
}

// Runs in both directions: UpdateData(true) reads the controls into the members, and the range
// checks hold the minimum to 0 to 999 and the maximum to 1 to 999. That the maximum is not below
// the minimum is checked elsewhere, since it needs both values.
void CAttendDlg::DoDataExchange(CDataExchange* pDX)
{
    int check = limitsOn ? 1 : 0;
    DDX_Check(pDX, IDC_NP_LIMITS, check);
    limitsOn = check != 0;
    DDX_Text(pDX, IDC_NP_MIN, personsMin);
    DDV_MinMaxInt(pDX, personsMin, 0, 999);
    DDX_Text(pDX, IDC_NP_MAX, personsMax);
    DDV_MinMaxInt(pDX, personsMax, 1, 999);
}

// The word that goes with a count in the messages: 0 and 1 share one form, 2 and above take the
// other.
std::string CAttendDlg::Persons(int count) const
{
    return LoadStringResource(count <= 1 ? 376 : 377);
}

// Moves the selected available rows to the included list, holding persons back when they would
// break the maximum.
void CAttendDlg::Include()
{
    auto* available = GetDlgItemAs<CDListBox>(IDC_NP_AVAILABLE);
    auto* included = GetDlgItemAs<CDListBox>(IDC_NP_INCLUDED);
    // Brings limitsOn and personsMax up to date with the controls before they are compared below.
    UpdateData(true);
    namesChanged = true;
    IScheduleServer* service = m_app.GetScheduleServer();
    auto isPerson = [&](int32_t id) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        // A name that cannot be found does not count as a person and so is not held back by the
        // limit.
        return name && name->IsPerson();
    };
    std::vector<int> rows;
    for (int row = 0; row < available->count(); ++row)
        if (available->item(row)->isSelected())
            rows.push_back(row);
    int includedPersons = 0;
    for (int row = 0; row < included->count(); ++row)
        includedPersons += isPerson(included->GetItemID(row)) ? 1 : 0;
    int selectedPersons = 0;
    for (int row : rows)
        selectedPersons += isPerson(available->GetItemID(row)) ? 1 : 0;
    // Included and selected persons are counted together. With a maximum of 5, four persons
    // included and two selected, 4 + 2 = 6 is over the limit.
    const bool overLimit = mode == 0 && limitsOn && includedPersons + selectedPersons > personsMax;
    std::vector<int> moved;
    // Over the limit, all selected persons stay behind, not just the surplus; other selected names
    // still move. The user can then select fewer and try again.
    for (int row : rows)
        if (!overLimit || !isPerson(available->GetItemID(row)))
            moved.push_back(row);
    // Copies in list order first and deletes from the bottom afterwards, so the row numbers in
    // moved stay valid throughout.
    for (int row : moved)
        included->AddName(available->item(row)->text().toStdString(), available->GetItemID(row));
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        delete available->takeItem(*it);
    if (!overLimit)
        return;
    // Room left before this move, since no person was added: 5 - 4 = 1 in the example above. The
    // wording depends on whether any room is left and on whether the user may change the limits.
    const int n = personsMax - includedPersons;
    const std::string persons = LoadStringResource(377);
    std::string text;
    if (limitsEditable)
        text = n == 0 ? FormatText(LoadStringResource(379), {persons, personsMax, persons, persons})
                      : FormatText(LoadStringResource(383), {persons, personsMax, n, Persons(n), persons});
    else
        text = n == 0 ? FormatText(LoadStringResource(374), {persons, personsMax})
                      : FormatText(LoadStringResource(372), {persons, personsMax, n, Persons(n)});
    AfxMessageBox(text, MB_ICONSTOP);
}

// Takes the selected rows out of the included list. Unlike a drag, this may empty the list; OnOK
// decides whether the mode accepts that.
void CAttendDlg::Exclude()
{
    auto* included = GetDlgItemAs<CDListBox>(IDC_NP_INCLUDED);
    auto* available = GetDlgItemAs<CDListBox>(IDC_NP_AVAILABLE);
    auto* groups = GetDlgItemAs<QComboBox>(IDC_NP_GROUPS);
    const int32_t group = groups->currentData().toInt();
    IScheduleServer* service = m_app.GetScheduleServer();
    namesChanged = true;
    // Walks upwards so that removing a row does not shift the ones still to be visited. Names
    // therefore reach the available list in reverse order.
    for (int row = included->count() - 1; row >= 0; --row) {
        if (!included->item(row)->isSelected())
            continue;
        // Id and text are read before the row is deleted, as both live in the item.
        const int32_t id = included->GetItemID(row);
        const std::string text = included->item(row)->text().toStdString();
        delete included->takeItem(row);
        CIDList ofMember;
        if (group != 0)
            service->GetGroupIDsOfMember(id, ofMember);
        // The name goes back on view only if it belongs to the group now shown; otherwise it would
        // stand among names of a group it is not in.
        if (group == 0 || ofMember.Contains(group))
            available->AddName(text, id);
    }
}

// Shows the information of the list's current name. The standard text stays when there is no
// current row, the name is not found, it is not set to show its information, or that information
// is empty.
void CAttendDlg::ShowInfo(CDListBox* list)
{
    const int row = list->currentRow();
    std::string text = LoadStringResource(382);
    if (row >= 0) {
        TAutoPtr<CScheduleName> name;
        name.Reset(m_app.GetScheduleServer()->GetName(list->GetItemID(row)));
        if (name && name->GetShowInfo() && !name->GetInformation().empty())
            text = name->GetInformation();
    }
    SetDlgItemText(IDC_NP_INFO, text);
}

bool CAttendDlg::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_NP_INCLUDE:
        Include();
        return true;
    case IDC_NP_EXCLUDE:
        Exclude();
        return true;
    case IDC_NP_SELECT_ALL:
        if (m_focusList != nullptr) {
            // A list with a single row has that row selected directly; otherwise selectAll does
            // the work.
            if (m_focusList->count() < 2 && m_focusList->count() > 0)
                m_focusList->item(0)->setSelected(true);
            else
                m_focusList->selectAll();
        }
        return true;
    case IDC_NP_LIMITS:
        // The new state of the box must reach limitsOn before EnableLimits reads it; if the
        // exchange fails, the fields keep their present state.
        if (UpdateData(true))
            EnableLimits();
        return true;
    default:
        return CDialog::OnCommand(id, code);
    }
}

// Closes the dialog only when the fields are valid, the choice may be empty or is not, and in mode
// 0 the person limits are met. Each refusal leaves it open for the user to correct.
void CAttendDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    auto* included = GetDlgItemAs<CDListBox>(IDC_NP_INCLUDED);
    if (included->count() == 0 && mode != 3 && mode != 4) {
        AfxMessageBox(LoadStringResource(33378), MB_ICONSTOP);
        return;
    }
    // Read from the rows, so drags, Include and Exclude are all covered. After a refusal below,
    // the next OK builds the list afresh.
    includedNames.clear();
    for (int row = 0; row < included->count(); ++row)
        includedNames.Add(included->GetItemID(row));
    if (mode == 0 && limitsOn) {
        IScheduleServer* service = m_app.GetScheduleServer();
        int persons = 0;
        // Only persons count towards the limits; other included names do not.
        for (int32_t id : includedNames) {
            TAutoPtr<CScheduleName> name;
            name.Reset(service->GetName(id));
            persons += name && name->IsPerson() ? 1 : 0;
        }
        const std::string plural = LoadStringResource(377);
        std::string text;
        // Contradictory limits are reported first, as no number of persons could meet them.
        if (personsMax < personsMin) {
            text = FormatText(LoadStringResource(373), {plural, plural});
        } else if (persons < personsMin) {
            // The number missing: a minimum of 3 with one person included gives 3 - 1 = 2. Further
            // down, d is the surplus over the maximum instead.
            const int d = personsMin - persons;
            text = FormatText(LoadStringResource(limitsEditable ? 380 : 375), {plural, personsMin, d, Persons(d), plural});
        } else if (persons > personsMax) {
            const int d = persons - personsMax;
            text = FormatText(LoadStringResource(limitsEditable ? 371 : 370), {plural, personsMax, d, Persons(d), plural});
        }
        if (!text.empty()) {
            AfxMessageBox(text, MB_ICONSTOP);
            return;
        }
    }
    EndDialog(IDOK);
}

// ---- the read-only list ----

CShowAttendeesDlg::CShowAttendeesDlg(CQuendraApp& app, QWidget* parent) : CDialog(111, parent), m_app(app) {}

// Builds the read-only view. The limit controls are disabled, and Done carries the id IDOK, so it
// ends the dialog as an OK button would.
void CShowAttendeesDlg::BuildControls()
{
    setWindowTitle(QString::fromStdString(LoadStringResource(33346)));
    auto* column = new QVBoxLayout(this);
    auto* list = new CDListBox(0, this);
    list->setDragEnabled(false);
    AddControl(IDC_NP_SHOWN, list);
    column->addWidget(list);
    auto* limits = new QHBoxLayout;
    auto* box = new QCheckBox(QStringLiteral("# Persons:"), this);
    box->setEnabled(false);
    AddControl(IDC_NP_LIMITS, box);
    limits->addWidget(box);
    for (const auto& [id, text] : {std::pair<int, const char*>{IDC_NP_MIN, "Min"}, {IDC_NP_MAX, "Max"}}) {
        limits->addWidget(new QLabel(QString::fromUtf8(text), this));
        auto* edit = new QLineEdit(this);
        edit->setFixedWidth(50);
        edit->setEnabled(false);
        AddControl(id, edit);
        limits->addWidget(edit);
    }
    limits->addStretch(1);
    column->addLayout(limits);
    auto* done = new QPushButton(QStringLiteral("&Done"), this);
    done->setDefault(true);
    AddControl(IDOK, done);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

// Fills the list from names, skipping ids that are not found; without a schedule service the list
// stays empty. The limits are written straight into the controls.
bool CShowAttendeesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* list = GetDlgItemAs<CDListBox>(IDC_NP_SHOWN);
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : names) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service != nullptr ? service->GetName(id) : nullptr);
        if (name)
            list->AddName(name->GetUser().GetName(), id);
    }
    GetDlgItemAs<QCheckBox>(IDC_NP_LIMITS)->setChecked(limitsOn);
    SetDlgItemText(IDC_NP_MIN, std::to_string(personsMin));
    SetDlgItemText(IDC_NP_MAX, std::to_string(personsMax));
    return true;
}

// Runs the picker and returns true only on OK; on cancel, chosen is left untouched. Without a
// parent the main frame is used.
bool ChooseNames(CQuendraApp& app, QWidget* parent, const std::string& serverName, int mode,
                 const CIDList& included, CIDList& chosen)
{
    CAttendDlg picker(app, parent != nullptr ? parent : app.GetMainFrame());
    // Set before SetIncludedNames, which filters and orders the names by mode; namesServer is
    // needed once DoModal fills the lists.
    picker.mode = mode;
    picker.namesServer = serverName;
    picker.SetIncludedNames(included);
    if (picker.DoModal() != IDOK)
        return false;
    chosen = picker.includedNames;
    return true;
}
