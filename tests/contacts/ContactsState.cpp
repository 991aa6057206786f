// The state file "quendra.qdc" against hand-written bytes, and the contacts
// document around it: shown names, hints and the modified flag.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsState.h"
#include "model/RecordHelpers.h"
#include "platform/Archive.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Little-endian bytes written out by hand.
class Bytes {
public:
    // Each writer returns the object itself, so a block is written as one chain in file order. The
    // parameter type fixes the width: I32 adds 4 bytes and I64 adds 8, whatever integer the caller
    // passes.
    Bytes& I32(int32_t value) { return Raw(&value, 4); }
    Bytes& I64(int64_t value) { return Raw(&value, 8); }
    Bytes& Hex(std::initializer_list<uint8_t> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    // An archive text shorter than 255 bytes: its length byte, then the bytes.
    Bytes& Text(const std::string& text)
    {
        // The length byte counts the characters alone: "south" becomes 5 and its five bytes, and
        // an empty text is the single byte 0.
        m_bytes.push_back(static_cast<uint8_t>(text.size()));
        return Raw(text.data(), text.size());
    }
    Bytes& Append(const Bytes& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    // Copies the value as it lies in memory, so the result is little-endian only on a
    // little-endian host.
    Bytes& Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// Offset 0 to 128: the int32 1, a placement, sort, column order, splitter.
Bytes Head(int32_t sortColumn = 1, std::vector<int32_t> order = {})
{
    Bytes bytes;
    // The leading 1 takes 4 bytes. The placement takes 44, eleven int32 of which the first is 44
    // and the other ten are 0, so the sort column starts at offset 48.
    bytes.I32(1).I32(44);
    for (int i = 0; i < 10; ++i)
        bytes.I32(0);
    bytes.I32(sortColumn).I32(1);
    // An empty order stands for the default 0 to 16. The seventeen columns take 68 bytes, from
    // offset 56 to 124, and the splitter fills the last 4 up to 128.
    if (order.empty())
        for (int32_t column = 0; column < 17; ++column)
            order.push_back(column);
    for (int32_t column : order)
        bytes.I32(column);
    return bytes.I32(-1);
}

// The print options block as written, with the dates of version 2 or 1.
Bytes Options(int version = 2, int64_t start = 0, int64_t end = 0)
{
    Bytes bytes;
    // The version is the tag's first byte; the other three are the same for both versions.
    bytes.Hex({static_cast<uint8_t>(version), 0x4F, 0x50, 0x43});
    bytes.I32(0).I32(0).I32(0);  // format, records, address
    for (int32_t flag : {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1})
        bytes.I32(flag);
    // Version 1 stores each date in 4 bytes and version 2 in 8, so a version 1 block is 8 bytes
    // shorter and what follows the dates moves forward.
    if (version < 2)
        bytes.I32(static_cast<int32_t>(start)).I32(static_cast<int32_t>(end));
    else
        bytes.I64(start).I64(end);
    bytes.I32(1).I32(1);                                  // first label row, column
    bytes.Hex({0x01, 0x48, 0x50, 0x50}).Text("").Text(""); // page headers
    bytes.I32(100);                                       // point size
    // Five int32 and eight single bytes make 28 fixed bytes; the face name follows as a text with
    // its length, not as a padded array.
    bytes.I32(-11).I32(0).I32(0).I32(0).I32(400).Hex({0, 0, 0, 0, 3, 2, 1, 0x12}).Text("Times New Roman");
    return bytes;
}

// An entry of the names block. It identifies a person by server and user, and the reader turns
// that pair into the id that keys ContactsState::names. In shown, 0 means listed but hidden and 1
// means shown.
struct StoredName {
    std::string server;
    std::string user;
    int32_t shown;
};

Bytes Names(const std::vector<StoredName>& names)
{
    Bytes bytes;
    // The block starts with a 1 and the count, and each entry has a 1 of its own before its texts.
    // An empty list is therefore still 8 bytes long.
    bytes.I32(1).I32(static_cast<int32_t>(names.size()));
    for (const StoredName& name : names)
        bytes.I32(1).Text(name.server).Text(name.user).I32(name.shown);
    return bytes;
}

ContactsState Read(const std::vector<uint8_t>& bytes)
{
    MemoryArchive archive(bytes);
    ContactsState state;
    ReadContactsState(archive, state);
    // Bytes left over mean the reader took a field with the wrong width or skipped one, even if
    // the values happen to look right. Tests that read through this helper get that check as well.
    EXPECT_EQ(archive.Remaining(), 0u);
    return state;
}

// Records the hints a document sends its views.
class CHintView : public CView {
public:
    void OnUpdate(CView*, int64_t hint, CObject* object) override
    {
        hints.push_back(hint);
        // Cleared on each hint, so ids belongs to the last hint only, while hints collects them
        // all. A hint with no object, or one of another type, leaves ids empty because both casts
        // give null.
        ids.clear();
        if (auto* list = dynamic_cast<CContactQuendraDoc::CCQDifflist*>(object))
            ids = *list;
        if (auto* id = dynamic_cast<CDBDoc::Hint_objID*>(object))
            ids.Add(static_cast<int32_t>(id->objID));
    }
    std::vector<int64_t> hints;
    CIDList ids;
};

class ContactsStateTest : public ContactsTest {
protected:
    // EXPECT and not ASSERT, because the fatal macros return from the function and cannot be used
    // in a constructor.
    ContactsStateTest() { EXPECT_TRUE(StartOffline()); }

    int32_t PersonID(const std::string& user, const std::string& serverName)
    {
        // The user comes first here, but the names block stores the server first.
        return Person(user, serverName)->GetID();
    }
};

TEST_F(ContactsStateTest, ANewDocumentWritesTheseBytesAndReadsBackAsNew)
{
    CContactQuendraDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_TRUE(document.IsModified());
    MemoryArchive out;
    document.Serialize(out);
    // The file holds the own name as server and user, so the expected bytes need the pair behind
    // ann's id.
    const NamePair own = NamePair::FromNameID(ann->GetID());
    const std::string server = own.server;
    const std::string user = own.name;
    Bytes expected = Head();
    expected.Append(Options()).Append(Names({{server, user, 1}}));
    EXPECT_EQ(out.Buffer(), expected.Get());
    // The tag's bytes as they stand in the file.
    EXPECT_EQ(std::vector<uint8_t>(out.Buffer().begin() + 128, out.Buffer().begin() + 132),
              (std::vector<uint8_t>{0x02, 0x4F, 0x50, 0x43}));

    // Reads the handmade bytes and not the document's output, so a mistake shared by writer and
    // reader cannot cancel itself out.
    const ContactsState read = Read(expected.Get());
    EXPECT_EQ(read.sortColumn, 1);
    EXPECT_EQ(read.sortDirection, 1);
    EXPECT_EQ(read.columnOrder, ContactsState::DefaultColumnOrder());
    EXPECT_EQ(read.splitter, -1);
    EXPECT_EQ(read.printOptions, ContactPrintOptions());
    EXPECT_EQ(read.names, (std::map<uint32_t, bool>{{static_cast<uint32_t>(ann->GetID()), true}}));
}

TEST_F(ContactsStateTest, AVersionOneBlockKeepsNegativeDatesNegative)
{
    Bytes bytes = Head();
    // The 4-byte dates must be widened with their sign: without it, -86400 would read as
    // 4294880896.
    bytes.Append(Options(1, -86400, -3600)).Append(Names({}));
    const ContactsState read = Read(bytes.Get());
    EXPECT_EQ(read.printOptions.startDate.value, -86400);
    EXPECT_EQ(read.printOptions.endDate.value, -3600);
}

TEST_F(ContactsStateTest, AForeignTagLeavesTheOptionsAndTheNamesFollowIt)
{
    Bytes bytes = Head();
    // An unknown tag uses up only its own 4 bytes. The names block comes straight after it, so a
    // reader that skipped a whole options block would miss carol.
    bytes.I32(0x12345678).Append(Names({{"south", "carol", 1}}));
    const ContactsState read = Read(bytes.Get());
    EXPECT_EQ(read.printOptions, ContactPrintOptions());
    EXPECT_EQ(read.names, (std::map<uint32_t, bool>{{static_cast<uint32_t>(PersonID("carol", "south")), true}}));
}

TEST_F(ContactsStateTest, NamesAreMadeWhenMissingTheFirstOfTwoWinsAndAHiddenOneIsListedNotShown)
{
    CIDList before;
    service->GetNonGroupNameIDs(before);
    Bytes bytes = Head();
    // Of these four entries, the first carol decides that she is hidden, the second is ignored,
    // dave is added and the entry with empty server and user yields nothing.
    bytes.Append(Options())
        .Append(Names({{"south", "carol", 0}, {"south", "carol", 1}, {"north", "dave", 1}, {"", "", 1}}));
    const ContactsState read = Read(bytes.Get());
    CIDList after;
    service->GetNonGroupNameIDs(after);
    // Two new names, carol and dave. The count is taken before PersonID is called, so that those
    // lookups cannot affect it.
    EXPECT_EQ(after.size(), before.size() + 2);
    const int32_t carol = PersonID("carol", "south");
    const int32_t dave = PersonID("dave", "north");
    EXPECT_EQ(read.names,
              (std::map<uint32_t, bool>{{static_cast<uint32_t>(carol), false}, {static_cast<uint32_t>(dave), true}}));

    // Through a document: enumerated, but not among the shown names.
    std::ofstream(ContactsStatePath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Get().data()), static_cast<std::streamsize>(bytes.Get().size()));
    // The temporary stream above is destroyed at the end of its statement, which flushes and
    // closes the file before the document loads it.
    CContactQuendraDoc document;
    // The result is false for this complete file and also for the damaged one in a later test, so
    // it does not tell the two apart.
    ASSERT_FALSE(contacts->LoadContactsState(document));
    CNamesList all;
    document.GetNamesDoc().Enumerate(all);
    CShownNamesList shown(document.GetNamesDoc());
    document.GetNamesDoc().Enumerate(shown);
    EXPECT_FALSE(shown.Contains(carol));
}

TEST_F(ContactsStateTest, ValuesUsedAsIndexesOrDivisorsFallBackToTheirDefaults)
{
    std::vector<int32_t> notAPermutation(17, 3);
    // Columns run from 0 to 16, so 17 is the first value out of range. Seventeen times 3 has the
    // right length but repeats a column, and the whole order is replaced.
    Bytes bytes = Head(17, notAPermutation);
    Bytes options;
    // Format 4 is one past the last and address 2 is too. Records 1 falls back although 2 is kept
    // further down, so that check is not a plain upper limit.
    options.Hex({0x02, 0x4F, 0x50, 0x43}).I32(4).I32(1).I32(2);  // format, records, address
    for (int i = 0; i < 17; ++i)
        options.I32(0);
    options.I64(5).I64(6).I32(11).I32(0);  // dates, row 11, column 0
    options.Hex({0x01, 0x48, 0x50, 0x50}).Text("Main").Text("Sub").I32(-5);
    options.I32(-13).I32(0).I32(0).I32(0).I32(700).Hex({1, 0, 0, 0, 3, 2, 1, 0x12});
    // The name is cut to 31 characters, yet all 40 must be consumed, or Read would find bytes left
    // over.
    options.Text(std::string(40, 'F'));
    bytes.Append(options).Append(Names({}));
    const ContactsState read = Read(bytes.Get());
    const ContactPrintOptions defaults;
    EXPECT_EQ(read.sortColumn, 1);
    EXPECT_EQ(read.columnOrder, ContactsState::DefaultColumnOrder());
    EXPECT_EQ(read.printOptions.format, defaults.format);
    EXPECT_EQ(read.printOptions.records, defaults.records);
    EXPECT_EQ(read.printOptions.address, defaults.address);
    EXPECT_EQ(read.printOptions.startRow, 1);
    EXPECT_EQ(read.printOptions.startColumn, 1);
    EXPECT_EQ(read.printOptions.pointSize, 100);
    // What is usable is kept.
    EXPECT_EQ(read.printOptions.startDate.value, 5);
    EXPECT_EQ(read.printOptions.headers.MainHeader, "Main");
    EXPECT_EQ(read.printOptions.font.lfWeight, 700);
    EXPECT_EQ(read.printOptions.font.FaceName(), std::string(31, 'F'));
    EXPECT_EQ(read.printOptions.showNotes, 0);

    // In range, kept: records 2, the last format, the alternate address, the
    // last label cell and sort column.
    Bytes edge = Head(16);
    Bytes edgeOptions;
    edgeOptions.Hex({0x02, 0x4F, 0x50, 0x43}).I32(3).I32(2).I32(1);
    for (int i = 0; i < 17; ++i)
        edgeOptions.I32(1);
    edgeOptions.I64(0).I64(0).I32(10).I32(3).Hex({0x01, 0x48, 0x50, 0x50}).Text("").Text("").I32(1);
    edgeOptions.I32(-11).I32(0).I32(0).I32(0).I32(400).Hex({0, 0, 0, 0, 3, 2, 1, 0x12}).Text("Arial");
    edge.Append(edgeOptions).Append(Names({}));
    const ContactsState kept = Read(edge.Get());
    EXPECT_EQ(kept.sortColumn, 16);
    EXPECT_EQ(kept.printOptions.format, 3);
    EXPECT_EQ(kept.printOptions.records, 2);
    EXPECT_EQ(kept.printOptions.address, 1);
    EXPECT_EQ(kept.printOptions.startRow, 10);
    EXPECT_EQ(kept.printOptions.startColumn, 3);
    EXPECT_EQ(kept.printOptions.pointSize, 1);
}

TEST_F(ContactsStateTest, AFileCutAnywhereIsRefusedAndKeepsWhatCameBefore)
{
    Bytes bytes = Head();
    bytes.Append(Options()).Append(Names({{"south", "carol", 1}}));
    const std::vector<uint8_t>& full = bytes.Get();
    // Stops one byte short of the full size, since the complete file must not throw.
    for (size_t length = 0; length < full.size(); ++length) {
        MemoryArchive archive(full.data(), length);
        ContactsState state;
        EXPECT_THROW(ReadContactsState(archive, state), ArchiveError) << length;
        // The sort column ends at byte 52: 4 for the leading 1, 44 for the placement and 4 for
        // itself.
        if (length >= 52) {
            EXPECT_EQ(state.sortColumn, 1) << length;
        }
    }
    // A count the bytes cannot hold is refused before any name is made.
    Bytes huge = Head();
    // The count claims 2147483647 names but one complete entry follows. A reader that went entry
    // by entry would create erin before running out of bytes, so her absence shows that the count
    // is checked first.
    huge.Append(Options()).I32(1).I32(0x7FFFFFFF).I32(1).Text("south").Text("erin").I32(1);
    MemoryArchive archive(huge.Get());
    ContactsState state;
    EXPECT_THROW(ReadContactsState(archive, state), ArchiveError);
    int32_t id = 0;
    EXPECT_FALSE(service->FindNameID("erin", "south", id));
    Bytes negative = Head();
    negative.Append(Options()).I32(1).I32(-1);
    MemoryArchive negativeArchive(negative.Get());
    EXPECT_THROW(ReadContactsState(negativeArchive, state), ArchiveError);
}

TEST_F(ContactsStateTest, ADamagedFileOpensWithWhatWasReadBeforeTheDamage)
{
    // Sort column 5 differs from the fallback 1, so finding it later proves that it came from the
    // file.
    Bytes bytes = Head(5);
    // The file ends right after the options, where the names block would begin, so no name is
    // read.
    bytes.Append(Options());
    // Cut inside the names block.
    std::ofstream(ContactsStatePath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Get().data()), static_cast<std::streamsize>(bytes.Get().size() + 0));
    // Must exist before the load, which reports the damage while it runs.
    CScriptedPrompt answers({IDOK});
    CContactQuendraDoc document;
    EXPECT_FALSE(contacts->LoadContactsState(document));
    EXPECT_EQ(document.GetSortColumn(), 5);
    EXPECT_EQ(document.GetNamesDoc().GetCount(), 0);
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text, "Unexpected file format.");
}

TEST_F(ContactsStateTest, OnlyRealChangesMarkTheDocumentAndNamesSendTheirHints)
{
    CContactQuendraDoc document;
    document.OnNewDocument();
    // A new document starts out modified, so the flag is cleared to make later changes visible.
    document.SetModifiedFlag(false);
    CHintView view;
    document.AddView(&view);

    ViewPlacement same = document.GetWindowPlacement();
    document.SetWindowPlacement(same);
    // These setters get the values a new document already has, and none may set the flag.
    document.SetSortColumn(1, 1);
    document.SetColumnOrder(ContactsState::DefaultColumnOrder());
    EXPECT_FALSE(document.SetSplitterPosition(-1));
    EXPECT_FALSE(document.IsModified());
    same[ViewPlacement::right] = 300;
    document.SetWindowPlacement(same);
    EXPECT_TRUE(document.IsModified());
    document.SetModifiedFlag(false);
    EXPECT_TRUE(document.SetSplitterPosition(120));
    EXPECT_TRUE(document.IsModified());
    document.SetModifiedFlag(false);

    // A name already there: no hint, no change.
    CContactQuendraDoc::CCQNamesDoc& names = document.GetNamesDoc();
    const int32_t own = ann->GetID();
    names.Add(CIDListAsNamesSource(CIDList{own}));
    EXPECT_TRUE(view.hints.empty());
    EXPECT_FALSE(document.IsModified());
    // One new among two old: hint 25 with all three.
    const int32_t bob = PersonID("bob", "south");
    const int32_t carol = PersonID("carol", "south");
    // Sends a hint of its own, which is cleared so that only the next Add is looked at.
    names.Add(CIDListAsNamesSource(CIDList{carol}));
    view.hints.clear();
    // The hint carries the whole list passed in, not just bob, who is the only new one.
    names.Add(CIDListAsNamesSource(CIDList{own, bob, carol}));
    EXPECT_EQ(view.hints, (std::vector<int64_t>{25}));
    EXPECT_EQ(view.ids, (CIDList{own, bob, carol}));
    EXPECT_TRUE(document.IsModified());
    // Deleting what is not there sends nothing.
    view.hints.clear();
    names.Delete(CIDListAsNamesSource(CIDList{PersonID("zed", "south")}));
    EXPECT_TRUE(view.hints.empty());
    names.Delete(CIDListAsNamesSource(CIDList{bob}));
    EXPECT_EQ(view.hints, (std::vector<int64_t>{26}));

    // Shown flags change quietly, and only for names there.
    view.hints.clear();
    document.SetModifiedFlag(false);
    // bob was deleted just above. Setting his flag must not bring him back: the count stays 2, own
    // and carol, and an absent name counts as not shown.
    names.SetNamesShown(CIDList{carol, bob}, false);
    EXPECT_TRUE(view.hints.empty());
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(names.IsNameShown(carol));
    EXPECT_FALSE(names.IsNameShown(bob));
    EXPECT_EQ(names.GetCount(), 2);
    // The view is declared after the document and so destroyed first; the document must not keep a
    // pointer to it.
    document.RemoveView(&view);
}

TEST_F(ContactsStateTest, ObjectNoticesBecomeNumberedHints)
{
    CContactQuendraDoc document;
    CHintView view;
    document.AddView(&view);
    struct Case {
        DBObjectType type;
        int32_t kind;
        int64_t hint;  // -1: none
    };
    // The expected hints come in blocks of three per type, with the kind from 1 to 3 choosing the
    // place. Events start at 10, so kind 3 gives 12; slips start at 16, so kind 2 gives 17.
    // Servers and alarms send nothing.
    const Case cases[] = {
        {DBOT_Contact, 1, 1},   {DBOT_Contact, 2, 2},        {DBOT_Contact, 3, 3},
        {DBOT_Category, 1, 4},  {DBOT_CustomField, 2, 8},    {DBOT_Event, 3, 12},
        {DBOT_Name, 1, 13},     {DBOT_PermissionSlip, 2, 17}, {DBOT_Label, 3, 21},
        {DBOT_Keyword, 1, 22},  {DBOT_Server, 1, -1},        {DBOT_Alarm, 2, -1},
    };
    for (const Case& c : cases) {
        view.hints.clear();
        CDBDoc::ObjectHint object(CQuendraDoc::Hint_Object{c.type, 77});
        document.OnDBNotify(c.kind, &object);
        if (c.hint < 0) {
            EXPECT_TRUE(view.hints.empty()) << c.type;
            continue;
        }
        EXPECT_EQ(view.hints, (std::vector<int64_t>{c.hint})) << c.type << " " << c.kind;
        EXPECT_EQ(view.ids, (CIDList{77}));
    }
    view.hints.clear();
    // Kind 0 sends nothing, while kind 4 sends the general hint 0; neither needs an object.
    document.OnDBNotify(0, nullptr);
    EXPECT_TRUE(view.hints.empty());
    document.OnDBNotify(4, nullptr);
    EXPECT_EQ(view.hints, (std::vector<int64_t>{0}));
    document.RemoveView(&view);
}

TEST_F(ContactsStateTest, RebuildingDropsNamesTheUserMayNotListAndKeepsTheOwnName)
{
    CContactQuendraDoc document;
    document.OnNewDocument();
    // Not a name whose contacts can be listed: a group.
    TAutoPtr<CScheduleName> group;
    group.Reset(service->FindOrCreateName("team", "south", CScheduleName::kKindGroup, false, true));
    const int32_t stranger = group->GetID();
    document.GetNamesDoc().Add(CIDListAsNamesSource(CIDList{stranger}));
    // Removing the own name leaves the group alone in the list, so the rebuild has to drop one
    // name and also put the other back.
    document.GetNamesDoc().Delete(CIDListAsNamesSource(CIDList{ann->GetID()}));
    ASSERT_EQ(document.GetNamesDoc().GetCount(), 1);
    document.RebuildShownNames();
    CNamesList left;
    document.GetNamesDoc().Enumerate(left);
    EXPECT_EQ(left, (CIDList{ann->GetID()}));
}

}  // namespace
