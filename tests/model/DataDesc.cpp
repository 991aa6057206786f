/*
 * Checks DataDesc, a four-character type with a byte payload, against bytes written out by hand.
 * Numbers are big-endian; lists and records start with a header, followed by items padded to even
 * length. Cat, Header and Code build the expected bytes, and Load puts raw bytes into a descriptor
 * past the typed setters, which is how damaged containers are tried. Conversions between types go
 * through one table shared by all descriptors, so a test that changes the table has to restore it.
 */
#include "model/DataDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ByteVector = std::vector<uint8_t>;

// A null data pointer becomes an empty vector, so comparing payloads cannot tell the two apart;
// tests that care check GetData() itself.
ByteVector Payload(const DataDesc& d)
{
    return d.GetData() ? ByteVector(d.GetData(), d.GetData() + d.GetDataSize()) : ByteVector{};
}

// The array size of 5 admits four characters and the closing zero, which is left out; a literal of
// another length does not compile.
ByteVector Code(const char (&c)[5])
{
    return ByteVector(c, c + 4);
}

ByteVector Cat(std::initializer_list<ByteVector> parts)
{
    ByteVector out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

ByteVector Header(const char (&type)[5], uint8_t count)
{
    // The 24 bytes are eight zeros, the header length at offset 8, the type at 12, the count at 16
    // and four more zeros. The count is given as one byte, so this helper reaches 255 items.
    return Cat({ByteVector(8, 0), {0, 0, 0, 24}, Code(type), {0, 0, 0, count}, ByteVector(4, 0)});
}

std::string Text(const DataDesc& d, int32_t max)
{
    // max does not include the terminator, hence the extra byte. The 'x' filler makes a position
    // that GetText failed to write visible in the result.
    std::vector<char> buf(static_cast<size_t>(max) + 1, 'x');
    d.GetText(buf.data(), max);
    return buf.data();
}

// A list of long 7, TEXT "abc" (odd: one pad byte) and shor -5.
ByteVector ListFixture()
{
    // An item is its type, its length and its data. The length of "abc" stays 3; the pad byte is
    // not counted, so a reader has to round up to find the next item.
    return Cat({Header("list", 3),
                Code("long"), {0, 0, 0, 4}, {0, 0, 0, 7},
                Code("TEXT"), {0, 0, 0, 3}, {'a', 'b', 'c'}, {0},
                Code("shor"), {0, 0, 0, 2}, {0xFF, 0xFB}});
}

// A record: 'pnam' TEXT "Lab", 'colr' cRGB (1, 2, 3).
ByteVector RecordFixture()
{
    // Record items have a key before the type. The name item takes 16 bytes with its pad and ends
    // at offset 40, and the colour takes 18 more, for 58 in all.
    return Cat({Header("reco", 2),
                Code("pnam"), Code("TEXT"), {0, 0, 0, 3}, {'L', 'a', 'b'}, {0},
                Code("colr"), Code("cRGB"), {0, 0, 0, 6}, {0, 1, 0, 2, 0, 3}});
}

void Load(DataDesc& d, uint32_t type, const ByteVector& bytes)
{
    d.SetData(type, bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(DataDesc, FourCharacterCodesAreBigEndianNumbers)
{
    EXPECT_EQ(kDescText, 0x54455854u);
    // The first character is the highest byte. The last byte here, 0x20, is the space that fills
    // the code "ldt " up to four characters.
    EXPECT_EQ(kDescDateTime, 0x6C647420u);
    EXPECT_EQ(FourCC("cRGB"), 0x63524742u);
}

TEST(DataDesc, ScalarPayloadsAreBigEndian)
{
    DataDesc d;
    EXPECT_EQ(d.GetType(), kDescNull);
    EXPECT_EQ(d.GetDataSize(), 0);

    d.SetLong(100000);
    EXPECT_EQ(d.GetType(), kDescLong);
    EXPECT_EQ(Payload(d), (ByteVector{0x00, 0x01, 0x86, 0xA0}));
    EXPECT_EQ(d.GetLong(), 100000);

    d.SetEnum(0x01020304);
    EXPECT_EQ(Payload(d), (ByteVector{1, 2, 3, 4}));
    EXPECT_EQ(d.GetEnum(), 0x01020304u);

    d.SetBool(true);
    EXPECT_EQ(Payload(d), (ByteVector{1}));
    // A byte other than 1, here one with its lowest bit clear, also counts as true.
    Load(d, kDescBool, {0x80});
    EXPECT_TRUE(d.GetBool());

    d.SetColor(0x1234, 0xFFFF, 0);
    EXPECT_EQ(d.GetType(), kDescColor);
    EXPECT_EQ(Payload(d), (ByteVector{0x12, 0x34, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(d.GetColor(), (RGBColor16{0x1234, 0xFFFF, 0}));

    d.SetText("ab");
    EXPECT_EQ(d.GetType(), kDescText);
    EXPECT_EQ(Payload(d), (ByteVector{'a', 'b'}));
}

TEST(DataDesc, EmptySetKeepsTypeAndDropsPayload)
{
    DataDesc d;
    d.SetLong(5);
    d.SetText("");
    // Setting an empty text drops the old payload but does not switch the type to TEXT, so the
    // type alone does not tell what was set last.
    EXPECT_EQ(d.GetType(), kDescLong);
    EXPECT_EQ(d.GetDataSize(), 0);
    EXPECT_EQ(d.GetData(), nullptr);

    d.SetLong(5);
    d.DisposeDescriptor();
    EXPECT_EQ(d.GetType(), kDescLong);
    EXPECT_EQ(d.GetData(), nullptr);
}

TEST(DataDesc, StandardCoercionsWorkWithoutSetUp)
{
    DataDesc d, r;
    d.SetLong(100000);
    ASSERT_EQ(d.CoerceDescriptor(kDescText, r), kDescOk);
    EXPECT_EQ(r.GetType(), kDescText);
    // A number converted to text carries its closing zero in the payload, seven bytes for six
    // digits, unlike SetText, which stores the characters alone.
    EXPECT_EQ(Payload(r), (ByteVector{'1', '0', '0', '0', '0', '0', 0}));
    EXPECT_TRUE(d.CanCoerce(kDescShort));
    EXPECT_FALSE(d.CanCoerce(kDescColor));
}

TEST(DataDesc, Coercions)
{
    // Narrowing keeps the low 16 bits: the long 0x00012345 becomes the short 0x2345, and a list's
    // long 0x0001FFFF gives the colour part 0xFFFF. A colour needs exactly the parts it can
    // convert, so a list of two or one with text is refused. Asking for the type already stored is
    // refused as well, so callers must compare types before they coerce.
    struct Case {
        const char* name;
        uint32_t from;
        ByteVector payload;
        uint32_t to;
        int32_t status;
        ByteVector result;
    } cases[] = {
        {"shor to TEXT", kDescShort, {0xFF, 0xFB}, kDescText, 0, {'-', '5', 0}},
        {"long to TEXT", kDescLong, {0x80, 0, 0, 0}, kDescText, 0,
         {'-', '2', '1', '4', '7', '4', '8', '3', '6', '4', '8', 0}},
        {"shor to long", kDescShort, {0xFF, 0xFB}, kDescLong, 0, {0xFF, 0xFF, 0xFF, 0xFB}},
        {"long to shor", kDescLong, {0x00, 0x01, 0x23, 0x45}, kDescShort, 0, {0x23, 0x45}},
        {"TEXT to TEXT", kDescText, {'a'}, kDescText, kDescNoCoercion, {}},
        {"long to long", kDescLong, {0, 0, 0, 1}, kDescLong, kDescNoCoercion, {}},
        {"bool to long", kDescBool, {1}, kDescLong, kDescNoCoercion, {}},
        {"short payload", kDescLong, {0, 1}, kDescText, kDescNoCoercion, {}},
        {"list of three longs", kDescList,
         Cat({Header("list", 3), Code("long"), {0, 0, 0, 4}, {0, 1, 0xFF, 0xFF},
              Code("long"), {0, 0, 0, 4}, {0, 0, 0, 2}, Code("long"), {0, 0, 0, 4}, {0, 0, 0, 3}}),
         kDescColor, 0, {0xFF, 0xFF, 0, 2, 0, 3}},
        {"list of three shorts", kDescList,
         Cat({Header("list", 3), Code("shor"), {0, 0, 0, 2}, {0, 9},
              Code("shor"), {0, 0, 0, 2}, {0, 8}, Code("shor"), {0, 0, 0, 2}, {0, 7}}),
         kDescColor, 0, {0, 9, 0, 8, 0, 7}},
        {"list of two", kDescList,
         Cat({Header("list", 2), Code("long"), {0, 0, 0, 4}, {0, 0, 0, 1},
              Code("long"), {0, 0, 0, 4}, {0, 0, 0, 2}}),
         kDescColor, kDescNoCoercion, {}},
        {"list with a text item", kDescList, ListFixture(), kDescColor, kDescNoCoercion, {}},
    };
    for (const auto& c : cases) {
        // Fresh descriptors for each case let the empty expected result prove that a refused
        // coercion stores nothing in r.
        DataDesc d, r;
        Load(d, c.from, c.payload);
        EXPECT_EQ(d.CoerceDescriptor(c.to, r), c.status) << c.name;
        EXPECT_EQ(Payload(r), c.result) << c.name;
        if (c.status == kDescOk) {
            EXPECT_EQ(r.GetType(), c.to) << c.name;
        }
    }
}

TEST(DataDesc, TypedGettersFallBackOnCoercion)
{
    DataDesc d;
    Load(d, kDescShort, {0xFF, 0xFB});
    // The short 0xFFFB is widened with its sign, which gives -5 and not 65531.
    EXPECT_EQ(d.GetLong(), -5);
    Load(d, kDescList, Cat({Header("list", 3), Code("long"), {0, 0, 0, 4}, {0, 0, 0, 1},
                            Code("long"), {0, 0, 0, 4}, {0, 0, 0, 2},
                            Code("long"), {0, 0, 0, 4}, {0, 0, 0, 3}}));
    EXPECT_EQ(d.GetColor(), (RGBColor16{1, 2, 3}));
    // Neither stored nor convertible: zero values.
    d.SetText("12");
    // The text "12" is not parsed: the conversion from number to text has no counterpart in the
    // other direction.
    EXPECT_EQ(d.GetLong(), 0);
    EXPECT_FALSE(d.GetBool());
    EXPECT_EQ(d.GetColor(), RGBColor16{});
    // A payload too short for its type is not read past its end.
    Load(d, kDescLong, {1, 2});
    EXPECT_EQ(d.GetLong(), 0);
}

TEST(DataDesc, GetText)
{
    // max counts bytes, not characters. With max 2, the two-byte character C3 A9 fits whole, but
    // after an 'a' just its first byte would fit, so the cut moves back to "a". Numbers are
    // converted first and cut afterwards: 100000 with max 3 reads "100".
    struct Case {
        const char* name;
        uint32_t type;
        ByteVector payload;
        int32_t max;
        std::string text;
    } cases[] = {
        {"text", kDescText, {'h', 'e', 'l', 'l', 'o'}, 10, "hello"},
        {"text cut", kDescText, {'h', 'e', 'l', 'l', 'o'}, 3, "hel"},
        {"long", kDescLong, {0x00, 0x01, 0x86, 0xA0}, 31, "100000"},
        {"long cut", kDescLong, {0x00, 0x01, 0x86, 0xA0}, 3, "100"},
        {"shor", kDescShort, {0xFF, 0xFB}, 31, "-5"},
        {"no coercion", kDescBool, {1}, 31, ""},
        {"empty", kDescText, {}, 31, ""},
        {"no room", kDescText, {'a'}, 0, ""},
        {"whole character", kDescText, {0xC3, 0xA9, 'x'}, 2, "\xC3\xA9"},
        {"never half a character", kDescText, {'a', 0xC3, 0xA9}, 2, "a"},
    };
    for (const auto& c : cases) {
        DataDesc d;
        Load(d, c.type, c.payload);
        EXPECT_EQ(Text(d, c.max), c.text) << c.name;
    }
}

TEST(DataDesc, ListLayout)
{
    DataDesc list, item;
    list.MakeList();
    EXPECT_EQ(Payload(list), Header("list", 0));
    item.SetLong(7);
    // Index 0 appends; existing items are numbered from 1.
    list.PutListItem(0, item);
    item.SetText("abc");
    list.PutListItem(0, item);
    Load(item, kDescShort, {0xFF, 0xFB});
    list.PutListItem(0, item);
    EXPECT_EQ(list.GetType(), kDescList);
    EXPECT_EQ(Payload(list), ListFixture());
    EXPECT_EQ(list.CountListItems(), 3);
}

TEST(DataDesc, ListItemsByIndex)
{
    DataDesc list, out;
    Load(list, kDescList, ListFixture());
    EXPECT_EQ(list.GetListItem(2, kDescText, out), kDescOk);
    EXPECT_EQ(Payload(out), (ByteVector{'a', 'b', 'c'}));
    EXPECT_EQ(list.GetListItem(3, kDescLong, out), kDescOk);  // coerced from 'shor'
    EXPECT_EQ(out.GetLong(), -5);
    // Item 2 exists but is text, so the status names the missing conversion. An index outside 1 to
    // 3 gives kDescNoIndex instead, which lets a caller tell the two failures apart.
    EXPECT_EQ(list.GetListItem(2, kDescLong, out), kDescNoCoercion);
    for (int32_t bad : {0, -1, 4})
        EXPECT_EQ(list.GetListItem(bad, kDescLong, out), kDescNoIndex) << bad;
}

TEST(DataDesc, PutListItemReplacesOrIgnores)
{
    DataDesc list, item;
    Load(list, kDescList, ListFixture());
    item.SetLong(9);
    // Both items take 12 bytes in the list, but the length changes from 3 to 4 and the pad byte
    // disappears, so the following item must still be found.
    list.PutListItem(2, item);  // a 4-byte item where the padded 3-byte one was
    EXPECT_EQ(Payload(list), Cat({Header("list", 3),
                                  Code("long"), {0, 0, 0, 4}, {0, 0, 0, 7},
                                  Code("long"), {0, 0, 0, 4}, {0, 0, 0, 9},
                                  Code("shor"), {0, 0, 0, 2}, {0xFF, 0xFB}}));
    const ByteVector before = Payload(list);
    // With three items, 4 is refused rather than taken as an append. PutListItem gives no status
    // here, so comparing the payload is the way to see that nothing happened.
    for (int32_t bad : {-1, 4})
        list.PutListItem(bad, item);
    EXPECT_EQ(Payload(list), before);

    DataDesc notAList;
    notAList.SetLong(1);
    notAList.PutListItem(0, item);
    EXPECT_EQ(Payload(notAList), (ByteVector{0, 0, 0, 1}));
}

TEST(DataDesc, DeleteListItem)
{
    DataDesc list;
    Load(list, kDescList, ListFixture());
    EXPECT_EQ(list.DeleteListItem(0), kDescNoIndex);
    EXPECT_EQ(list.DeleteListItem(4), kDescNoIndex);
    // The pad byte of "abc" has to go with it, or the item behind would start one byte off.
    EXPECT_EQ(list.DeleteListItem(2), kDescOk);
    EXPECT_EQ(Payload(list), Cat({Header("list", 2),
                                  Code("long"), {0, 0, 0, 4}, {0, 0, 0, 7},
                                  Code("shor"), {0, 0, 0, 2}, {0xFF, 0xFB}}));
    // The short has moved up from 3 to 2. Later indexes shift after a delete, so a loop that
    // removes several items should run from the end.
    EXPECT_EQ(list.DeleteListItem(2), kDescOk);
    EXPECT_EQ(list.DeleteListItem(1), kDescOk);
    EXPECT_EQ(Payload(list), Header("list", 0));
    EXPECT_EQ(list.DeleteListItem(1), kDescNoIndex);
}

TEST(DataDesc, ContainerInListRoundTrips)
{
    DataDesc record, list, out;
    Load(record, kDescRecord, RecordFixture());
    list.MakeList();
    list.PutListItem(0, record);
    // Stored from the count onward.
    const ByteVector fixture = RecordFixture();
    // The first 16 bytes, up to and including the container type, are left out: 58 - 16 gives the
    // stored length 42. GetListItem has to rebuild them, since the descriptor it returns equals
    // the full fixture again.
    const ByteVector stored(fixture.begin() + 16, fixture.end());
    EXPECT_EQ(Payload(list), Cat({Header("list", 1), Code("reco"), {0, 0, 0, 42}, stored}));
    ASSERT_EQ(list.GetListItem(1, kDescRecord, out), kDescOk);
    EXPECT_EQ(Payload(out), RecordFixture());
    char name[8];
    EXPECT_TRUE(out.GetRecordText(FourCC("pnam"), name, 7));
    EXPECT_STREQ(name, "Lab");
}

TEST(DataDesc, RecordLayout)
{
    DataDesc rec;
    rec.MakeRecord();
    EXPECT_EQ(Payload(rec), Header("reco", 0));
    rec.PutRecordText(FourCC("pnam"), "Lab");
    rec.PutRecordColor(FourCC("colr"), {1, 2, 3});
    EXPECT_EQ(Payload(rec), RecordFixture());

    DataDesc more;
    more.MakeRecord();
    more.PutRecordLong(FourCC("numb"), -2);
    more.PutRecordBool(FourCC("flag"), true);
    more.PutRecordEnum(FourCC("kind"), FourCC("abcd"));
    // The 32-bit time is stored in eight bytes, with the upper four zero.
    more.PutRecordDateTime(FourCC("when"), 0x01020304);
    // Each side keeps its low 16 bits, written first in a 4-byte slot and followed by two zeros.
    // So 0x12345 comes back as 0x2345, and -1 comes back as 0xFFFF, not as a negative number.
    more.PutRecordRect(FourCC("rect"), {1, -1, 0x12345, 4});
    DataDesc inner;
    inner.SetText("z");
    more.PutRecordDesc(FourCC("desc"), inner);
    EXPECT_EQ(Payload(more),
              Cat({Header("reco", 6),
                   Code("numb"), Code("long"), {0, 0, 0, 4}, {0xFF, 0xFF, 0xFF, 0xFE},
                   Code("flag"), Code("bool"), {0, 0, 0, 1}, {1}, {0},
                   Code("kind"), Code("enum"), {0, 0, 0, 4}, Code("abcd"),
                   Code("when"), Code("ldt "), {0, 0, 0, 8}, {0, 0, 0, 0, 1, 2, 3, 4},
                   Code("rect"), Code("qdrt"), {0, 0, 0, 16},
                   {0, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0x23, 0x45, 0, 0, 0, 4, 0, 0},
                   Code("desc"), Code("TEXT"), {0, 0, 0, 1}, {'z'}, {0}}));

    int32_t l = 0, t = 0;
    bool b = false;
    uint32_t e = 0;
    DescRect r{};
    EXPECT_TRUE(more.GetRecordLong(FourCC("numb"), l));
    EXPECT_EQ(l, -2);
    EXPECT_TRUE(more.GetRecordBool(FourCC("flag"), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(more.GetRecordEnum(FourCC("kind"), e));
    EXPECT_EQ(e, FourCC("abcd"));
    EXPECT_TRUE(more.GetRecordDateTime(FourCC("when"), t));
    EXPECT_EQ(t, 0x01020304);
    EXPECT_TRUE(more.GetRecordRect(FourCC("rect"), r));
    EXPECT_EQ(r, (DescRect{1, 0xFFFF, 0x2345, 4}));
    DataDesc got;
    EXPECT_EQ(more.GetRecordDesc(FourCC("desc"), kDescText, got), kDescOk);
    EXPECT_EQ(Payload(got), (ByteVector{'z'}));
    // The record stores a long under this key; the lookup converts it to the requested type,
    // closing zero included.
    EXPECT_EQ(more.GetRecordDesc(FourCC("numb"), kDescText, got), kDescOk);
    EXPECT_EQ(Payload(got), (ByteVector{'-', '2', 0}));
    EXPECT_EQ(more.GetRecordDesc(FourCC("none"), kDescText, got), kDescNoKey);
}

TEST(DataDesc, RecordLookups)
{
    DataDesc rec;
    Load(rec, kDescRecord, RecordFixture());
    char name[256];
    RGBColor16 colour{};
    EXPECT_TRUE(rec.GetRecordText(FourCC("pnam"), name, 255));
    EXPECT_STREQ(name, "Lab");
    EXPECT_TRUE(rec.GetRecordColor(FourCC("colr"), colour));
    EXPECT_EQ(colour, (RGBColor16{1, 2, 3}));

    uint32_t found = 0;
    int32_t copied = -1;
    char buf[4];
    EXPECT_EQ(rec.GetRecordItem(FourCC("none"), kDescText, found, buf, 4, copied), kDescNoKey);
    // The call succeeds although just two of the three bytes fit. A caller who needs the whole
    // text must allow enough room, because the status does not report the cut.
    EXPECT_EQ(rec.GetRecordItem(FourCC("pnam"), kDescText, found, buf, 2, copied), kDescOk);
    EXPECT_EQ(found, kDescText);
    EXPECT_EQ(copied, 2);

    int32_t unchanged = 42;
    EXPECT_FALSE(rec.GetRecordLong(FourCC("pnam"), unchanged));  // TEXT does not coerce
    EXPECT_FALSE(rec.GetRecordLong(FourCC("none"), unchanged));
    // A failed getter leaves the caller's variable alone, so it can be set to a default
    // beforehand.
    EXPECT_EQ(unchanged, 42);
    // Deleting reports a missing key with a different code than looking it up, so the two results
    // cannot share one comparison.
    EXPECT_EQ(rec.DeleteRecordItem(FourCC("none")), kDescRecordNoKey);
}

TEST(DataDesc, CountListItemsCountsRecordItems)
{
    DataDesc rec;
    Load(rec, kDescRecord, RecordFixture());
    EXPECT_EQ(rec.CountListItems(), 2);
    // Items after a header length above 24 are found where it says.
    ByteVector bytes = RecordFixture();
    // Byte 11 is the low byte of the header length. Raising it from 24 to 28 and inserting four
    // filler bytes moves the first item to offset 28; code that assumed 24 would read the filler
    // as a key.
    bytes[11] = 28;
    bytes.insert(bytes.begin() + 24, {0xEE, 0xEE, 0xEE, 0xEE});
    Load(rec, kDescRecord, bytes);
    EXPECT_EQ(rec.CountListItems(), 2);
    ASSERT_EQ(rec.DeleteRecordItem(FourCC("pnam")), kDescOk);
    EXPECT_EQ(rec.CountListItems(), 1);
    rec.MakeRecord();
    EXPECT_EQ(rec.CountListItems(), 0);
}

TEST(DataDesc, RecordTextIsCutToTheBuffer)
{
    DataDesc rec;
    rec.MakeRecord();
    rec.PutRecordText(FourCC("pnam"), std::string(300, 'q').c_str());
    char name[256];
    ASSERT_TRUE(rec.GetRecordText(FourCC("pnam"), name, 255));
    EXPECT_EQ(std::string(name), std::string(255, 'q'));

    rec.MakeRecord();
    // These are four bytes, and a limit of 3 would split the last character, so the whole
    // character is dropped.
    rec.PutRecordText(FourCC("pnam"), "ab\xC3\xA9");
    char small[4];
    ASSERT_TRUE(rec.GetRecordText(FourCC("pnam"), small, 3));
    EXPECT_STREQ(small, "ab");

    rec.PutRecordLong(FourCC("numb"), 100000);
    ASSERT_TRUE(rec.GetRecordText(FourCC("numb"), name, 255));
    EXPECT_STREQ(name, "100000");
}

TEST(DataDesc, DuplicateKeysYieldTheFirst)
{
    DataDesc rec;
    rec.MakeRecord();
    rec.PutRecordText(FourCC("pnam"), "first");
    // Putting a key again appends a second item instead of replacing the first. Lookup and delete
    // both take the first match, so after one delete the older value is gone and "second" appears.
    // To replace a value, delete the key before putting it.
    rec.PutRecordText(FourCC("pnam"), "second");
    char name[16];
    ASSERT_TRUE(rec.GetRecordText(FourCC("pnam"), name, 15));
    EXPECT_STREQ(name, "first");
    EXPECT_EQ(rec.DeleteRecordItem(FourCC("pnam")), kDescOk);
    EXPECT_EQ(Payload(rec), Cat({Header("reco", 1), Code("pnam"), Code("TEXT"), {0, 0, 0, 6},
                                 {'s', 'e', 'c', 'o', 'n', 'd'}}));
    ASSERT_TRUE(rec.GetRecordText(FourCC("pnam"), name, 15));
    EXPECT_STREQ(name, "second");
}

TEST(DataDesc, ColourFromListItem)
{
    DataDesc rec, rgb, item;
    rgb.MakeList();
    for (int32_t v : {10, 20, 30}) {
        item.SetLong(v);
        rgb.PutListItem(0, item);
    }
    rec.MakeRecord();
    // The item is stored as a list, not as a colour; GetRecordColor converts its three longs when
    // it is read.
    rec.PutRecordDesc(FourCC("colr"), rgb);
    RGBColor16 colour{};
    EXPECT_TRUE(rec.GetRecordColor(FourCC("colr"), colour));
    EXPECT_EQ(colour, (RGBColor16{10, 20, 30}));

    rgb.DeleteListItem(3);
    rec.MakeRecord();
    rec.PutRecordDesc(FourCC("colr"), rgb);
    uint32_t found = 0;
    int32_t copied = 0;
    uint8_t buf[6];
    EXPECT_EQ(rec.GetRecordItem(FourCC("colr"), kDescColor, found, buf, 6, copied), kDescNoCoercion);
    // found gives the type that is stored, not the one requested, even when the conversion fails.
    EXPECT_EQ(found, kDescList);
    EXPECT_EQ(copied, 6);  // the stored item's length, cut to the maximum, whatever the coercion did
    const RGBColor16 before{7, 7, 7};
    colour = before;
    EXPECT_FALSE(rec.GetRecordColor(FourCC("colr"), colour));
    EXPECT_EQ(colour, before);
}

TEST(DataDesc, TruncatedContainersAreRefusedCleanly)
{
    const ByteVector record = RecordFixture();
    for (size_t n = 0; n < record.size(); ++n) {
        DataDesc d;
        Load(d, kDescRecord, ByteVector(record.begin(), record.begin() + n));
        char name[8] = "unset";
        RGBColor16 colour{};
        // The name is complete from 40 bytes on, pad byte included; at 39 it is still refused. The
        // colour ends at the last byte of the record, so no shortened copy contains it.
        EXPECT_EQ(d.GetRecordText(FourCC("pnam"), name, 7), n >= 40) << n;
        EXPECT_FALSE(d.GetRecordColor(FourCC("colr"), colour)) << n;
        EXPECT_EQ(d.DeleteRecordItem(FourCC("colr")), kDescRecordNoKey) << n;
    }
    const ByteVector list = ListFixture();
    for (size_t n = 0; n < list.size(); ++n) {
        DataDesc d, out;
        Load(d, kDescList, ByteVector(list.begin(), list.begin() + n));
        // The header still says 3, but an item that is cut off is not counted, so the count comes
        // from walking the items.
        EXPECT_LT(d.CountListItems(), 3) << n;
        EXPECT_EQ(d.GetListItem(3, kDescShort, out), kDescNoIndex) << n;
        EXPECT_EQ(d.DeleteListItem(3), kDescNoIndex) << n;
    }
}

TEST(DataDesc, ForgedHeadersAreNotTrusted)
{
    // The cases give a count of 0xFFFFFFFF with no items behind it, a header length near the
    // 32-bit limit, one smaller than the header itself, and an item length that would be -1 if
    // read as signed. Sums of offset and length must not wrap round, and each case has to end as a
    // record without items.
    struct Case {
        const char* name;
        ByteVector bytes;
    } cases[] = {
        {"huge count", Cat({ByteVector(8, 0), {0, 0, 0, 24}, Code("reco"), {0xFF, 0xFF, 0xFF, 0xFF}, ByteVector(4, 0)})},
        {"header length past the end",
         Cat({ByteVector(8, 0), {0xFF, 0xFF, 0xFF, 0xF0}, Code("reco"), {0, 0, 0, 1}, ByteVector(4, 0),
              Code("pnam"), Code("TEXT"), {0, 0, 0, 1}, {'a'}, {0}})},
        {"header length inside the header",
         Cat({ByteVector(8, 0), {0, 0, 0, 4}, Code("reco"), {0, 0, 0, 1}, ByteVector(4, 0)})},
        {"item length past the end",
         Cat({Header("reco", 1), Code("pnam"), Code("TEXT"), {0xFF, 0xFF, 0xFF, 0xFF}, {'a'}})},
    };
    for (const auto& c : cases) {
        DataDesc d, out;
        Load(d, kDescRecord, c.bytes);
        char name[8];
        EXPECT_FALSE(d.GetRecordText(FourCC("pnam"), name, 7)) << c.name;
        EXPECT_EQ(d.GetRecordDesc(FourCC("pnam"), kDescText, out), kDescNoKey) << c.name;
        EXPECT_EQ(d.CountListItems(), 0) << c.name;
    }
}

TEST(DataDesc, DuplicateAndSetFromDescriptorCopy)
{
    DataDesc a, b, c;
    a.SetText("abc");
    EXPECT_EQ(DataDesc::DuplicateDescriptor(a, b), kDescOk);
    c.SetFromDescriptor(a);
    // Changing the source after both copies shows that b and c hold their own bytes.
    a.SetLong(1);
    EXPECT_EQ(b.GetType(), kDescText);
    EXPECT_EQ(Payload(b), (ByteVector{'a', 'b', 'c'}));
    EXPECT_EQ(Payload(c), (ByteVector{'a', 'b', 'c'}));
    // Copying a descriptor onto itself must not release the payload before it has been read.
    c.SetFromDescriptor(c);
    EXPECT_EQ(Payload(c), (ByteVector{'a', 'b', 'c'}));
}

// A conversion that ignores its input and returns the context as a single byte, so the result
// shows which table entry ran. The buffer is moved into the result, which owns it from then on.
int32_t Tag(uint32_t, const uint8_t*, int32_t, uint32_t to, int32_t context, DataDesc& result)
{
    auto out = std::make_unique<uint8_t[]>(1);
    out[0] = static_cast<uint8_t>(context);
    result.AttachData(to, std::move(out), 1);
    return kDescOk;
}

TEST(DataDesc, CoercionTableHoldsThirtyTwoEntriesInOrder)
{
    // Starts the table from a known state, which the count depends on: 5 + 1 + 1 + 25 fills all 32
    // places.
    DataDesc::InstallStandardCoercions();  // five entries
    DataDesc::InstallCoercion(FourCC("aaaa"), FourCC("bbbb"), Tag, 1);
    DataDesc::InstallCoercion(FourCC("aaaa"), FourCC("bbbb"), Tag, 2);  // shadowed by the first
    for (int i = 0; i < 25; ++i)
        DataDesc::InstallCoercion(FourCC("xxxx"), FourCC("yyyy"), Tag, 3);
    DataDesc::InstallCoercion(FourCC("cccc"), FourCC("dddd"), Tag, 4);  // the 33rd

    DataDesc d, r;
    Load(d, FourCC("aaaa"), {0});
    EXPECT_EQ(d.CoerceDescriptor(FourCC("bbbb"), r), kDescOk);
    // Both entries match the pair; the search stops at the one installed first, so a later one
    // cannot override it.
    EXPECT_EQ(Payload(r), (ByteVector{1}));
    Load(d, FourCC("cccc"), {0});
    // The entry beyond the 32nd was dropped without a report, and this shows up just as a missing
    // conversion.
    EXPECT_EQ(d.CoerceDescriptor(FourCC("dddd"), r), kDescNoCoercion);

    // Installing the standard set replaces the table instead of adding to it: the test entries are
    // gone, and other tests find the usual conversions again.
    DataDesc::InstallStandardCoercions();
    Load(d, FourCC("aaaa"), {0});
    EXPECT_FALSE(d.CanCoerce(FourCC("bbbb")));
    d.SetLong(3);
    EXPECT_TRUE(d.CanCoerce(kDescText));
}

}  // namespace
