/*
 * Runs the find dialog for events and contacts and turns its fields into a FindQuery.
 * CFindEventsDialogRunner::Run presets a CFindDlg, shows it and calls MakeQuery after OK. Inside
 * the dialog, OnInitDialog loads the saved settings and fills the lists, DoDataExchange moves
 * values between members and controls, and OnOK checks them, resolves list positions to IDs and
 * saves the settings. The kind of search, 0 for events, 1 for contacts and 2 for events with
 * contacts, decides which groups show, which checks run, what is saved and what the query holds.
 */
#include "editing/FindEventsDlg.h"

#include <algorithm>
#include <cctype>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "app/OwnerDrawControls.h"
#include "app/ContactsModule.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/DialogParts.h"
#include "editing/NamesPicker.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "platform/Locale.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/Images.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

// The history is kept under the names Search0 to Search19.
constexpr int kFindHistorySize = 20;
// Applied twice: as the edit field's maximum length and again in the data exchange.
constexpr int kFindTextLimit = 80;
// Field codes run from 0 to 36 and double as positions in the field list. Their names are the
// strings 33201 + code, so 33201 to 33237.
constexpr int kFindFieldCount = 37;
// Codes from here on are custom fields: code 27 is custom field 1 and code 36 is custom field 10.
constexpr int kFindFirstCustomCode = 27;
// The text of the template's tip, kept while kind 2 shows from the start.
constexpr char kFindGeneralTip[] =
    "Tip: To find ALL events or contacts within chosen dates or filters, choose contains and leave the Search "
    "fields empty.";
constexpr char kFindContactsUnavailable[] =
    "Searching contacts needs the contacts window, which is not available in this version.";
// The position in this list is the compare code that goes into the query, so the order matters.
// Position 0, Any, leaves the date picker beside it disabled.
const char* const kFindDateOperators[] = {"Any", "=", ">", "<", ">=", "<="};

std::string FindTrimmed(const std::string& text)
{
    return TrimBlanks(text);
}

// True for empty text as well, so a caller that needs at least one digit has to check for that.
// The unsigned char parameter keeps isdigit defined for bytes above 127.
bool FindAllDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A positive number of at most maxDigits digits.
bool FindParsePart(const std::string& part, size_t maxDigits, int32_t& value)
{
    const std::string digits = FindTrimmed(part);
    // These tests come before std::stoi, which throws on text without digits and on numbers too
    // large for int. With at most four digits neither can happen.
    if (digits.empty() || digits.size() > maxDigits || !FindAllDigits(digits))
        return false;
    value = std::stoi(digits);
    return value > 0;
}

void FindFormatError(uint32_t id)
{
    CaptionedMessageBox(LoadStringResource(id), LoadStringResource(33384), MB_OK | MB_ICONERROR);
}

}  // namespace

// Reads month/day/year: "3/15/2024" gives month 3, day 15 and year 2024. Blank pieces between
// slashes are dropped, and exactly three must remain. The date is written only on success, so a
// failed call leaves the caller's value alone.
bool ParseFindDateText(const std::string& text, FindDateText& date)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t slash = text.find('/', from);
        // Without a further slash the piece runs to the end of the text. It is added before the
        // loop ends, so the year is not lost.
        std::string part = text.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!FindTrimmed(part).empty())
            parts.push_back(part);
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    FindDateText parsed;
    if (parts.size() != 3 || !FindParsePart(parts[0], 2, parsed.month) || !FindParsePart(parts[1], 2, parsed.day) ||
        !FindParsePart(parts[2], 4, parsed.year))
        return false;
    // Zero has already failed in FindParsePart, so only the upper ends of month and day are tested
    // here. The year needs four digits without a leading zero: 99 and 0999 are both refused.
    if (parsed.month > 12 || parsed.day > 31 || parsed.year < 1000)
        return false;
    date = parsed;
    return true;
}

// Accepts digits only, so a sign, a blank or a decimal point fails. Empty text passes and gives 0.
// For "12" the loop goes from 0 to 1 and then to 1 * 10 + 2 = 12. Adding up in a double keeps long
// inputs from overflowing an integer.
bool ParseFindNumberText(const std::string& text, double& value)
{
    if (!FindAllDigits(text))
        return false;
    double parsed = 0;
    for (char c : text)
        parsed = parsed * 10 + (c - '0');
    value = parsed;
    return true;
}

// Midnight at the start of the date, in local time.
int64_t FindDateToSeconds(const FindDateText& date)
{
    return MakeLocalSeconds(date.year, date.month, date.day, 0, 0, 0);
}

// ---- CFindDlg ----

CFindDlg::CFindDlg(CQuendraApp& app, QWidget* parent) : CDialog(210, parent), m_app(app) {}

CFindDlg::~CFindDlg() = default;

// Creates the controls and registers each one that is used later under its ID, because GetDlgItem
// and the data exchange look them up that way. Only lists with fixed entries are filled here;
// those that depend on the server or the settings wait for OnInitDialog. The signals are connected
// last, when the controls they look up are registered.
void CFindDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Find"));
    auto* column = new QVBoxLayout(this);
    auto label = [this](int id, const char* text) {
        auto* widget = new QLabel(QString::fromUtf8(text), this);
        AddControl(id, widget);
        return widget;
    };
    // Takes a finished box, so that the editable search field and the CLabelList are registered in
    // the same way as plain drop-down lists.
    auto combo = [this](int id, QComboBox* box) {
        AddControl(id, box);
        return box;
    };
    auto dropList = [&](int id) { return combo(id, new QComboBox(this)); };
    auto namesButton = [this](int id) {
        auto* button = new CQdpBmpBtn(this);
        button->SetIcon(263);
        // Without the icon the button shows three dots, and without the bitmap that gives its size
        // it falls back to 32 by 24 pixels.
        if (button->icon().isNull())
            button->setText(QStringLiteral("..."));
        const QImage size = LoadBitmapResource("ATTENDEESU");
        button->setFixedSize(size.isNull() ? QSize(32, 24) : size.size());
        AddControl(id, button);
        return button;
    };
    auto picker = [this](int id, CDateTimeCtrl::Kind kind) {
        auto* control = new CDateTimeCtrl(kind, this);
        AddControl(id, control);
        return control;
    };

    // Kind of search and where the results of kind 2 go.
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(label(IDC_FD_KIND_LABEL, "Search:"));
    QComboBox* kind = dropList(IDC_FD_KIND);
    // The order of these entries defines the values of m_kind: 0, 1 and 2.
    kind->addItems({QStringLiteral("Events"), QStringLiteral("Contacts"), QStringLiteral("Events with Contacts")});
    kindRow->addWidget(kind);
    kindRow->addSpacing(16);
    kindRow->addWidget(label(IDC_FD_RESULTS_LABEL, "Show results in:"));
    auto* found = new QRadioButton(QStringLiteral("Found Events List"), this);
    AddControl(IDC_FD_RESULTS_FOUND, found);
    kindRow->addWidget(found);
    auto* contacts = new QRadioButton(QStringLiteral("Contacts List"), this);
    AddControl(IDC_FD_RESULTS_CONTACTS, contacts);
    kindRow->addWidget(contacts);
    // The order in the group gives m_resultsTarget its values: 0 for the found events list, 1 for
    // the contacts list.
    AddRadioGroup({IDC_FD_RESULTS_FOUND, IDC_FD_RESULTS_CONTACTS});
    kindRow->addStretch(1);
    column->addLayout(kindRow);

    // Events.
    auto* events = new QGroupBox(QStringLiteral("Events"), this);
    AddControl(IDC_FD_EVENTS_GROUP, events);
    auto* eventsGrid = new QGridLayout(events);
    eventsGrid->addWidget(label(IDC_FD_TEXT_LABEL, "&Search for:"), 0, 0);
    auto* text = combo(IDC_FD_TEXT, new QComboBox(this));
    text->setEditable(true);
    // Typed text stays as typed: an inline completion from the history
    // would search for a longer remembered text.
    text->setCompleter(nullptr);
    // Pressing Enter must not add the typed text to the list, because StoreSettings builds the new
    // history from the list's entries.
    text->setInsertPolicy(QComboBox::NoInsert);
    text->lineEdit()->setMaxLength(kFindTextLimit);
    text->setMinimumWidth(260);
    eventsGrid->addWidget(text, 0, 1, 1, 2);
    static_cast<QLabel*>(GetDlgItem(IDC_FD_TEXT_LABEL))->setBuddy(text);
    auto* namesRow = new QHBoxLayout;
    namesRow->addWidget(label(IDC_FD_NAMES_LABEL, "For these Names:"));
    namesRow->addWidget(namesButton(IDC_FD_NAMES));
    eventsGrid->addLayout(namesRow, 0, 3);

    auto* range = new QGroupBox(QStringLiteral("Date Range"), this);
    AddControl(IDC_FD_RANGE_GROUP, range);
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(label(IDC_FD_START_LABEL, "S&tarting:"), 0, 0);
    rangeGrid->addWidget(picker(IDC_FD_START_DATE, CDateTimeCtrl::Kind::Date), 0, 1);
    rangeGrid->addWidget(picker(IDC_FD_START_TIME, CDateTimeCtrl::Kind::Time), 0, 2);
    rangeGrid->addWidget(label(IDC_FD_END_LABEL, "&Ending:"), 1, 0);
    rangeGrid->addWidget(picker(IDC_FD_END_DATE, CDateTimeCtrl::Kind::Date), 1, 1);
    rangeGrid->addWidget(picker(IDC_FD_END_TIME, CDateTimeCtrl::Kind::Time), 1, 2);
    eventsGrid->addWidget(range, 1, 0, 2, 2);

    auto* searchIn = new QGroupBox(QStringLiteral("Search In:"), this);
    AddControl(IDC_FD_SEARCH_IN_GROUP, searchIn);
    auto* searchInColumn = new QVBoxLayout(searchIn);
    for (auto [id, caption] : {std::pair{IDC_FD_DESCRIPTION, "&Description"}, std::pair{IDC_FD_NOTES, "Agenda/&Notes"},
                               std::pair{IDC_FD_CUSTOM_FIELDS, "Custom Fields"}}) {
        auto* check = new QCheckBox(QString::fromUtf8(caption), this);
        AddControl(id, check);
        searchInColumn->addWidget(check);
    }
    // Stays off until OnInitDialog has asked the server for named event custom fields.
    GetDlgItem(IDC_FD_CUSTOM_FIELDS)->setEnabled(false);
    eventsGrid->addWidget(searchIn, 1, 2, 2, 1);

    auto* filters = new QGridLayout;
    filters->addWidget(label(IDC_FD_LABEL_LABEL, "Label:"), 0, 0);
    auto* labels = new CLabelList(this);
    combo(IDC_FD_LABEL, labels);
    labels->setMinimumWidth(140);
    filters->addWidget(labels, 1, 0);
    filters->addWidget(label(IDC_FD_KEYWORD_LABEL, "Keyword:"), 2, 0);
    QComboBox* keywords = dropList(IDC_FD_KEYWORD);
    filters->addWidget(keywords, 3, 0);
    filters->setRowStretch(4, 1);
    eventsGrid->addLayout(filters, 1, 3, 2, 1);
    column->addWidget(events);

    // Contacts.
    auto* contactsGroup = new QGroupBox(QStringLiteral("Contacts"), this);
    AddControl(IDC_FD_CONTACTS_GROUP, contactsGroup);
    auto* contactsGrid = new QGridLayout(contactsGroup);
    contactsGrid->addWidget(label(IDC_FD_FIELD_LABEL, "Search:"), 0, 0);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(dropList(IDC_FD_FIELD));
    fieldRow->addWidget(dropList(IDC_FD_FIELD_COMPARE));
    auto* contactText = new QLineEdit(this);
    AddControl(IDC_FD_CONTACT_TEXT, contactText);
    fieldRow->addWidget(contactText, 1);
    contactsGrid->addLayout(fieldRow, 0, 1, 1, 4);
    contactsGrid->addWidget(label(IDC_FD_CATEGORY_LABEL, "C&ategory:"), 1, 0);
    contactsGrid->addWidget(dropList(IDC_FD_CATEGORY), 1, 1);
    auto* marked = new QCheckBox(QStringLiteral("Marked Only"), this);
    AddControl(IDC_FD_MARKED, marked);
    contactsGrid->addWidget(marked, 1, 2);
    // The owned, modified and created tests have the same controls. The table drives both the rows
    // built below and the signal connections at the end.
    const struct {
        int labelId;
        const char* text;
        int compareId;
        int dateId;
        int byLabelId;
        const char* byText;
        int byId;
    } tests[] = {
        {IDC_FD_OWNED_LABEL, "Owned:", IDC_FD_OWNED_COMPARE, IDC_FD_OWNED_DATE, IDC_FD_OWNERS_LABEL, "Owned &by:",
         IDC_FD_OWNERS},
        {IDC_FD_MODIFIED_LABEL, "M&odified:", IDC_FD_MODIFIED_COMPARE, IDC_FD_MODIFIED_DATE, IDC_FD_MODIFIERS_LABEL,
         "Modified &by:", IDC_FD_MODIFIERS},
        {IDC_FD_CREATED_LABEL, "C&reated:", IDC_FD_CREATED_COMPARE, IDC_FD_CREATED_DATE, IDC_FD_CREATORS_LABEL,
         "Created &by:", IDC_FD_CREATORS},
    };
    // Rows 0 and 1 already hold the field search and the category.
    int row = 2;
    for (const auto& test : tests) {
        contactsGrid->addWidget(label(test.labelId, test.text), row, 0);
        QComboBox* compare = dropList(test.compareId);
        for (const char* op : kFindDateOperators)
            compare->addItem(QString::fromUtf8(op));
        contactsGrid->addWidget(compare, row, 1);
        contactsGrid->addWidget(picker(test.dateId, CDateTimeCtrl::Kind::Date), row, 2);
        contactsGrid->addWidget(label(test.byLabelId, test.byText), row, 3, Qt::AlignRight);
        contactsGrid->addWidget(namesButton(test.byId), row, 4);
        ++row;
    }
    contactsGrid->setColumnStretch(2, 1);
    column->addWidget(contactsGroup);

    // Tip, Find and Cancel.
    auto* bottom = new QHBoxLayout;
    QLabel* tip = label(IDC_FD_TIP, kFindGeneralTip);
    tip->setWordWrap(true);
    bottom->addWidget(tip, 1);
    auto* findButton = new QPushButton(QStringLiteral("Find"), this);
    findButton->setDefault(true);
    AddControl(IDOK, findButton);
    bottom->addWidget(findButton, 0, Qt::AlignBottom);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    AddControl(IDCANCEL, cancel);
    bottom->addWidget(cancel, 0, Qt::AlignBottom);
    column->addLayout(bottom);
    // Ties the window's size to its layout, so the dialog shrinks and grows when ApplyKindLayout
    // hides or shows a group.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Labels with a mnemonic give the focus to their control.
    for (auto [labelId, controlId] : {std::pair{IDC_FD_START_LABEL, IDC_FD_START_DATE},
                                      std::pair{IDC_FD_END_LABEL, IDC_FD_END_DATE},
                                      std::pair{IDC_FD_CATEGORY_LABEL, IDC_FD_CATEGORY},
                                      std::pair{IDC_FD_MODIFIED_LABEL, IDC_FD_MODIFIED_COMPARE},
                                      std::pair{IDC_FD_CREATED_LABEL, IDC_FD_CREATED_COMPARE},
                                      std::pair{IDC_FD_OWNERS_LABEL, IDC_FD_OWNERS},
                                      std::pair{IDC_FD_MODIFIERS_LABEL, IDC_FD_MODIFIERS},
                                      std::pair{IDC_FD_CREATORS_LABEL, IDC_FD_CREATORS}})
        GetDlgItemAs<QLabel>(labelId)->setBuddy(GetDlgItem(controlId));

    // The activated signal comes from the user's choice only, not from setting the index in code,
    // so loading the dialog does not run this. The old kind has to be saved first, since
    // UpdateData overwrites m_kind.
    QObject::connect(kind, &QComboBox::activated, this, [this](int) {
        const int previous = m_kind;
        if (!UpdateData(true))
            return;
        if (m_kind != previous)
            ApplyKindLayout(m_kind, false);
    });
    QObject::connect(GetDlgItemAs<QComboBox>(IDC_FD_FIELD), &QComboBox::activated, this,
                     [this](int) { OnFieldChanged(); });
    for (const auto& test : tests) {
        // The IDs are copied for the lambda because the table is a local variable and is gone by
        // the time the signal arrives.
        const int compareId = test.compareId, dateId = test.dateId;
        QObject::connect(GetDlgItemAs<QComboBox>(compareId), &QComboBox::activated, this,
                         [this, compareId, dateId](int) { EnableDateTest(compareId, dateId); });
    }
}

// The order of the steps matters. The controls must exist before the lists are filled, the lists
// must be filled before saved texts can be looked up as positions, and the members must be ready
// before the base class puts them into the controls. Whatever sets a control directly, such as the
// edit text and the enabled states, follows after that.
bool CFindDlg::OnInitDialog()
{
    EnsureControls();
    m_searchDescription = FindBoolSettings[idxFindDescription];
    m_searchNotes = FindBoolSettings[idxFindNotes];
    m_searchCustomFields = FindBoolSettings[idxFindCustomFields];
    m_markedOnly = FindContactBoolSettings[idxFindContactMarked];
    m_allOwners = m_owners;
    // A stored 0 means that no date was saved; a default CDateTime is used then.
    const auto storedDate = [](int32_t index) {
        const int64_t stored = FindContactDateSettings[index];
        return stored == 0 ? CDateTime() : CDateTime(stored);
    };
    m_createdDate = storedDate(idxFindContactCreatedOnDate);
    m_modifiedDate = storedDate(idxFindContactLastModDate);
    m_ownedDate = storedDate(idxFindContactOwnedDate);
    m_contactText = GetFindContactSearchStringSetting();
    m_searchText = GetFindLastSearchSetting();

    IScheduleServer* service = m_app.GetScheduleServer();
    const std::string server = m_app.GetServerName();
    const std::string unnamed = LoadStringResource(186);

    // The search text and its history.
    auto* text = GetDlgItemAs<QComboBox>(IDC_FD_TEXT);
    text->clear();
    // Entry 0 is the last search, followed by the history up to the first missing name.
    // StoreSettings therefore has to number the entries without gaps.
    text->addItem(QString::fromStdString(m_searchText));
    for (int n = 0; n < kFindHistorySize; ++n) {
        const std::string name = "Search" + std::to_string(n);
        if (!FindStringSettings.Find(name))
            break;
        text->addItem(QString::fromStdString(FindStringSettings.Get(name)));
    }

    // Keywords and labels of the identity's server, sorted after " Any" and " None".
    auto* keywords = GetDlgItemAs<QComboBox>(IDC_FD_KEYWORD);
    auto* labels = GetDlgItemAs<CLabelList>(IDC_FD_LABEL);
    keywords->clear();
    // The list is emptied before the records are freed, because its entries point to them.
    labels->clear();
    m_labelRecords.clear();
    const std::string any = LoadStringResource(33531);
    const std::string none = LoadStringResource(33453);
    // Any and None both carry 0 as their data; OnOK tells them apart by their text.
    keywords->addItem(QString::fromStdString(any), 0);
    keywords->addItem(QString::fromStdString(none), 0);
    auto addLabel = [&](const std::string& name, int32_t id, COLORREF color) {
        // Each record has its own allocation, so the pointer handed to the list stays valid when
        // the vector grows.
        m_labelRecords.push_back(std::make_unique<LabelListEntry>(LabelListEntry{id, color}));
        labels->AddEntry(name, m_labelRecords.back().get());
    };
    addLabel(any, 0, 0xFFFFFF);
    addLabel(none, 0, 0x7F7F7F);
    std::vector<std::pair<std::string, int32_t>> categories;
    int32_t serverID = 0;
    // Without a service, or with a server name it does not know, the lists keep just their fixed
    // entries.
    if (service != nullptr && service->GetServerIDByName(server, serverID)) {
        std::vector<std::pair<std::string, int32_t>> keywordEntries;
        IDVector ids;
        service->GetKeywordIDsOfServer(serverID, ids);
        for (uint32_t id : ids) {
            TAutoPtr<CKeyword> keyword;
            keyword.Reset(service->GetKeyword(static_cast<int32_t>(id)));
            if (keyword && !keyword->IsDeleted())
                keywordEntries.emplace_back(keyword->GetKeywordName(), static_cast<int32_t>(id));
        }
        // Sorted without regard to case, so "alpha" comes before "Beta". The stable sort leaves
        // equal names in the order the service gave them.
        std::stable_sort(keywordEntries.begin(), keywordEntries.end(),
                         [](const auto& a, const auto& b) { return QString::fromStdString(a.first).compare(
                                                                       QString::fromStdString(b.first),
                                                                       Qt::CaseInsensitive) < 0; });
        for (const auto& [name, id] : keywordEntries)
            keywords->addItem(QString::fromStdString(name), id);
        std::vector<std::tuple<std::string, int32_t, COLORREF>> labelEntries;
        ids.clear();
        service->GetLabelIDsOfServer(serverID, ids);
        for (uint32_t id : ids) {
            TAutoPtr<CLabel> entry;
            entry.Reset(service->GetLabel(static_cast<int32_t>(id)));
            if (entry && !entry->IsDeleted())
                labelEntries.emplace_back(entry->GetLabelName(), static_cast<int32_t>(id), LabelListColor(*entry));
        }
        std::stable_sort(labelEntries.begin(), labelEntries.end(), [](const auto& a, const auto& b) {
            return QString::fromStdString(std::get<0>(a)).compare(QString::fromStdString(std::get<0>(b)),
                                                                  Qt::CaseInsensitive) < 0;
        });
        for (const auto& [name, id, color] : labelEntries)
            addLabel(name, id, color);
        ids.clear();
        service->GetCategoryIDsOfServer(serverID, ids);
        for (uint32_t id : ids) {
            TAutoPtr<CCategory> category;
            category.Reset(service->GetCategory(static_cast<int32_t>(id)));
            if (category && !category->IsDeleted())
                categories.emplace_back(category->GetCategoryName(), static_cast<int32_t>(id));
        }
        std::stable_sort(categories.begin(), categories.end(), [](const auto& a, const auto& b) {
            return QString::fromStdString(a.first).compare(QString::fromStdString(b.first), Qt::CaseInsensitive) < 0;
        });
    }
    // findText gives -1 when the saved name is gone, for example after the label was renamed. The
    // maximum turns that into 0, which selects Any. Case is ignored in the match.
    m_labelIndex = std::max(0, labels->findText(QString::fromStdString(GetFindLabelSetting()), Qt::MatchFixedString));
    m_keywordIndex =
        std::max(0, keywords->findText(QString::fromStdString(GetFindKeywordSetting()), Qt::MatchFixedString));

    // Contact fields (index = code), custom fields named by the server.
    auto* fields = GetDlgItemAs<QComboBox>(IDC_FD_FIELD);
    fields->clear();
    for (int code = 0; code < kFindFieldCount; ++code) {
        std::string name = LoadStringResource(static_cast<uint32_t>(33201 + code));
        // Code 27 asks the service for custom field 1, code 28 for field 2 and so on. When the
        // field has no name, the one from the string table stays.
        if (code >= kFindFirstCustomCode && service != nullptr) {
            TAutoPtr<CCustomField> field;
            field.Reset(service->GetCustomField(static_cast<int16_t>(code - kFindFirstCustomCode + 1),
                                                CCustomField::contactField, server));
            if (field && !field->GetFieldName().empty())
                name = field->GetFieldName();
        }
        fields->addItem(QString::fromStdString(name), code);
    }
    auto* categoryCombo = GetDlgItemAs<QComboBox>(IDC_FD_CATEGORY);
    categoryCombo->clear();
    categoryCombo->addItem(QString::fromStdString(LoadStringResource(33454)), 0);
    for (const auto& [name, id] : categories)
        categoryCombo->addItem(QString::fromStdString(name), id);

    // Gives -1 when the saved text is not in the list. That value is kept here; OnOK treats a
    // missing category as 0, and MakeQuery does the same for the three date comparisons.
    auto find = [this](int id, const std::string& text) {
        return GetDlgItemAs<QComboBox>(id)->findText(QString::fromStdString(text), Qt::MatchFixedString);
    };
    m_fieldCode = find(IDC_FD_FIELD, GetFindContactFieldSetting());
    // The operators depend on the kind of field, so the right set has to be loaded before the
    // saved operator is looked up in it.
    if (m_fieldCode == kFindFieldDate || m_fieldCode == kFindFieldNumber)
        LoadNumberOperators();
    else
        LoadTextOperators();
    m_fieldCompare = find(IDC_FD_FIELD_COMPARE, GetFindContactFieldCompareSetting());
    m_categoryIndex = find(IDC_FD_CATEGORY, GetFindContactCategorySetting());
    m_ownedCompare = find(IDC_FD_OWNED_COMPARE, GetFindContactOwnedCompareSetting());
    m_createdCompare = find(IDC_FD_CREATED_COMPARE, GetFindContactCreatedOnCompareSetting());
    m_modifiedCompare = find(IDC_FD_MODIFIED_COMPARE, GetFindContactLastModCompareSetting());

    CDialog::OnInitDialog();

    // The current text is selected among the entries, the history first.
    const int entries = text->count();
    // With three entries the order is 1, 2, 0: entry 0 is the last search itself and is tried
    // after the history. The comparison ignores case.
    for (int step = 1; step <= entries; ++step) {
        const int index = step % entries;
        if (text->itemText(index).compare(QString::fromStdString(m_searchText), Qt::CaseInsensitive) == 0) {
            text->setCurrentIndex(index);
            break;
        }
    }
    // Selecting an entry puts its own spelling into the edit field, which may differ in case from
    // the saved text, so the exact text is set again.
    text->setEditText(QString::fromStdString(m_searchText));

    // Custom Fields only when the server names an event custom field.
    bool named = false;
    // A name equal to string 186 counts as unnamed. One properly named field among the two is
    // enough to enable the check box.
    for (int16_t number = 1; number <= 2 && service != nullptr; ++number) {
        TAutoPtr<CCustomField> field;
        field.Reset(service->GetCustomField(number, CCustomField::eventField, server));
        named = named || (field && !field->GetFieldName().empty() && field->GetFieldName() != unnamed);
    }
    GetDlgItem(IDC_FD_CUSTOM_FIELDS)->setEnabled(named);

    // Time format "0" is the twelve-hour clock, and a missing value counts as that too.
    const bool twelveHour = GetLocaleValues().timeFormat.value_or("0") == "0";
    for (int id : {IDC_FD_START_TIME, IDC_FD_END_TIME})
        GetDlgItemAs<CDateTimeCtrl>(id)->setDisplayFormat(twelveHour ? QStringLiteral("h:mm AP")
                                                                     : QStringLiteral("H:mm"));
    // The comparisons were selected in code, which sends no activated signal, so the date pickers
    // have to be brought in line here.
    EnableDateTest(IDC_FD_OWNED_COMPARE, IDC_FD_OWNED_DATE);
    EnableDateTest(IDC_FD_CREATED_COMPARE, IDC_FD_CREATED_DATE);
    EnableDateTest(IDC_FD_MODIFIED_COMPARE, IDC_FD_MODIFIED_DATE);
    ApplyKindLayout(m_kind, true);
    return true;
}

// The same list serves both directions; pDX says which one. The combo boxes exchange positions,
// not IDs, so the members for label, keyword and category mean something only together with the
// current lists. OnOK translates them.
void CFindDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBIndex(pDX, IDC_FD_KIND, m_kind);
    DDX_Radio(pDX, IDC_FD_RESULTS_FOUND, m_resultsTarget);
    DDX_Check(pDX, IDC_FD_DESCRIPTION, m_searchDescription);
    DDX_Check(pDX, IDC_FD_NOTES, m_searchNotes);
    DDX_Check(pDX, IDC_FD_CUSTOM_FIELDS, m_searchCustomFields);
    DDX_DateAndTime(pDX, IDC_FD_END_DATE, IDC_FD_END_TIME, m_end);
    DDX_DateAndTime(pDX, IDC_FD_START_DATE, IDC_FD_START_TIME, m_start);
    DDX_Text(pDX, IDC_FD_TEXT, m_searchText);
    // Checks the text moved by the line above, so the two have to stay together.
    DDV_MaxChars(pDX, m_searchText, kFindTextLimit);
    DDX_CBIndex(pDX, IDC_FD_LABEL, m_labelIndex);
    DDX_CBIndex(pDX, IDC_FD_KEYWORD, m_keywordIndex);
    DDX_Date(pDX, IDC_FD_OWNED_DATE, m_ownedDate);
    DDX_Date(pDX, IDC_FD_CREATED_DATE, m_createdDate);
    DDX_Date(pDX, IDC_FD_MODIFIED_DATE, m_modifiedDate);
    DDX_Check(pDX, IDC_FD_MARKED, m_markedOnly);
    DDX_Text(pDX, IDC_FD_CONTACT_TEXT, m_contactText);
    DDX_CBIndex(pDX, IDC_FD_CATEGORY, m_categoryIndex);
    DDX_CBIndex(pDX, IDC_FD_FIELD, m_fieldCode);
    DDX_CBIndex(pDX, IDC_FD_OWNED_COMPARE, m_ownedCompare);
    DDX_CBIndex(pDX, IDC_FD_CREATED_COMPARE, m_createdCompare);
    DDX_CBIndex(pDX, IDC_FD_MODIFIED_COMPARE, m_modifiedCompare);
    DDX_CBIndex(pDX, IDC_FD_FIELD_COMPARE, m_fieldCompare);
}

// Kind 0 shows the events group, kind 1 the contacts group and kind 2 both, along with the choice
// of where the results go. Opening with kind 2 shows the general tip; switching to kind 2 later
// shows string 274 instead.
void CFindDlg::ApplyKindLayout(int kind, bool opening)
{
    GetDlgItem(IDC_FD_EVENTS_GROUP)->setVisible(kind != 1);
    GetDlgItem(IDC_FD_CONTACTS_GROUP)->setVisible(kind != 0);
    for (int id : {IDC_FD_RESULTS_LABEL, IDC_FD_RESULTS_FOUND, IDC_FD_RESULTS_CONTACTS})
        GetDlgItem(id)->setVisible(kind == 2);
    if (kind == 2 && opening)
        SetDlgItemText(IDC_FD_TIP, kFindGeneralTip);
    else
        SetDlgItemText(IDC_FD_TIP, LoadStringResource(kind == 0 ? 275 : kind == 1 ? 276 : 274));
    adjustSize();
}

// Loads the five text operators, strings 33250 to 33254. The flag records which set the list
// holds, so that OnFieldChanged reloads it only when needed.
void CFindDlg::LoadTextOperators()
{
    auto* compare = GetDlgItemAs<QComboBox>(IDC_FD_FIELD_COMPARE);
    compare->clear();
    for (int code = 0; code < 5; ++code)
        compare->addItem(QString::fromStdString(LoadStringResource(static_cast<uint32_t>(33250 + code))), code);
    m_textOperatorsShown = true;
}

// Loads the six operators for dates and numbers, strings 33270 to 33275.
void CFindDlg::LoadNumberOperators()
{
    auto* compare = GetDlgItemAs<QComboBox>(IDC_FD_FIELD_COMPARE);
    compare->clear();
    for (int code = 0; code < 6; ++code)
        compare->addItem(QString::fromStdString(LoadStringResource(static_cast<uint32_t>(33270 + code))), code);
    m_textOperatorsShown = false;
}

// Changes the operators only when the choice moves between a text field and a date or number
// field. Going from one text field to another returns early and keeps the chosen operator. After a
// reload the first operator is selected, because the old position belonged to the other set.
void CFindDlg::OnFieldChanged()
{
    const int code = GetDlgItemAs<QComboBox>(IDC_FD_FIELD)->currentIndex();
    const bool numeric = code == kFindFieldDate || code == kFindFieldNumber;
    if (numeric && m_textOperatorsShown)
        LoadNumberOperators();
    else if (!numeric && !m_textOperatorsShown)
        LoadTextOperators();
    else
        return;
    GetDlgItemAs<QComboBox>(IDC_FD_FIELD_COMPARE)->setCurrentIndex(0);
}

// Both Any (0) and no selection (-1) leave the date disabled.
void CFindDlg::EnableDateTest(int compareId, int dateId)
{
    GetDlgItem(dateId)->setEnabled(GetDlgItemAs<QComboBox>(compareId)->currentIndex() > 0);
}

// The name buttons change the member lists directly, not through the data exchange. Returning true
// marks the command as handled; the remaining ones go to the base class.
bool CFindDlg::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_FD_NAMES:
        PickNames(2, 33346, m_names);
        return true;
    case IDC_FD_CREATORS:
        PickNames(3, 323, m_creators);
        return true;
    case IDC_FD_MODIFIERS:
        PickNames(4, 322, m_modifiers);
        return true;
    case IDC_FD_OWNERS:
        // The owner choice belongs to the contacts window.
        if (CContactQuendra* contacts = m_app.GetContactsModule()) {
            CIDList offered;
            contacts->GetShownNames(offered);
            contacts->EditContactOwners(this, m_owners, offered);
        } else {
            AfxMessageBox(kFindContactsUnavailable, MB_OK | MB_ICONINFORMATION);
        }
        return true;
    default:
        return CDialog::OnCommand(id, code);
    }
}

// The list is replaced only after OK; on Cancel it stays as it was and the result is false. The
// mode and the string number of the caption are all that differs between the three callers.
bool CFindDlg::PickNames(int mode, int caption, CIDList& names)
{
    CAttendDlg picker(m_app, this);
    picker.mode = mode;
    picker.caption = LoadStringResource(static_cast<uint32_t>(caption));
    picker.namesServer = m_app.GetServerName();
    picker.SetIncludedNames(names);
    if (picker.DoModal() != IDOK)
        return false;
    names = picker.includedNames;
    return true;
}

bool CFindDlg::ContactsAvailable() const
{
    return m_app.GetContactsModule() != nullptr;
}

// Turns the contact text into bounds for a date or number field. For an in-range comparison the
// text has the form lower..upper: in "10..20" the dots are at position 2, so the lower part is
// "10" and the upper part starts at position 4 with "20". The members change only when every
// needed part could be read; otherwise an error is shown and the result is false.
bool CFindDlg::ParseContactText()
{
    const bool inRange = m_fieldCompare == kFindCompareInRange;
    std::string lower = m_contactText, upper;
    if (inRange) {
        const size_t dots = m_contactText.find("..");
        if (dots == std::string::npos) {
            FindFormatError(33387);
            return false;
        }
        lower = m_contactText.substr(0, dots);
        upper = m_contactText.substr(dots + 2);
    }
    if (m_fieldCode == kFindFieldNumber) {
        double from = 0, to = 0;
        if (!ParseFindNumberText(lower, from) || (inRange && !ParseFindNumberText(upper, to))) {
            // String 33387 covers ranges of both kinds, while single values have a message each:
            // 33386 for numbers and 33385 for dates.
            FindFormatError(inRange ? 33387 : 33386);
            return false;
        }
        m_fromNumber = from;
        m_toNumber = to;
        return true;
    }
    FindDateText from, to;
    if (!ParseFindDateText(lower, from) || (inRange && !ParseFindDateText(upper, to))) {
        FindFormatError(inRange ? 33387 : 33385);
        return false;
    }
    m_from = from;
    if (inRange)
        m_to = to;
    return true;
}

std::string CFindDlg::SelectedText(int id) const
{
    return GetDlgItemAs<QComboBox>(id)->currentText().toStdString();
}

// Each failed check returns before EndDialog, so the dialog stays open for a correction. The
// settings are stored only after all checks have passed, which keeps refused input out of them.
void CFindDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // An equal start and end is accepted.
    if (m_end.value < m_start.value) {
        AfxMessageBox(LoadStringResource(33344));
        return;
    }
    // Kind 2 with its results in the found events list passes without the contacts module; only
    // searches that end in the contacts list need it.
    if ((m_kind == 1 || (m_kind == 2 && m_resultsTarget == 1)) && !ContactsAvailable()) {
        AfxMessageBox(kFindContactsUnavailable, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Only date and number fields have a format to check; the text of other fields goes into the
    // query as typed.
    if (m_kind != 0 && (m_fieldCode == kFindFieldDate || m_fieldCode == kFindFieldNumber) && !ParseContactText())
        return;

    auto* categories = GetDlgItemAs<QComboBox>(IDC_FD_CATEGORY);
    m_categoryID = m_categoryIndex >= 0 ? categories->itemData(m_categoryIndex).toInt() : 0;
    const std::string any = LoadStringResource(33531);
    auto* labels = GetDlgItemAs<CLabelList>(IDC_FD_LABEL);
    // The item data holds the LabelListEntry pointer that OnInitDialog stored. It is valid here
    // because m_labelRecords still owns the record.
    const auto* record = m_labelIndex >= 0 ? reinterpret_cast<const LabelListEntry*>(labels->GetItemData(m_labelIndex))
                                           : nullptr;
    m_labelID = record != nullptr ? record->labelId : 0;
    // Any and None both arrive as 0. Any becomes -1, None stays 0 and a real label keeps its ID.
    // The keyword below follows the same scheme.
    if (m_labelID == 0 && SelectedText(IDC_FD_LABEL) == any)
        m_labelID = -1;
    auto* keywords = GetDlgItemAs<QComboBox>(IDC_FD_KEYWORD);
    m_keywordID = m_keywordIndex >= 0 ? keywords->itemData(m_keywordIndex).toInt() : 0;
    if (m_keywordID == 0 && SelectedText(IDC_FD_KEYWORD) == any)
        m_keywordID = -1;
    StoreSettings();
    EndDialog(IDOK);
}

// Saves the groups that belong to the kind of search: events for 0, contacts for 1, both for 2.
// The settings of a hidden group keep their earlier values. Lists are saved by text, not by
// position, so they can be found again when the entries have changed.
void CFindDlg::StoreSettings()
{
    if (m_kind == 0 || m_kind == 2) {
        FindBoolSettings.Write(idxFindDescription, m_searchDescription ? 1 : 0);
        FindBoolSettings.Write(idxFindNotes, m_searchNotes ? 1 : 0);
        FindBoolSettings.Write(idxFindCustomFields, m_searchCustomFields ? 1 : 0);
        SetFindLabelSetting(SelectedText(IDC_FD_LABEL));
        SetFindKeywordSetting(SelectedText(IDC_FD_KEYWORD));
        SetFindLastSearchSetting(m_searchText);
        // The history: the earlier texts without the current one and without
        // empty ones, the previous search first.
        auto* text = GetDlgItemAs<QComboBox>(IDC_FD_TEXT);
        // Counts the entries kept, not those read, so the names stay without gaps. If the list
        // holds "lunch", "trip" and "golf" and the new search is "golf", "lunch" becomes Search0
        // and "trip" becomes Search1.
        int n = 0;
        for (int index = 0; index < kFindHistorySize && index < text->count(); ++index) {
            const std::string entry = text->itemText(index).toStdString();
            if (entry.empty() || entry == m_searchText)
                continue;
            const std::string name = "Search" + std::to_string(n++);
            if (FindStringSettings.AddWithDefault(entry, name) < 0)
                FindStringSettings.Set(name, entry);
        }
        FindStringSettings.SetDirty(true);
    }
    if (m_kind == 1 || m_kind == 2) {
        SetFindContactFieldSetting(SelectedText(IDC_FD_FIELD));
        SetFindContactFieldCompareSetting(SelectedText(IDC_FD_FIELD_COMPARE));
        SetFindContactCategorySetting(SelectedText(IDC_FD_CATEGORY));
        SetFindContactOwnedCompareSetting(SelectedText(IDC_FD_OWNED_COMPARE));
        SetFindContactCreatedOnCompareSetting(SelectedText(IDC_FD_CREATED_COMPARE));
        SetFindContactLastModCompareSetting(SelectedText(IDC_FD_MODIFIED_COMPARE));
        SetFindContactSearchStringSetting(m_contactText);
        FindContactBoolSettings.Write(idxFindContactMarked, m_markedOnly ? 1 : 0);
        FindContactDateSettings.Write(idxFindContactOwnedDate, m_ownedDate.value);
        FindContactDateSettings.Write(idxFindContactCreatedOnDate, m_createdDate.value);
        FindContactDateSettings.Write(idxFindContactLastModDate, m_modifiedDate.value);
    }
}

// Call this after OK only: the label, keyword and category IDs and the parsed bounds are set in
// OnOK. The contact criteria are filled for kinds 1 and 2 and keep their defaults for a plain
// event search.
FindQuery CFindDlg::MakeQuery() const
{
    FindQuery query;
    query.lists.names = m_names;
    query.lists.ownedBy = m_owners;
    query.lists.createdBy = m_creators;
    query.lists.modifiedBy = m_modifiers;
    EventFindCriteria& criteria = query.criteria;
    criteria.text = m_searchText;
    criteria.searchIn = {static_cast<uint8_t>(m_searchDescription ? 1 : 0), static_cast<uint8_t>(m_searchNotes ? 1 : 0),
                         static_cast<uint8_t>(m_searchCustomFields ? 1 : 0)};
    criteria.labelID = m_labelID;
    criteria.keywordID = m_keywordID;
    criteria.range = TimeRange(m_start, m_end);
    // Kind 2 filters events by contacts, and contactsMode is added when its results go to the
    // contacts list. Kind 1 sets contactsOnly alone.
    criteria.contactFilter = m_kind == 2;
    query.contactsMode = m_kind == 2 && m_resultsTarget == 1;
    query.contactsOnly = m_kind == 1;
    if (m_kind != 0) {
        ContactFindCriteria& contact = query.contact;
        contact.text = m_contactText;
        contact.fieldCode = m_fieldCode;
        contact.compareCode = m_fieldCompare;
        contact.categoryID = m_categoryID;
        // Bounds are set only for the field type that ParseContactText has read, as the members
        // behind them have no meaning for other fields.
        if (m_fieldCode == kFindFieldDate)
            contact.dateBounds = TimeRange(CDateTime(FindDateToSeconds(m_from)), CDateTime(FindDateToSeconds(m_to)));
        if (m_fieldCode == kFindFieldNumber)
            contact.numberBounds = {m_fromNumber, m_toNumber};
        // A comparison without a selection is -1 and becomes 0, the same as Any.
        contact.ownerChanged = {std::max(0, m_ownedCompare), m_ownedDate};
        contact.created = {std::max(0, m_createdCompare), m_createdDate};
        contact.modified = {std::max(0, m_modifiedCompare), m_modifiedDate};
        contact.markedOnly = m_markedOnly != 0;
    }
    return query;
}

// ---- CFindEventsResultsDlg ----

CFindEventsResultsDlg::CFindEventsResultsDlg(QWidget* parent) : CDialog(402, parent) {}

void CFindEventsResultsDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Search Results"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const QImage image = LoadIconResource(284);
    // If the icon cannot be loaded, the label stays empty and the message is shown without it.
    if (!image.isNull())
        icon->setPixmap(QPixmap::fromImage(image));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* message = new QLabel(QStringLiteral("No events match the given search criteria."), this);
    message->setWordWrap(true);
    message->setMinimumWidth(240);
    AddControl(IDC_FR_MESSAGE, message);
    row->addWidget(message, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    buttons->addWidget(ok);
    auto* newFind = new QPushButton(QStringLiteral("New Find"), this);
    AddControl(IDC_FR_NEW_FIND, newFind);
    buttons->addWidget(newFind);
    column->addLayout(buttons);
}

bool CFindEventsResultsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Replaces the default sentence from BuildControls only when a message was set before the
    // dialog opened.
    if (!m_message.empty())
        SetDlgItemText(IDC_FR_MESSAGE, m_message);
    return true;
}

// ---- CFindEventsDialogRunner ----

CFindEventsDialogRunner::CFindEventsDialogRunner(CQuendraApp& app, FindDialogPreset preset, QWidget* parent)
    : m_app(app), m_preset(std::move(preset)), m_parent(parent)
{
}

// Each call builds a new dialog from the stored preset, so names and owners picked in an earlier
// run do not carry over, while the saved settings do. The members are set before DoModal because
// OnInitDialog already reads them. On Cancel the query is left untouched.
bool CFindEventsDialogRunner::Run(FindQuery& query)
{
    CFindDlg dialog(m_app, m_parent);
    dialog.m_kind = m_preset.kind;
    dialog.m_start = m_preset.range.start;
    dialog.m_end = m_preset.range.end;
    dialog.m_names = m_preset.names;
    dialog.m_owners = m_preset.owners;
    if (dialog.DoModal() != IDOK)
        return false;
    query = dialog.MakeQuery();
    return true;
}
