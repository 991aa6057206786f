// The schema builder.
#include "cache/SchemaBuilder.h"

#include "cache/CacheSchema.h"
#include "cache/DataUpgrade.h"
#include "cache/OLEDBImpl.h"
#include "cache/StructCheck.h"
#include "platform/db/Statement.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

using COledb_error = COLEDBImpl::COledb_error;

// The sizes are compared first because strncasecmp stops after a.size() characters: without that
// test "Events" would equal "EventsX". The views need not end in a null. Case is ignored because
// SQLite ignores it in table, column and index names.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Text of nothing but white space gives an empty string, which SplitItems relies on to drop an
// empty last item. The cast to unsigned char matters, since isspace is undefined for negative char
// values.
std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// The first token of an item and the rest; a quoted token loses its quotes.
std::string FirstToken(std::string_view s, size_t* end = nullptr)
{
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::string token;
    // An opening bracket is closed by its counterpart, the other two quote characters by
    // themselves. An unquoted token also ends at a parenthesis, so "CHECK(x > 0)" gives CHECK just
    // as "CHECK (x > 0)" does.
    if (i < s.size() && (s[i] == '"' || s[i] == '[' || s[i] == '`')) {
        char close = s[i] == '[' ? ']' : s[i];
        for (++i; i < s.size(); ++i) {
            if (s[i] == close) {
                // A doubled quote inside a quoted name stands for one quote character: "a""b"
                // gives a"b. Brackets have no such escape, so the first ] ends the name.
                if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                    token += close;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            token += s[i];
        }
    } else {
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '(') token += s[i++];
    }
    // The position is just past the token, and past the closing quote if there was one, so
    // ParseTable can go on from there to read a constraint's name.
    if (end) *end = i;
    return token;
}

// Splits the text between the outermost parentheses at the commas that are
// outside quotes and inner parentheses.
std::vector<std::string> SplitItems(const std::string& sql)
{
    std::vector<std::string> items;
    // The first opening and the last closing parenthesis bound the list, so the inner ones of
    // VARCHAR(255) or of a key's column list stay within it. A statement without such a pair gives
    // no items.
    size_t open = sql.find('(');
    size_t close = sql.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return items;
    int depth = 0;
    char quote = 0;
    std::string current;
    for (size_t i = open + 1; i < close; ++i) {
        char ch = sql[i];
        // Inside quotes only the closing character counts; commas and parentheses are plain text.
        // A doubled quote needs no case of its own: the first one closes the quoted text and the
        // second opens it again at once.
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"' || ch == '`') {
            quote = ch;
        } else if (ch == '[') {
            quote = ']';
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            // Only commas at depth 0 separate items. "A INTEGER, PRIMARY KEY (A, B)" gives two
            // items, because the comma between A and B is met at depth 1.
            --depth;
        } else if (ch == ',' && depth == 0) {
            items.push_back(Trim(current));
            current.clear();
            continue;
        }
        current += ch;
    }
    // The last item has no comma after it, so it is added here, unless only white space is left.
    if (!Trim(current).empty()) items.push_back(Trim(current));
    return items;
}

// One table as its CREATE TABLE statement declares it.
struct TableItem {
    // True for a column, false for a table constraint. The lookups test it first, so a column and
    // a constraint of the same name are not mistaken for each other.
    bool column;
    std::string name;  // column name, or constraint name ("" when unnamed)
    // The whole declaration as written. Rebuild puts this text into the new CREATE TABLE, so a
    // change of type has to be made here; name serves for lookups and for the column lists of the
    // copy.
    std::string text;
};

// Items keep the order of the statement. Execute edits this copy and hands it to Rebuild; until
// then the database is unchanged.
struct TableDef {
    std::string name;
    std::vector<TableItem> items;

    // The result points into items, so adding or erasing an item makes it invalid. Null when no
    // column has the name.
    TableItem* Column(std::string_view column)
    {
        for (TableItem& item : items)
            if (item.column && SameName(item.name, column)) return &item;
        return nullptr;
    }
    bool HasColumn(std::string_view column) const
    {
        return std::any_of(items.begin(), items.end(),
                           [&](const TableItem& item) { return item.column && SameName(item.name, column); });
    }
    // Unnamed constraints are passed over: they have an empty name and cannot be addressed by a
    // DROP CONSTRAINT.
    TableItem* Constraint(std::string_view constraint)
    {
        for (TableItem& item : items)
            if (!item.column && !item.name.empty() && SameName(item.name, constraint)) return &item;
        return nullptr;
    }
};

// An item is a constraint when its first word is one of the five that can open a table constraint;
// anything else is a column. "CONSTRAINT Alarms_FK0 FOREIGN KEY (...)" gets the name Alarms_FK0,
// read from behind the first word, while "PRIMARY KEY (...)" gets an empty one.
TableDef ParseTable(const std::string& name, const std::string& sql)
{
    TableDef def{name, {}};
    for (const std::string& text : SplitItems(sql)) {
        size_t end = 0;
        std::string first = FirstToken(text, &end);
        if (SameName(first, "CONSTRAINT")) {
            def.items.push_back({false, FirstToken(std::string_view(text).substr(end)), text});
        } else if (SameName(first, "PRIMARY") || SameName(first, "FOREIGN") || SameName(first, "UNIQUE") ||
                   SameName(first, "CHECK")) {
            def.items.push_back({false, std::string(), text});
        } else {
            def.items.push_back({true, first, text});
        }
    }
    return def;
}

// The columns an index statement names, without quotes, order or collation.
std::vector<std::string> IndexColumns(const std::string& sql)
{
    std::vector<std::string> columns;
    // Each item is cut down to its first token: "(a COLLATE NOCASE, b DESC)" gives a and b.
    for (const std::string& item : SplitItems(sql)) columns.push_back(FirstToken(item));
    return columns;
}

// Looks the column up in the current schema, not in the database. Null means that the schema has
// no such column, which can happen for a column that only older files have.
const CacheColumn* SchemaColumn(std::string_view table, std::string_view column)
{
    for (const CacheTable& t : CacheSchemaTables()) {
        if (!SameName(t.name, table)) continue;
        for (const CacheColumn& c : t.columns)
            if (SameName(c.name, column)) return &c;
    }
    return nullptr;
}

// What a NOT NULL column of that declared type holds when nothing was stored.
const char* DefaultFor(std::string_view type)
{
    int32_t length = 0;
    // Type code 129 takes an empty string literal, every other code a zero. The result is SQL
    // text, quotes included, ready to be put into a DEFAULT clause or a COALESCE.
    return OleDbTypeOfDeclaredType(std::string(type), &length) == 129 ? "''" : "0";
}

// A column declaration: the type as the statement gives it, NOT NULL with a
// default, and the schema's letter-case rule for key columns. A column the
// schema lets hold null (Resources.Information) keeps doing so, as it does in
// a file built new: the writes store null there.
std::string ColumnDeclaration(std::string_view table, const std::string& column, const std::string& type)
{
    const CacheColumn* known = SchemaColumn(table, column);
    // A column the schema doesn't know is made NOT NULL as well. The default is needed because
    // SQLite refuses to add a NOT NULL column to a table without a default other than null, and it
    // also fills the rows that are already there.
    std::string text = column + " " + type + (known && known->nullable ? "" : " NOT NULL") + " DEFAULT " +
                       DefaultFor(type);
    if (known && known->noCase) text += " COLLATE NOCASE";
    return text;
}

// The words of a statement; the rest after the n-th word on request.
std::vector<std::string> Words(const std::string& s)
{
    // Words are split at white space only, quotes and parentheses having no meaning here. So names
    // in the chain statements must hold no spaces, and a type such as VARCHAR(255) must be written
    // as one word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > b) words.push_back(s.substr(b, i - b));
    }
    return words;
}

// Keeps the spacing and punctuation of the rest, which joining the words again would not. With n =
// 6, "ALTER TABLE Alarms ADD CONSTRAINT Alarms_FK1 FOREIGN KEY (ScheduledForID) ..." leaves the
// text from FOREIGN on.
std::string RestAfterWords(const std::string& s, size_t n)
{
    size_t i = 0;
    for (size_t w = 0; w < n; ++w) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    return Trim(std::string_view(s).substr(i));
}

// The catalogue and the statements of one build, on one session.
class CCatalogue {
public:
    explicit CCatalogue(CSession& session) : m_session(session) {}

    // Raises with the error held by the session, so it is to be called right after the call that
    // failed. As it does not return, the callers go on without a return of their own.
    [[noreturn]] void Fail(HRESULT hr) const { RaiseSessionError(m_session, hr); }

    void Exec(const std::string& sql)
    {
        CStatement statement;
        HRESULT hr = statement.Prepare(m_session, sql);
        if (SUCCEEDED(hr)) hr = statement.Execute();
        if (FAILED(hr)) Fail(hr);
    }

    // Type is the catalogue's word for the object, "table" or "index". The search covers the whole
    // database, whichever table an index belongs to.
    bool Exists(const char* type, std::string_view name)
    {
        CStatement query;
        HRESULT hr = query.Prepare(m_session, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE");
        query.BindAll(type, name);
        if (SUCCEEDED(hr)) hr = query.Step();
        if (FAILED(hr)) Fail(hr);
        // S_OK from Step means that a row was found; another success code means that there was
        // none.
        return hr == S_OK;
    }

    // The table's declaration; raises when the table is missing.
    TableDef Table(const std::string& name)
    {
        CStatement query;
        HRESULT hr = query.Prepare(m_session, "SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                              "AND name = ? COLLATE NOCASE");
        query.Bind(1, name);
        if (SUCCEEDED(hr)) hr = query.Step();
        if (FAILED(hr)) Fail(hr);
        if (hr != S_OK) throw COledb_error("no such table: " + name, DB_E_NOTABLE);
        // The name is taken from the catalogue, not from the argument, so later statements use the
        // table's stored spelling even when the chain writes it in another letter case.
        return ParseTable(query.Text(0), query.Text(1));
    }

    // Declared type and NOT NULL flag of a column, from the pragma.
    bool ColumnInfo(const std::string& table, std::string_view column, std::string& type, bool& notNull)
    {
        // In the rows of table_info, field 1 is the column's name, 2 its declared type and 3 its
        // NOT NULL flag. When the column is missing the result is false and the two output
        // arguments keep the values they had.
        CStatement query;
        HRESULT hr = query.Prepare(m_session, "PRAGMA table_info(" + QuoteIdentifier(table) + ")");
        if (FAILED(hr)) Fail(hr);
        while ((hr = query.Step()) == S_OK) {
            if (SameName(query.Text(1), column)) {
                type = query.Text(2);
                notNull = query.Int(3) != 0;
                return true;
            }
        }
        if (FAILED(hr)) Fail(hr);
        return false;
    }

    // Replaces the table by one declared as def; altered columns take their
    // type's default where a row held null.
    void Rebuild(const TableDef& def, const std::vector<std::string>& altered)
    {
        // The caller has already edited def, so the table is read again as it still stands.
        // Comparing the two shows which columns have data to copy.
        const TableDef old = Table(def.name);
        // The index statements must be collected before the table is dropped, because SQLite drops
        // a table's indexes with it.
        std::vector<std::string> indexes;
        {
            CStatement query;
            // Indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE have a null sql. They
            // are left out here, as the new CREATE TABLE brings its own.
            HRESULT hr = query.Prepare(m_session, "SELECT sql FROM sqlite_master WHERE type = 'index' "
                                                  "AND tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL ORDER BY rowid");
            query.Bind(1, def.name);
            if (FAILED(hr)) Fail(hr);
            while ((hr = query.Step()) == S_OK) indexes.push_back(query.Text(0));
            if (FAILED(hr)) Fail(hr);
        }
        const std::string scratch = QuoteIdentifier(def.name + "_rebuild");
        std::string create = "CREATE TABLE " + scratch + " (";
        std::string columns, values;
        bool first = true;
        for (const TableItem& item : def.items) {
            if (!first) create += ", ";
            first = false;
            create += item.text;
            if (!item.column) continue;
            // A column that the old table lacks stays out of the copy, so its rows take the
            // default of its declaration.
            if (!old.HasColumn(item.name)) continue;
            if (!columns.empty()) {
                columns += ", ";
                values += ", ";
            }
            // The two lists grow in step: the n-th value fills the n-th column. Naming the columns
            // on both sides makes the copy independent of their order in either table.
            columns += QuoteIdentifier(item.name);
            bool isAltered = std::any_of(altered.begin(), altered.end(),
                                         [&](const std::string& a) { return SameName(a, item.name); });
            if (isAltered) {
                // The second word of a column's text is its type, as ColumnDeclaration writes it:
                // "name type ...". It picks the value that replaces null; for a type whose default
                // is 0 the value is COALESCE(column, 0). Without it a null in an old row would
                // break the new NOT NULL and fail the copy.
                std::string type = Words(item.text).size() > 1 ? Words(item.text)[1] : "";
                values += "COALESCE(" + QuoteIdentifier(item.name) + ", " + DefaultFor(type) + ")";
            } else {
                values += QuoteIdentifier(item.name);
            }
        }
        create += ")";
        Exec(create);
        if (!columns.empty())
            Exec("INSERT INTO " + scratch + " (" + columns + ") SELECT " + values + " FROM " +
                 QuoteIdentifier(def.name));
        // The old table is dropped only after its rows are copied, and its name is free for the
        // rename only after the drop. A failure in between raises, and the transaction around the
        // build is what brings the old table back.
        Exec("DROP TABLE " + QuoteIdentifier(def.name));
        Exec("ALTER TABLE " + scratch + " RENAME TO " + QuoteIdentifier(def.name));
        // The saved statements name the table by its old name, so they can run only after the
        // rename. One that names a column no longer in def is left out, since it would fail.
        for (const std::string& index : indexes) {
            std::vector<std::string> names = IndexColumns(index);
            bool kept = std::all_of(names.begin(), names.end(), [&](const std::string& c) { return def.HasColumn(c); });
            if (kept) Exec(index);
        }
    }

private:
    // Not owned: the session must outlive the catalogue object.
    CSession& m_session;
};

// Raises, in contrast to the outcome Refused, which is handed back to the chain. For statements
// the builder doesn't know and for refusals the chain can't accept.
[[noreturn]] void Refusal(const std::string& text)
{
    throw COledb_error(text, DB_E_ERRORSINCOMMAND);
}

} // namespace

CSchemaBuilder::CSchemaBuilder(CSession& session, int32_t dataMajor, int32_t dataMinor)
    : m_session(session), m_major(dataMajor), m_minor(dataMinor)
{
}

CSchemaBuilder::Outcome CSchemaBuilder::CreateTable(const char* name)
{
    CCatalogue catalogue(m_session);
    // Refused is the usual answer for an existing file, and RunChains takes it as the sign to run
    // the table's upgrade steps. A table just created has the current structure and skips them.
    if (catalogue.Exists("table", name)) return Refused;
    for (const CacheTable& table : CacheSchemaTables()) {
        if (std::strcmp(table.name, name) != 0) continue;
        catalogue.Exec(CreateTableStatement(table));
        for (const std::string& index : CreateIndexStatements(table)) {
            // Index names are shared by the whole database, so an index of another table can stand
            // in the way. The name is the third word of "CREATE INDEX name" and the fourth of
            // "CREATE UNIQUE INDEX name", hence 2 or 3 counted from zero.
            std::vector<std::string> words = Words(index);
            // "CREATE [UNIQUE] INDEX name ...": an index of that name elsewhere
            // is a refusal that the chain does not allow.
            const std::string& indexName = words[words[1] == "UNIQUE" ? 3 : 2];
            if (catalogue.Exists("index", indexName)) Refusal("index " + indexName + " already exists");
            catalogue.Exec(index);
        }
        return Done;
    }
    // Reached when the schema has no table of that exact name; unlike the catalogue lookup, the
    // comparison above minds letter case.
    Refusal(std::string("no definition of table ") + name);
}

CSchemaBuilder::Outcome CSchemaBuilder::Execute(const std::string& statement)
{
    CCatalogue catalogue(m_session);
    // In "ALTER TABLE Events ADD COLUMN LabelID INTEGER NOT NULL", w[2] is the table, w[5] the
    // column and w[6] the type. The words after the type are not read: ColumnDeclaration decides
    // from the schema whether the column may hold null.
    const std::vector<std::string> w = Words(statement);
    // False for a position past the end, so short statements can be tested without a length check
    // first.
    auto is = [&](size_t i, const char* word) { return i < w.size() && SameName(w[i], word); };

    if (is(0, "DROP") && is(1, "TABLE") && w.size() == 3) {
        if (!catalogue.Exists("table", w[2])) return Refused;
        catalogue.Exec("DROP TABLE " + QuoteIdentifier(w[2]));
        return Done;
    }
    // The statement runs unchanged, so it must be valid SQLite as it stands. CREATE UNIQUE INDEX
    // does not match this form and ends as an unsupported statement.
    if (is(0, "CREATE") && is(1, "INDEX") && w.size() >= 5 && is(3, "ON")) {
        if (catalogue.Exists("index", w[2])) return Refused;
        catalogue.Exec(statement);
        return Done;
    }
    // Everything below is an ALTER TABLE of at least six words, which makes w[2] and w[5] safe to
    // read. A missing table raises in Table and is not reported as Refused.
    if (!(is(0, "ALTER") && is(1, "TABLE") && w.size() >= 6)) Refusal("unsupported statement: " + statement);

    TableDef table = catalogue.Table(w[2]);
    const std::string& what = w[5];
    if (is(3, "ADD") && is(4, "COLUMN") && w.size() >= 7) {
        // This refusal is what the chains test to learn whether a file already has a group of
        // columns.
        if (table.Column(what)) return Refused;
        catalogue.Exec("ALTER TABLE " + QuoteIdentifier(table.name) + " ADD COLUMN " +
                       ColumnDeclaration(table.name, what, w[6]));
        return Done;
    }
    if (is(3, "ALTER") && is(4, "COLUMN") && w.size() >= 7) {
        TableItem* column = table.Column(what);
        if (!column) return Refused;
        std::string type;
        bool notNull = false;
        catalogue.ColumnInfo(table.name, what, type, notNull);
        // Types are compared by code and length, not by spelling, so two names for the same type
        // count as equal. VARCHAR(100) against VARCHAR(255) has to differ in length to be rebuilt.
        // A column that allows null is rebuilt even when its type matches.
        int32_t haveLength = 0, wantLength = 0;
        if (notNull && OleDbTypeOfDeclaredType(type, &haveLength) == OleDbTypeOfDeclaredType(w[6], &wantLength) &&
            haveLength == wantLength)
            return Done;  // already so: nothing to rebuild
        // Keeps the column's stored name and its place among the items, but writes the declaration
        // anew, so a former default or collation gives way to the one ColumnDeclaration chooses.
        column->text = ColumnDeclaration(table.name, column->name, w[6]);
        catalogue.Rebuild(table, {column->name});
        return Done;
    }
    if (is(3, "DROP") && is(4, "COLUMN")) {
        auto it = std::find_if(table.items.begin(), table.items.end(),
                               [&](const TableItem& i) { return i.column && SameName(i.name, what); });
        if (it == table.items.end()) return Refused;
        // Only the column's own item goes. A table constraint that still names it would make the
        // new CREATE TABLE fail, so such a constraint has to be dropped first.
        table.items.erase(it);
        catalogue.Rebuild(table, {});
        return Done;
    }
    if (is(3, "DROP") && is(4, "CONSTRAINT")) {
        auto it = std::find_if(table.items.begin(), table.items.end(),
                               [&](const TableItem& i) { return !i.column && SameName(i.name, what); });
        if (it == table.items.end()) return Refused;
        table.items.erase(it);
        catalogue.Rebuild(table, {});
        return Done;
    }
    if (is(3, "ADD") && is(4, "CONSTRAINT") && w.size() >= 7) {
        if (table.Constraint(what)) return Refused;
        // The new constraint goes to the end because SQLite wants table constraints after the
        // columns. The first six words end with the constraint's name; the rest is its definition.
        // For a primary key, rows that are duplicates under the new key make the copy fail, and
        // the build raises.
        table.items.push_back({false, what, "CONSTRAINT " + what + " " + RestAfterWords(statement, 6)});
        catalogue.Rebuild(table, {});
        return Done;
    }
    Refusal("unsupported statement: " + statement);
}

void CSchemaBuilder::AddLaterIndexes()
{
    // The outcome is ignored on purpose: Refused means that the index is there already, so the
    // call can be repeated.
    for (const char* name : LaterCacheIndexes()) Execute(CreateIndexStatement(name));
}

void CSchemaBuilder::Must(const std::string& statement)
{
    if (Execute(statement) != Done) Refusal("statement refused: " + statement);
}

void CSchemaBuilder::Run()
{
    // With a transaction already open the builder neither commits nor rolls back; an exception
    // goes to the caller, who has to end the transaction.
    if (m_session.InTransaction()) {
        RunChains();
        return;
    }
    HRESULT hr = m_session.StartTransaction();
    if (FAILED(hr)) CCatalogue(m_session).Fail(hr);
    try {
        RunChains();
    } catch (...) {
        // Catches everything, so that no kind of exception leaves the transaction open, and passes
        // the original one on.
        m_session.Abort();
        throw;
    }
    hr = m_session.Commit();
    if (FAILED(hr)) CCatalogue(m_session).Fail(hr);
}

void CSchemaBuilder::RunChains()
{
    // run hands back the outcome for the chain to act on or ignore; must turns a refusal into an
    // exception. In most groups below the first statement is a probe made with run, and the rest,
    // made with must, rely on what it found.
    auto run = [this](const char* s) { return Execute(s); };
    auto must = [this](const char* s) { Must(s); };

    if (CreateTable("Servers") == Refused) {
        // Done means that the file is older than this group of columns, so none of the others may
        // exist yet. When the probe is refused the columns are there, and the next branch brings
        // the three update times to DOUBLE. ALTER COLUMN also gives Done when nothing needs
        // changing, so these steps can run on every build.
        if (run("ALTER TABLE Servers ADD COLUMN OldContactCount INTEGER NOT NULL") == Done) {
            must("ALTER TABLE Servers ADD COLUMN OldCategoryCount INTEGER NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN OldCustomFieldCount INTEGER NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN LastCustomFieldUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN LastCategoryUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN LastNameUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN DefaultCategoryID INTEGER NOT NULL");
        } else if (run("ALTER TABLE Servers ALTER COLUMN LastCustomFieldUpdate DOUBLE NOT NULL") == Done) {
            must("ALTER TABLE Servers ALTER COLUMN LastCategoryUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ALTER COLUMN LastNameUpdate DOUBLE NOT NULL");
        }
        if (run("ALTER TABLE Servers ADD COLUMN OldLabelCount INTEGER NOT NULL") == Done) {
            must("ALTER TABLE Servers ADD COLUMN OldKeywordCount INTEGER NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN LastLabelUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN LastKeywordUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ADD COLUMN OldAlarmCount INTEGER NOT NULL");
        } else {
            // The label columns are already present in this branch, so only their types are
            // brought up to date.
            run("ALTER TABLE Servers ALTER COLUMN LastLabelUpdate DOUBLE NOT NULL");
            must("ALTER TABLE Servers ALTER COLUMN LastKeywordUpdate DOUBLE NOT NULL");
        }
        // Stands alone: the refusal when the column is missing is accepted, and no other step
        // depends on it.
        run("ALTER TABLE Servers ALTER COLUMN LastPermissionUpdate DOUBLE NOT NULL");
        run("ALTER TABLE Servers ADD COLUMN EmailConfigured BIT NOT NULL");
    }

    if (CreateTable("Resources") == Refused) {
        // Either the column is missing and is added as DOUBLE, or the addition is refused and the
        // existing one is converted.
        if (run("ALTER TABLE Resources ADD COLUMN Revision DOUBLE NOT NULL") == Refused)
            run("ALTER TABLE Resources ALTER COLUMN Revision DOUBLE NOT NULL");
        run("ALTER TABLE Resources ADD COLUMN MyPassword VARCHAR(100) NOT NULL");
        if (run("ALTER TABLE Resources ADD COLUMN ShowInfo BIT NOT NULL") == Done)
            must("ALTER TABLE Resources ADD COLUMN Information VARCHAR(255) NOT NULL");
    }

    if (CreateTable("Permissions") == Refused) {
        if (run("ALTER TABLE Permissions ADD COLUMN UniqueID INTEGER NOT NULL") == Done)
            must("ALTER TABLE Permissions ALTER COLUMN LastChanged DOUBLE NOT NULL");
        // Refused once the column is gone, so later builds pass over it without a rebuild.
        run("ALTER TABLE Permissions DROP COLUMN PermissionPassword");
    }

    if (CreateTable("Events") == Refused) {
        if (run("ALTER TABLE Events ADD COLUMN LastModByID INTEGER NOT NULL") == Done) {
            must("ALTER TABLE Events ADD COLUMN Link VARCHAR(255) NOT NULL");
            must("ALTER TABLE Events ADD COLUMN Frequency INTEGER NOT NULL");
        }
        if (run("ALTER TABLE Events ADD COLUMN TimeZone VARCHAR(255) NOT NULL") == Done) {
            must("ALTER TABLE Events ADD COLUMN LabelID INTEGER NOT NULL");
            must("ALTER TABLE Events ADD COLUMN KeywordID INTEGER NOT NULL");
        }
        run("ALTER TABLE Events ALTER COLUMN EventUniqueID VARCHAR(255) NOT NULL");
        if (run("ALTER TABLE Events ALTER COLUMN CreateDate DOUBLE NOT NULL") == Done) {
            must("ALTER TABLE Events ALTER COLUMN ModifiedDate DOUBLE NOT NULL");
            must("ALTER TABLE Events ALTER COLUMN EventStart DOUBLE NOT NULL");
            must("ALTER TABLE Events ALTER COLUMN EventEnd DOUBLE NOT NULL");
            must("ALTER TABLE Events ALTER COLUMN RepeatUntil DOUBLE NOT NULL");
        }
        // The two columns left together: if RequestedBy was still there, SequenceNo must be too.
        if (run("ALTER TABLE Events DROP COLUMN RequestedBy") == Done) must("ALTER TABLE Events DROP COLUMN SequenceNo");
        if (run("ALTER TABLE Events ADD COLUMN Custom1 VARCHAR(255) NOT NULL") == Done) {
            must("ALTER TABLE Events ADD COLUMN Custom1Name VARCHAR(255) NOT NULL");
            must("ALTER TABLE Events ADD COLUMN Custom2 VARCHAR(255) NOT NULL");
        }
        // Adding MinMaxPeople marks a file from before this whole group, which must then still
        // have SingInOut; the drop raises if it does not.
        if (run("ALTER TABLE Events ADD COLUMN MinMaxPeople BIT NOT NULL") == Done) {
            must("ALTER TABLE Events ADD COLUMN MinPeople INTEGER NOT NULL");
            must("ALTER TABLE Events ADD COLUMN MaxPeople INTEGER NOT NULL");
            must("ALTER TABLE Events ADD COLUMN MinMaxContacts BIT NOT NULL");
            must("ALTER TABLE Events ADD COLUMN MinContacts INTEGER NOT NULL");
            must("ALTER TABLE Events ADD COLUMN MaxContacts INTEGER NOT NULL");
            must("ALTER TABLE Events DROP COLUMN SingInOut");
            must("ALTER TABLE Events ADD COLUMN WebAvailable BIT NOT NULL");
        }
    }

    if (CreateTable("Attendees") == Refused) run("ALTER TABLE Attendees ADD COLUMN HasAlarm BIT NOT NULL");

    if (CreateTable("Alarms") == Refused) {
        if (run("ALTER TABLE Alarms ADD COLUMN UniqueID VARCHAR(255) NOT NULL") == Done) {
            must("ALTER TABLE Alarms ADD COLUMN ScheduledByID INTEGER NOT NULL");
            must("ALTER TABLE Alarms ADD COLUMN ScheduledForID INTEGER NOT NULL");
            must("ALTER TABLE Alarms ADD COLUMN ScheduledOn DOUBLE NOT NULL");
            must("ALTER TABLE Alarms ADD COLUMN Revision INTEGER NOT NULL");
            must("ALTER TABLE Alarms ADD COLUMN Reconciled SMALLINT NOT NULL");
            must("ALTER TABLE Alarms ADD COLUMN AssociatedItemType SMALLINT NOT NULL");
            must("ALTER TABLE Alarms ADD COLUMN AssociatedItemID INTEGER NOT NULL");
            // The order counts. The columns the keys refer to are added first, and the old
            // Alarms_FK0 goes before the new one comes, because ADD CONSTRAINT refuses a name that
            // is in use.
            must("ALTER TABLE Alarms DROP CONSTRAINT Alarms_FK0");
            must("ALTER TABLE Alarms ADD CONSTRAINT Alarms_FK0 FOREIGN KEY (ScheduledByID) REFERENCES "
                 "Resources(ResourceID)");
            must("ALTER TABLE Alarms ADD CONSTRAINT Alarms_FK1 FOREIGN KEY (ScheduledForID) REFERENCES "
                 "Resources(ResourceID)");
            must("CREATE INDEX Alarms_ResourceID_IDX ON Alarms (ScheduledForID)");
        } else {
            must("ALTER TABLE Alarms ALTER COLUMN ScheduledOn DOUBLE NOT NULL");
        }
        if (run("ALTER TABLE Alarms ALTER COLUMN NextOccurance DOUBLE NOT NULL") == Done) {
            must("ALTER TABLE Alarms ALTER COLUMN LastOccurance DOUBLE NOT NULL");
            must("ALTER TABLE Alarms ALTER COLUMN EventOccurance DOUBLE NOT NULL");
        }
    }

    if (CreateTable("SendToAddresses") == Refused) {
        if (run("ALTER TABLE SendToAddresses ADD COLUMN AddresseeType SMALLINT NOT NULL") == Done) {
            // The key can't be altered in place, so it is dropped and added under the same name,
            // now with AddresseeType, which the probe has just added. Each of the three steps is a
            // rebuild of the table.
            must("ALTER TABLE SendToAddresses DROP CONSTRAINT SendToAddresses_PK");
            must("ALTER TABLE SendToAddresses DROP CONSTRAINT SendToAddresses_FK1");
            must("ALTER TABLE SendToAddresses ADD CONSTRAINT SendToAddresses_PK PRIMARY KEY (AlarmID, ResourceID, "
                 "AddresseeType)");
        }
    }

    if (CreateTable("Notifications") == Refused) {
        if (run("ALTER TABLE Notifications ALTER COLUMN Created DOUBLE NOT NULL") == Done) {
            must("ALTER TABLE Notifications ALTER COLUMN Modified DOUBLE NOT NULL");
            must("ALTER TABLE Notifications ALTER COLUMN Received DOUBLE NOT NULL");
        }
        run("ALTER TABLE Notifications ADD COLUMN UseEmail BIT NOT NULL");
    }

    if (CreateTable("Recipients") == Refused) {
        run("ALTER TABLE Recipients ADD COLUMN EmailAddress VARCHAR(255) NOT NULL");
        // Not tied to a probe: whenever the table existed before, its key is replaced, so each
        // such build rebuilds Recipients twice. The named key must be present in the file, as a
        // refused drop raises.
        must("ALTER TABLE Recipients DROP CONSTRAINT Recipients_PK");
        must("ALTER TABLE Recipients ADD CONSTRAINT Recipients_PK PRIMARY KEY (ResourceID, EmailAddress, "
             "NotificationID)");
    }

    CreateTable("GroupMembers");

    if (CreateTable("Categories") == Refused) {
        run("ALTER TABLE Categories ADD COLUMN Deleted BIT NOT NULL");
        run("ALTER TABLE Categories ALTER COLUMN Revision DOUBLE NOT NULL");
    }

    // Custom-field definitions of before 8.2 are fetched again into a new table.
    if (m_major < 8 || (m_major == 8 && m_minor < 2)) must("DROP TABLE CustomFields");
    // Makes the table when it was just dropped or is missing; otherwise it is refused and the rows
    // stay. Data version 8.1 gets a new table, while 8.2 and 9.0 keep theirs.
    CreateTable("CustomFields");

    if (CreateTable("Contacts") == Refused) {
        if (run("ALTER TABLE Contacts ALTER COLUMN ContactDate DOUBLE NOT NULL") == Done) {
            must("ALTER TABLE Contacts ALTER COLUMN CreatedOn DOUBLE NOT NULL");
            must("ALTER TABLE Contacts ALTER COLUMN LastModified DOUBLE NOT NULL");
        }
        // The probe on OwnerID decides for all five columns; the date conversions above are
        // decided separately, so a file may need one group and not the other.
        if (run("ALTER TABLE Contacts ADD COLUMN OwnerID INTEGER NOT NULL") == Done) {
            must("ALTER TABLE Contacts ADD COLUMN ModifierID INTEGER NOT NULL");
            must("ALTER TABLE Contacts ADD COLUMN OwnerChangedOn DOUBLE NOT NULL");
            must("ALTER TABLE Contacts ADD COLUMN MyPassword VARCHAR(100) NOT NULL");
            must("ALTER TABLE Contacts ADD COLUMN EnableLogin BIT NOT NULL");
        }
    }

    // The outcome is not used, as this table has no upgrade steps.
    CreateTable("LinkedEvents");
    if (CreateTable("RecurringExceptions") == Refused)
        run("ALTER TABLE RecurringExceptions ALTER COLUMN ExceptDate DOUBLE NOT NULL");
    if (CreateTable("Labels") == Refused) run("ALTER TABLE Labels ALTER COLUMN Revision DOUBLE NOT NULL");
    if (CreateTable("Keywords") == Refused) run("ALTER TABLE Keywords ALTER COLUMN Revision DOUBLE NOT NULL");
}

// Works on a session of its own, so Run opens and commits the transaction itself. The result is
// true whenever the function returns; a failed build leaves it by an exception.
bool COLEDBImpl::BuildStructure()
{
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (FAILED(hr)) Raise(hr);
    CSchemaBuilder(session, DataVersionMajor, DataVersionMinor).Run();
    return true;
}
