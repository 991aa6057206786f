/*
 * Shows the found contacts as a sortable table that stays quick to change with many thousands of
 * rows. The rows lie in a treap ordered by position; a node keeps its number while rows move, so
 * the model maps contact ids to nodes and counts a node's row on demand. The view works out sort
 * keys and target rows, the model changes the tree and signals Qt, and the host hears of
 * selection, marks and drags. Rows point to CONTACT_INFO objects and do not copy them. Inserting
 * or placing a single row searches by halving and needs the other rows in the current sort order.
 */
#include "contacts/ContactListCtrl.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/ContactsModule.h"
#include "app/QuendraApp.h"
#include "model/Helpers.h"
#include "model/SequenceNumber.h"
#include "res/StringTable.h"

namespace {

// The titles are consecutive strings, so column 3 takes 33073.
constexpr uint32_t kFirstColumnTitle = 33070;

// The sort key of one row for a column: folded text, or the date value for
// the Date column (no date first ascending).
struct KeyView {
    // Borrowed: the bytes belong to a RowKey or to the buffer of CRowKeys, which must outlive the
    // view.
    std::string_view text;
    int64_t date = 0;
    bool hasDate = false;
};

// Owns its text, for comparisons of single rows outside a full sort.
struct RowKey {
    std::string text;
    int64_t date = 0;
    bool hasDate = false;

    KeyView View() const { return {text, date, hasDate}; }
};

RowKey KeyOf(const CONTACT_INFO& info, int column, const IContactListHost& host)
{
    RowKey key;
    if (column == kDateColumn) {
        key.hasDate = !info.Text(kDateColumn).empty();
        key.date = info.dateValue;
    } else if (column == kFullNameColumn) {
        key.text = TextSortKey(host.FormatFullName(info));
    } else {
        key.text = TextSortKey(ContactColumnText(info, column));
    }
    return key;
}

// Gives -1, 0 or 1. Two rows without a date are equal, and so are any two rows for a column that
// cannot be sorted. Descending only turns the sign, so a dated row, which follows an undated one
// ascending, then comes before it.
int CompareKeys(const KeyView& a, const KeyView& b, int column, bool ascending)
{
    int result = 0;
    if (column == kDateColumn) {
        if (a.hasDate != b.hasDate)
            result = a.hasDate ? 1 : -1;
        else if (a.hasDate && a.date != b.date)
            result = a.date < b.date ? -1 : 1;
    } else if (column > kMarkColumn && column < kContactListColumns) {
        result = a.text.compare(b.text);
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    return ascending ? result : -result;
}

int CompareKeys(const RowKey& a, const RowKey& b, int column, bool ascending)
{
    return CompareKeys(a.View(), b.View(), column, ascending);
}

// The keys of many rows for one column, made once per row: the folded texts
// side by side in one buffer (a sort of 20,000 rows makes no string per row).
class CRowKeys {
public:
    CRowKeys(const std::vector<ContactListRow>& rows, int column, const IContactListHost& host)
    {
        m_keys.resize(rows.size());
        if (column == kDateColumn) {
            for (size_t i = 0; i < rows.size(); ++i)
                m_keys[i] = {{}, rows[i].info->dateValue, !rows[i].info->Text(kDateColumn).empty()};
            return;
        }
        // While the buffer grows its bytes may move, so only the end offsets are noted in this
        // pass. "ann" and "bo" give the ends 3 and 5, from which the second pass cuts the ranges
        // 0-3 and 3-5.
        std::vector<size_t> ends;
        ends.reserve(rows.size());
        std::string name;
        for (const ContactListRow& row : rows) {
            if (column == kFullNameColumn) {
                name.clear();
                host.AppendFullName(*row.info, name);
                AppendTextSortKey(name, m_texts);
            } else {
                AppendTextSortKey(ContactColumnText(*row.info, column), m_texts);
            }
            ends.push_back(m_texts.size());
        }
        // The buffer is whole: the views into it stay.
        size_t begin = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            m_keys[i].text = std::string_view(m_texts.data() + begin, ends[i] - begin);
            begin = ends[i];
        }
    }

    const KeyView& At(size_t row) const { return m_keys[row]; }

private:
    std::string m_texts;
    std::vector<KeyView> m_keys;
};

// The rows' places in a stable sort by the column: order[i] is the row that
// goes i-th.
std::vector<int> SortedOrder(const std::vector<ContactListRow>& rows, int column, bool ascending,
                             const IContactListHost& host)
{
    const CRowKeys keys(rows, column, host);
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Row numbers are sorted, not rows. Equal keys compare as not less in both directions, so they
    // keep their input order even in a descending sort.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareKeys(keys.At(static_cast<size_t>(a)), keys.At(static_cast<size_t>(b)), column, ascending) < 0;
    });
    return order;
}

// The rows' contact card, drawn once.
const QPixmap& ContactCardIcon()
{
    // Drawn at the first call and not at program start, because a QPixmap needs the running GUI
    // application.
    static const QPixmap icon = [] {
        QPixmap card(16, 16);
        card.fill(Qt::transparent);
        QPainter painter(&card);
        painter.setPen(QColor(0, 0, 0));
        painter.setBrush(QColor(255, 255, 224));
        painter.drawRect(1, 3, 13, 10);
        painter.setBrush(QColor(0, 0, 128));
        painter.drawEllipse(3, 5, 4, 4);
        painter.drawLine(9, 6, 12, 6);
        painter.drawLine(9, 9, 12, 9);
        return card;
    }();
    return icon;
}

CContactQuendra* OpenContactsModule()
{
    CQuendraApp* app = CQuendraApp::Get();
    if (app == nullptr || !app->IsContactsWindowOpen())
        return nullptr;
    return app->GetContactsModule();
}

}  // namespace

CContactStatusTextScope::CContactStatusTextScope(uint32_t stringID)
{
    CContactQuendra* module = OpenContactsModule();
    if (module == nullptr)
        return;
    // The destructor passes the same key with a null text, which ties the removal to this message.
    // Without a module the key is not set, and the destructor has nothing to take back.
    m_key = NextSequenceNumber();
    const std::string text = LoadStringResource(stringID);
    module->SetStatusMessage(m_key, &text);
}

CContactStatusTextScope::~CContactStatusTextScope()
{
    if (m_key == 0)
        return;
    // The contacts window may have closed in the meantime, so the module is looked up again and
    // not kept from the constructor.
    if (CContactQuendra* module = OpenContactsModule())
        module->SetStatusMessage(m_key, nullptr);
}

// ---- contact info ----------------------------------------------------------

namespace {

// The end of text i in a block whose ends are `width` bytes each.
size_t TextEnd(const char* block, size_t width, int text)
{
    // The ends begin after the width byte: with a width of 2, the end of text 3 lies at offset 1 +
    // 2 * 3 = 7. Such offsets may be unaligned, hence the memcpy below.
    const char* at = block + 1 + width * static_cast<size_t>(text);
    if (width == sizeof(uint8_t))
        return static_cast<uint8_t>(*at);
    if (width == sizeof(uint16_t)) {
        uint16_t end = 0;
        std::memcpy(&end, at, sizeof end);
        return end;
    }
    uint32_t end = 0;
    std::memcpy(&end, at, sizeof end);
    return end;
}

}  // namespace

// A block is one width byte, then kTexts ends, then the bytes of the texts without separators. A
// text begins where the one before it ends. The returned view points into the block and is valid
// until the texts are next set.
std::string_view CONTACT_INFO::Text(int text) const
{
    if (!m_block || text < 0 || text >= kTexts)
        return {};
    const char* block = m_block.get();
    const auto width = static_cast<size_t>(block[0]);
    const char* bytes = block + 1 + width * kTexts;
    const size_t begin = text == 0 ? 0 : TextEnd(block, width, text - 1);
    return {bytes + begin, TextEnd(block, width, text) - begin};
}

void CONTACT_INFO::SetTexts(const std::array<std::string_view, kTexts>& texts)
{
    size_t total = 0;
    for (const std::string_view text : texts)
        total += text.size();
    // A contact without any text keeps no block at all; Text answers an empty view for it.
    if (total == 0) {
        m_block.reset();
        return;
    }
    // The texts may lie in the old block: it goes once they are copied.
    // One-byte ends hold most list rows' texts (17 bytes a contact less than
    // two-byte ones), two bytes every list row's; a longer contact takes four.
    const size_t width = total <= UINT8_MAX    ? sizeof(uint8_t)
                         : total <= UINT16_MAX ? sizeof(uint16_t)
                                               : sizeof(uint32_t);
    // The memory comes uninitialised, which is fine because the width byte, the ends and the texts
    // together fill all of it.
    auto block = std::make_unique_for_overwrite<char[]>(1 + width * kTexts + total);
    block[0] = static_cast<char>(width);
    char* end = block.get() + 1;
    char* bytes = end + width * kTexts;
    size_t offset = 0;
    for (const std::string_view text : texts) {
        if (!text.empty())
            std::memcpy(bytes + offset, text.data(), text.size());
        // Advanced before it is stored, so it is the end of this text. "ab", "" and "c" give the
        // ends 2, 2 and 3, and the empty text gets length 0.
        offset += text.size();
        if (width == sizeof(uint8_t)) {
            *end = static_cast<char>(static_cast<uint8_t>(offset));
        } else if (width == sizeof(uint16_t)) {
            const auto narrow = static_cast<uint16_t>(offset);
            std::memcpy(end, &narrow, width);
        } else {
            const auto wide = static_cast<uint32_t>(offset);
            std::memcpy(end, &wide, width);
        }
        end += width;
    }
    m_block = std::move(block);
}

// Rebuilds the whole block for one text, the others being views into the old block until SetTexts
// has copied them. To change several texts, one call of SetTexts saves the repeated copying.
void CONTACT_INFO::SetText(int text, std::string_view value)
{
    if (text < 0 || text >= kTexts)
        return;
    std::array<std::string_view, kTexts> texts;
    for (int i = 0; i < kTexts; ++i)
        texts[static_cast<size_t>(i)] = i == text ? value : Text(i);
    SetTexts(texts);
}

// Gives nothing for the mark and the full name: the name is formatted by the host, so callers have
// to treat that column separately.
std::string_view ContactColumnText(const CONTACT_INFO& info, int column)
{
    // Texts 2-16 are the columns of the same number.
    if (column <= kFullNameColumn || column >= kContactListColumns)
        return {};
    return info.Text(column);
}

void AppendTextSortKey(std::string_view text, std::string& key)
{
    // Plain ASCII folds to lower case and nothing else: no trip through ICU
    // for the names most lists are made of.
    if (IsPlainAscii(text)) {
        // Folding starts at the old end, so what the key held before stays as it was: "Ann" added
        // to "bo" gives "boann". CRowKeys relies on this to line up many keys in one buffer.
        const size_t at = key.size();
        key.append(text);
        for (auto it = key.begin() + static_cast<std::ptrdiff_t>(at); it != key.end(); ++it)
            if (*it >= 'A' && *it <= 'Z')
                *it = static_cast<char>(*it - 'A' + 'a');
        return;
    }
    // toUTF8String appends as well, so both paths leave the earlier part of the key alone.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase(U_FOLD_CASE_DEFAULT)
        .toUTF8String(key);
}

// Keys compare byte by byte, not by the rules of a language: "ANN" equals "ann", and a name
// beginning with "é" sorts after one beginning with "z".
std::string TextSortKey(std::string_view text)
{
    std::string key;
    AppendTextSortKey(text, key);
    return key;
}

int CompareText(std::string_view a, std::string_view b, bool ascending)
{
    const int result = TextSortKey(a).compare(TextSortKey(b));
    const int sign = result < 0 ? -1 : (result > 0 ? 1 : 0);
    return ascending ? sign : -sign;
}

// ---- row sequence ----------------------------------------------------------

int CContactRowSequence::NewNode(const ContactListRow& value)
{
    // xorshift: priorities need only look random.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    Node node;
    node.value = value;
    node.priority = m_seed;
    // A freed place is used again before the array grows. The node is overwritten whole, so no
    // link of the erased row survives.
    if (!m_free.empty()) {
        const int reused = m_free.back();
        m_free.pop_back();
        m_nodes[static_cast<size_t>(reused)] = node;
        return reused;
    }
    // This may move all nodes in memory, so no reference into m_nodes may be held across NewNode;
    // the tree functions pass indexes for that reason.
    m_nodes.push_back(node);
    return static_cast<int>(m_nodes.size()) - 1;
}

// Recomputes the size from the children and points them back at this node. It has to run after
// each change of a child link, lower nodes first, since it trusts the children's sizes. The node's
// own parent link is left to its parent's Update or to SetRoot.
void CContactRowSequence::Update(int node)
{
    Node& n = m_nodes[static_cast<size_t>(node)];
    n.size = 1 + Size(n.left) + Size(n.right);
    if (n.left >= 0)
        m_nodes[static_cast<size_t>(n.left)].parent = node;
    if (n.right >= 0)
        m_nodes[static_cast<size_t>(n.right)].parent = node;
}

// Puts the first count rows into first and the others into rest. With 2 rows on the left and a
// count of 4, the root and its left side go to first, and the right side is split for the 4 - 2 -
// 1 = 1 row still wanted. A count of 0 leaves first empty; one beyond the size leaves rest empty.
void CContactRowSequence::Split(int tree, int count, int& first, int& rest)
{
    if (tree < 0) {
        first = rest = -1;
        return;
    }
    Node& n = m_nodes[static_cast<size_t>(tree)];
    const int leftSize = Size(n.left);
    if (leftSize < count) {
        int inner = -1;
        Split(n.right, count - leftSize - 1, inner, rest);
        m_nodes[static_cast<size_t>(tree)].right = inner;
        first = tree;
    } else {
        int inner = -1;
        Split(n.left, count, first, inner);
        m_nodes[static_cast<size_t>(tree)].left = inner;
        rest = tree;
    }
    Update(tree);
}

// Joins two trees, with the rows of first before those of rest. The root of higher priority stays
// on top, which keeps the tree shallow on average however the rows arrive.
int CContactRowSequence::Merge(int first, int rest)
{
    if (first < 0)
        return rest;
    if (rest < 0)
        return first;
    if (m_nodes[static_cast<size_t>(first)].priority > m_nodes[static_cast<size_t>(rest)].priority) {
        const int right = Merge(m_nodes[static_cast<size_t>(first)].right, rest);
        m_nodes[static_cast<size_t>(first)].right = right;
        Update(first);
        return first;
    }
    const int left = Merge(first, m_nodes[static_cast<size_t>(rest)].left);
    m_nodes[static_cast<size_t>(rest)].left = left;
    Update(rest);
    return rest;
}

// A split or merge can leave an old parent link on the new root. It must be -1, or RowOf would
// climb on past the root.
void CContactRowSequence::SetRoot(int root)
{
    m_root = root;
    if (root >= 0)
        m_nodes[static_cast<size_t>(root)].parent = -1;
}

// Walks down by subtree sizes: with 2 rows on the left, row 5 becomes row 5 - 3 = 2 of the right
// side. A row outside the sequence ends at -1.
int CContactRowSequence::NodeAt(int row) const
{
    int node = m_root;
    while (node >= 0) {
        const Node& n = m_nodes[static_cast<size_t>(node)];
        const int leftSize = Size(n.left);
        if (row < leftSize) {
            node = n.left;
        } else if (row == leftSize) {
            return node;
        } else {
            row -= leftSize + 1;
            node = n.right;
        }
    }
    return -1;
}

// Climbs to the root and, on each step up from a right child, adds the parent and the parent's
// left side. A node with 1 row on its left, hanging to the right of a root with 4 on its left, is
// row 1 + 4 + 1 = 6.
int CContactRowSequence::RowOf(int node) const
{
    int row = Size(m_nodes[static_cast<size_t>(node)].left);
    for (int parent = m_nodes[static_cast<size_t>(node)].parent; parent >= 0;
         node = parent, parent = m_nodes[static_cast<size_t>(node)].parent) {
        const Node& p = m_nodes[static_cast<size_t>(parent)];
        if (p.right == node)
            row += Size(p.left) + 1;
    }
    return row;
}

// The returned node number stays valid through later inserts, moves and erasures of other rows,
// until this row is erased or the sequence is cleared or assigned anew.
int CContactRowSequence::Insert(int row, const ContactListRow& value)
{
    const int node = NewNode(value);
    int first = -1;
    int rest = -1;
    Split(m_root, row, first, rest);
    SetRoot(Merge(Merge(first, node), rest));
    return node;
}

void CContactRowSequence::Erase(int row)
{
    int first = -1;
    int rest = -1;
    int erased = -1;
    Split(m_root, row, first, rest);
    // The tree is passed by value, so rest can serve as both input and output. A row past the end
    // leaves erased at -1, and the sequence comes back unchanged.
    Split(rest, 1, erased, rest);
    SetRoot(Merge(first, rest));
    if (erased >= 0)
        m_free.push_back(erased);
}

// The target counts in the sequence without the moved row. Moving row 0 of A, B, C, D to 2 takes A
// out, splits B, C from D and gives B, C, A, D, so A ends at row 2. Its node number does not
// change.
void CContactRowSequence::Move(int from, int to)
{
    int first = -1;
    int rest = -1;
    int moved = -1;
    Split(m_root, from, first, rest);
    Split(rest, 1, moved, rest);
    Split(Merge(first, rest), to, first, rest);
    SetRoot(Merge(Merge(first, moved), rest));
}

int CContactRowSequence::Build(const std::vector<ContactListRow>& rows, std::vector<int>& nodes)
{
    // The right spine of the tree so far; a node of higher priority takes
    // the nodes below it as its left subtree. A node leaving the spine has
    // both subtrees complete.
    std::vector<int> spine;
    // Grown once for the whole batch, and at least doubled, rather than
    // node by node.
    if (const size_t needed = m_nodes.size() + rows.size(); needed > m_nodes.capacity())
        m_nodes.reserve(std::max(needed, 2 * m_nodes.capacity()));
    for (const ContactListRow& value : rows) {
        const int node = NewNode(value);
        nodes.push_back(node);
        int below = -1;
        // Example with priorities 5, 3, 8: 3 hangs to the right of 5, then 8 takes both off the
        // spine and gets 5, with 3 below it, as its left child.
        while (!spine.empty() && m_nodes[static_cast<size_t>(spine.back())].priority < m_nodes[static_cast<size_t>(node)].priority) {
            below = spine.back();
            spine.pop_back();
            Update(below);
        }
        m_nodes[static_cast<size_t>(node)].left = below;
        if (!spine.empty())
            m_nodes[static_cast<size_t>(spine.back())].right = node;
        spine.push_back(node);
    }
    // The spine is finished from the bottom up, because each size includes that of the node below.
    for (auto it = spine.rbegin(); it != spine.rend(); ++it)
        Update(*it);
    return spine.empty() ? -1 : spine.front();
}

// Node numbers handed out earlier are void after this; nodes receives the new ones in row order,
// and the caller has to replace its map with them.
void CContactRowSequence::Assign(const std::vector<ContactListRow>& rows, std::vector<int>& nodes)
{
    Clear();
    SetRoot(Build(rows, nodes));
}

// Unlike Assign, this leaves the numbers of the rows already present valid.
void CContactRowSequence::Append(const std::vector<ContactListRow>& rows, std::vector<int>& nodes)
{
    SetRoot(Merge(m_root, Build(rows, nodes)));
}

// Walks the tree from left to right with a stack of its own, so the result is in row order.
std::vector<int> CContactRowSequence::Nodes() const
{
    std::vector<int> nodes;
    nodes.reserve(static_cast<size_t>(Count()));
    std::vector<int> path;
    int node = m_root;
    while (node >= 0 || !path.empty()) {
        while (node >= 0) {
            path.push_back(node);
            node = m_nodes[static_cast<size_t>(node)].left;
        }
        node = path.back();
        path.pop_back();
        nodes.push_back(node);
        node = m_nodes[static_cast<size_t>(node)].right;
    }
    return nodes;
}

void CContactRowSequence::Reserve(int rows)
{
    m_nodes.reserve(static_cast<size_t>(rows));
}

void CContactRowSequence::Clear()
{
    m_nodes.clear();
    // The free list has to go with the nodes: a number left in it would point past the emptied
    // array at the next insert.
    m_free.clear();
    m_root = -1;
}

// ---- model -----------------------------------------------------------------

CContactListModel::CContactListModel(IContactListHost& host, QObject* parent)
    : QAbstractTableModel(parent), m_host(host)
{
}

int CContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int CContactListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kContactListColumns;
}

QVariant CContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Row& row = RowAt(index.row());
    if (role == Qt::CheckStateRole && index.column() == kMarkColumn)
        return row.marked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DecorationRole && index.column() == kMarkColumn && m_showIcons)
        return ContactCardIcon();
    if (role != Qt::DisplayRole)
        return {};
    // Formatted anew for each request and not stored, so a change of the name format needs only a
    // repaint, which RefreshNames asks for.
    if (index.column() == kFullNameColumn)
        return QString::fromStdString(m_host.FormatFullName(*row.info));
    const std::string_view text = ContactColumnText(*row.info, index.column());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool CContactListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= Count() || index.column() != kMarkColumn || role != Qt::CheckStateRole)
        return false;
    const bool marked = value.toInt() == Qt::Checked;
    Row& row = m_rows.Value(m_rows.NodeAt(index.row()));
    // Setting the same mark again succeeds without a signal or a call to the host.
    if (row.marked == marked)
        return true;
    row.marked = marked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // The user's click: the view stores the mark.
    m_host.OnMarkChanged(row.info->contactId, marked);
    return true;
}

Qt::ItemFlags CContactListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    if (index.column() == kMarkColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kContactListColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromStdString(LoadStringResource(kFirstColumnTitle + static_cast<uint32_t>(section)));
}

// A contact id may stand in the list only once: a second row with the same id would take over the
// entry, and the first could no longer be found.
void CContactListModel::IndexNodes(const std::vector<int>& nodes)
{
    for (const int node : nodes)
        m_nodeOf[m_rows.Value(node).info->contactId] = node;
}

void CContactListModel::Clear()
{
    beginResetModel();
    m_rows.Clear();
    m_nodeOf.clear();
    endResetModel();
}

void CContactListModel::Reserve(int rows)
{
    m_rows.Reserve(rows);
    m_nodeOf.reserve(static_cast<size_t>(rows));
}

// The rows go to the end in the order given; sorting is up to the caller. An empty batch returns
// early because Qt expects a range with at least one row.
void CContactListModel::Append(const std::vector<Row>& rows)
{
    if (rows.empty())
        return;
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    std::vector<int> nodes;
    nodes.reserve(rows.size());
    m_rows.Append(rows, nodes);
    IndexNodes(nodes);
    endInsertRows();
}

void CContactListModel::InsertAt(int row, const Row& added)
{
    beginInsertRows(QModelIndex(), row, row);
    m_nodeOf[added.info->contactId] = m_rows.Insert(row, added);
    endInsertRows();
}

void CContactListModel::RemoveAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    // The map entry goes first, while the row can still be read for its contact id.
    m_nodeOf.erase(RowAt(row).info->contactId);
    m_rows.Erase(row);
    endRemoveRows();
}

// Rebuilds the tree from the rows that stay, so the cost hardly depends on how many go. The reset
// invalidates the selection and the current index, which RemoveRowsWhere puts back. When no row
// goes, there is no reset.
bool CContactListModel::RemoveWhere(const std::function<bool(const CONTACT_INFO&)>& gone)
{
    std::vector<Row> kept = Rows();
    const size_t before = kept.size();
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Row& row) { return gone(*row.info); }), kept.end());
    if (kept.size() == before)
        return false;
    beginResetModel();
    m_nodeOf.clear();
    std::vector<int> nodes;
    nodes.reserve(kept.size());
    m_rows.Assign(kept, nodes);
    IndexNodes(nodes);
    endResetModel();
    return true;
}

void CContactListModel::MoveRow(int from, int to)
{
    if (from == to)
        return;
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    m_rows.Move(from, to);

    // The few persistent indexes (selection, current, hover) follow their rows.
    QModelIndexList before;
    QModelIndexList after;
    for (const QModelIndex& index : persistentIndexList()) {
        const int row = index.row();
        if (row < first || row > last)
            continue;
        // Moving row 2 to 5 sends an index on row 2 to 5 and one on row 4 to 3; moving 5 to 2
        // sends one on row 3 to 4.
        const int moved = row == from ? to : (from < to ? row - 1 : row + 1);
        before.append(index);
        after.append(this->index(moved, index.column()));
    }
    if (!before.isEmpty())
        changePersistentIndexList(before, after);
    // The rows between the two places all show another contact now, so the whole span is
    // repainted, not only the moved row.
    emit dataChanged(index(first, 0), index(last, kContactListColumns - 1));
}

// old must be the model's present rows and order must name each of them once, because the
// persistent indexes are translated through it. The order {2, 0, 1} gives newRowOf {1, 2, 0}: an
// index on row 0 moves to row 1.
void CContactListModel::Reorder(const std::vector<Row>& old, const std::vector<int>& order)
{
    emit layoutAboutToBeChanged();
    // Taken after the signal, since views may create persistent indexes in answer to it, and these
    // have to move too.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(old.size());
    std::vector<Row> rows;
    rows.reserve(old.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rows.push_back(old[static_cast<size_t>(order[i])]);
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    std::vector<int> nodes;
    nodes.reserve(rows.size());
    m_rows.Assign(rows, nodes);
    // The same contacts: each entry takes its new node in place.
    IndexNodes(nodes);
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[static_cast<size_t>(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Finds the node by id and counts its row by climbing the tree, so no stored row numbers need
// correcting after an insert or a removal. -1 when the contact is not listed.
int CContactListModel::FindRow(int32_t contactId) const
{
    const auto it = m_nodeOf.find(contactId);
    return it == m_nodeOf.end() ? -1 : m_rows.RowOf(it->second);
}

std::vector<CContactListModel::Row> CContactListModel::Rows() const
{
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(Count()));
    for (const int node : m_rows.Nodes())
        rows.push_back(m_rows.Value(node));
    return rows;
}

// For marks set by the program: unlike setData it does not tell the host. The row must exist.
void CContactListModel::SetMark(int row, bool marked)
{
    m_rows.Value(m_rows.NodeAt(row)).marked = marked;
    const QModelIndex cell = index(row, kMarkColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void CContactListModel::SetShowIcons(bool show)
{
    if (show == m_showIcons)
        return;
    m_showIcons = show;
    if (Count() > 0)
        emit dataChanged(index(0, kMarkColumn), index(Count() - 1, kMarkColumn), {Qt::DecorationRole});
}

// ---- view ------------------------------------------------------------------

CContactListCtrl::CContactListCtrl(IContactListHost& host, QWidget* parent)
    : QTableView(parent), m_host(host), m_model(host, this)
{
    // Comes first because setModel makes the selection model connected below and gives the header
    // its columns.
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::LinkAction);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < kContactListColumns; ++column)
        setColumnWidth(column, column == kMarkColumn ? 50 : (column == kFullNameColumn ? 150 : 100));
    header->setSortIndicatorShown(true);
    header->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // An invalid index, as when the selection is cleared, is not reported to the host.
                if (current.isValid() && !m_restoring)
                    m_host.NotifySelectionChanged(m_model.RowAt(current.row()).info->contactId);
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { m_host.OnRowDoubleClick(); });
}

// Places the columns from left to right. While order names no column twice, each move shifts only
// columns that are not placed yet. An entry out of range is skipped and its place keeps what is
// there.
void CContactListCtrl::SetColumnOrder(const ContactColumnOrder& order)
{
    QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < kContactListColumns; ++visual) {
        const int logical = order[static_cast<size_t>(visual)];
        if (logical < 0 || logical >= kContactListColumns)
            continue;
        header->moveSection(header->visualIndex(logical), visual);
    }
}

ContactColumnOrder CContactListCtrl::GetColumnOrder() const
{
    ContactColumnOrder order{};
    for (int visual = 0; visual < kContactListColumns; ++visual)
        order[static_cast<size_t>(visual)] = horizontalHeader()->logicalIndex(visual);
    return order;
}

// A column that cannot be sorted leaves the sort column as it was, but the direction still
// applies. The sort is stable: sorting by one column and then by another leaves rows equal in the
// second in the order of the first.
void CContactListCtrl::SetSort(int column, bool ascending)
{
    m_previousSortColumn = m_sortColumn;
    if (column > kMarkColumn && column < kContactListColumns)
        m_sortColumn = column;
    m_ascending = ascending;
    horizontalHeader()->setSortIndicator(m_sortColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    SortRows();
}

void CContactListCtrl::OnColumnClick(int column)
{
    if (column == kMarkColumn || column < 0 || column >= kContactListColumns) {
        // The header moved its indicator on its own: put it back.
        horizontalHeader()->setSortIndicator(m_sortColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    // A click on the current sort column turns the direction; a click on another one keeps it.
    if (column == m_sortColumn)
        SetSort(column, !m_ascending);
    else
        SetSort(column, m_ascending);
    // The host hears only of the user's clicks; a SetSort by the program does not come back to it.
    m_host.OnSortChanged(m_sortColumn, m_ascending);
}

void CContactListCtrl::SortRows()
{
    CContactStatusTextScope progress(33390);
    std::vector<CContactListModel::Row> rows = m_model.Rows();
    const std::vector<int> order = SortedOrder(rows, m_sortColumn, m_ascending, m_host);
    m_model.Reorder(rows, order);
    if (const int selected = GetSelectedRow(); selected >= 0)
        scrollTo(m_model.index(selected, 0));
}

// Sorts the given rows among themselves and appends them without merging them into rows already
// there, so it is meant for an empty list.
void CContactListCtrl::FillRows(const std::vector<CContactListModel::Row>& rows)
{
    CContactStatusTextScope progress(33390);
    const std::vector<int> order = SortedOrder(rows, m_sortColumn, m_ascending, m_host);
    std::vector<CContactListModel::Row> sorted;
    sorted.reserve(rows.size());
    for (const int row : order)
        sorted.push_back(rows[static_cast<size_t>(row)]);
    m_model.Append(sorted);
}

// Gives the place for the key within low to high, before the rows equal to it or after them. In a,
// b, b, c the key b gives 1 with afterEqual false and 3 with it true. Among 20,000 rows about 15
// keys are made.
int CContactListCtrl::Bound(const CONTACT_INFO& info, int low, int high, bool afterEqual) const
{
    const auto key = KeyOf(info, m_sortColumn, m_host);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int order = CompareKeys(key, KeyOf(*m_model.RowAt(middle).info, m_sortColumn, m_host), m_sortColumn, m_ascending);
        if (order > 0 || (afterEqual && order == 0))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CContactListCtrl::ReserveRows(int rows)
{
    m_model.Reserve(rows);
}

// Takes the rows as they come. They must already be in the current order, or SortRows must follow,
// before Bound can be relied on.
void CContactListCtrl::AppendRows(const std::vector<CContactListModel::Row>& rows)
{
    m_model.Append(rows);
}

// A new row goes before the rows equal to it. The list keeps the pointer, so info must live as
// long as the row.
int CContactListCtrl::InsertRowSorted(const CONTACT_INFO* info, bool marked)
{
    const int row = Bound(*info, 0, m_model.Count(), false);
    m_model.InsertAt(row, {info, marked});
    return row;
}

void CContactListCtrl::PlaceRow(int32_t contactId)
{
    // The info must hold its new values already, and this row may be the only one out of order.
    const int from = m_model.FindRow(contactId);
    if (from < 0)
        return;
    // Where a stable sort puts the row: it stays while it is in order with
    // its neighbours; moving up it goes after the rows equal to it, moving
    // down before them.
    const CONTACT_INFO& info = *m_model.RowAt(from).info;
    const auto key = KeyOf(info, m_sortColumn, m_host);
    const auto compareWith = [&](int row) {
        return CompareKeys(key, KeyOf(*m_model.RowAt(row).info, m_sortColumn, m_host), m_sortColumn, m_ascending);
    };
    // With keys a, c, d, b and from 3, b is less than d, so Bound searches rows 0-1 and gives 1.
    // With d, a, b, e and from 0, it searches from row 2 and gives 3; less 1 for the row's own old
    // place, d goes to 2.
    int to = from;
    if (from > 0 && compareWith(from - 1) < 0)
        to = Bound(info, 0, from - 1, true);
    else if (from + 1 < m_model.Count() && compareWith(from + 1) > 0)
        to = Bound(info, from + 2, m_model.Count(), false) - 1;
    // A row that keeps its place still has to be repainted, since its texts may have changed.
    if (to != from)
        m_model.MoveRow(from, to);
    else
        emit m_model.dataChanged(m_model.index(from, 0), m_model.index(from, kContactListColumns - 1));
}

void CContactListCtrl::RemoveRowOf(int32_t contactId)
{
    if (const int row = m_model.FindRow(contactId); row >= 0)
        m_model.RemoveAt(row);
}

void CContactListCtrl::RemoveRowsWhere(const std::function<bool(const CONTACT_INFO&)>& gone)
{
    // The model is reset: the current row and the selection are put back
    // on their contact when it stays, without telling the pane again.
    const QModelIndex current = currentIndex();
    const int32_t currentId = current.isValid() ? m_model.RowAt(current.row()).info->contactId : -1;
    const int selected = GetSelectedRow();
    // The current row can be without the selection. In that case only the current index is put
    // back, and NoUpdate leaves the selection empty.
    const bool currentSelected = selected >= 0 && selected == current.row();
    const int scrolled = verticalScrollBar()->value();
    if (!m_model.RemoveWhere(gone))
        return;
    // When the current contact is among those removed, the list is left without a current row.
    if (const int row = m_model.FindRow(currentId); row >= 0) {
        m_restoring = true;
        const QModelIndex cell = m_model.index(row, current.column());
        selectionModel()->setCurrentIndex(cell, currentSelected
                                                     ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                     : QItemSelectionModel::NoUpdate);
        m_restoring = false;
    }
    verticalScrollBar()->setValue(scrolled);
}

void CContactListCtrl::Clear()
{
    m_model.Clear();
}

void CContactListCtrl::SetRowMark(int32_t contactId, bool marked)
{
    if (const int row = m_model.FindRow(contactId); row >= 0)
        m_model.SetMark(row, marked);
}

// The rows keep their places; when the list is sorted by name, the new names take effect on the
// order only with the next SortRows.
void CContactListCtrl::RefreshNames()
{
    if (m_model.Count() > 0)
        emit m_model.dataChanged(m_model.index(0, kFullNameColumn), m_model.index(m_model.Count() - 1, kFullNameColumn));
}

int32_t CContactListCtrl::SelectRow(int row)
{
    // An empty list has to be dealt with before the clamp, whose upper bound would otherwise lie
    // below its lower one.
    if (m_model.Count() == 0)
        return -1;
    // In a list of 5 rows, 9 becomes 4 and -3 becomes 0, so stepping past either end stays on the
    // last or first row.
    row = std::clamp(row, 0, m_model.Count() - 1);
    // The column shown leftmost, which may be any one after the user has moved the columns.
    const QModelIndex cell = m_model.index(row, horizontalHeader()->logicalIndex(0));
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(cell);
    return m_model.RowAt(row).info->contactId;
}

void CContactListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The base class may also scroll sideways to the cell's column; the old position is put back
    // so that only the rows move.
    const int x = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(x);
}

int32_t CContactListCtrl::SelectFirstRow()
{
    return SelectRow(0);
}

int32_t CContactListCtrl::SelectLastRow()
{
    return SelectRow(m_model.Count() - 1);
}

// With nothing selected, stepping forward starts at the first row, and stepping back at the last.
int32_t CContactListCtrl::SelectNextRow()
{
    const int selected = GetSelectedRow();
    return selected < 0 ? SelectFirstRow() : SelectRow(selected + 1);
}

int32_t CContactListCtrl::SelectPreviousRow()
{
    const int selected = GetSelectedRow();
    return selected < 0 ? SelectLastRow() : SelectRow(selected - 1);
}

void CContactListCtrl::SelectRowOf(int32_t contactId)
{
    if (const int row = m_model.FindRow(contactId); row >= 0)
        SelectRow(row);
}

int CContactListCtrl::GetSelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.front().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    return first;
}

void CContactListCtrl::ClearSelection()
{
    // clear() drops the current index along with the selection, so that choosing the same row
    // later counts as a change again.
    selectionModel()->clear();
}

// Replaces the base class's drag of cell data with what the host provides for the selected
// contact. When the host has nothing for it, no drag starts.
void CContactListCtrl::startDrag(Qt::DropActions)
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    std::unique_ptr<QMimeData> data = m_host.DragData(m_model.RowAt(row).info->contactId);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data, hence the release.
    drag->setMimeData(data.release());
    drag->setPixmap(ContactCardIcon());
    drag->exec(Qt::LinkAction, Qt::LinkAction);
}
