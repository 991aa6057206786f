// The clipboard over Qt's: blocks reach the system under their format names
// byte for byte, and what another program put there is read back bounded.
#include "platform/ui/SystemClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <string>
#include <vector>

#include "tests/support/QtApp.h"

namespace {

using Blob = std::vector<uint8_t>;

// The blocks as Qt hands them out, so that EXPECT_EQ can compare a Blob with what QMimeData
// returns.
QByteArray Raw(const Blob& bytes)
{
    // The length is passed explicitly because the blocks hold zero bytes: taken as a C string,
    // kEventBytes would end after its first byte, 0x02, instead of running to all ten. The bytes
    // are copied, so the result does not depend on the Blob living on.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Qt's clipboard belongs to the whole process, so each test works on shared state: it is reached
// through the application that TestQtApp provides, and is emptied when the test ends so that the
// next one does not read leftovers.
class SystemClipboardTest : public ::testing::Test {
protected:
    SystemClipboardTest() { TestQtApp(); }
    ~SystemClipboardTest() override { QGuiApplication::clipboard()->clear(); }
    // What another program puts on the clipboard.
    static void SetByOther(QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); }
    CSystemClipboard clipboard;
};

// Hand-written blocks: an object stream's first bytes, a contact's, the
// texts in UTF-8 ("café – 5 €").
const Blob kEventBytes{0x02, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x10, 'Q', 0x00, 0x01};
// Zero bytes and one above 0x7F: a detour through text would cut or re-encode them.
const Blob kContactBytes{0x07, 0x00, 0x00, 0x00, 0x00, 0x80};
// Ten characters in 15 bytes: é takes two, the dash and the euro sign three each.
const Blob kTextBytes{'c', 'a', 'f', 0xC3, 0xA9, ' ', 0xE2, 0x80, 0x93, ' ', '5', ' ', 0xE2, 0x82, 0xAC};
const Blob kDisplayBytes{'E', 'v', 'e', 'n', 't', '\r', '\n'};

// One source with five formats is written, then looked at from both sides: through Qt's own mime
// data, as a foreign program would, and through the clipboard interface, as a paste would.
TEST_F(SystemClipboardTest, DataSourceRoundTripsThroughTheSystemByteForByte)
{
    // The order of these calls matters: GetFormats is expected below to list the formats in the
    // order they were set.
    auto source = std::make_unique<COleDataSource>();
    source->SetData(kDisplayTextClipFormat, kDisplayBytes);
    source->SetData(kTextClipFormat, kTextBytes);
    source->SetData(kEventClipFormat, kEventBytes);
    // A block without bytes: the format's presence is all it says, and it must survive the trip
    // too.
    source->SetData(kContactLinkClipFormat, Blob{});
    source->SetData(kContactClipFormat, kContactBytes);
    ASSERT_TRUE(clipboard.SetDataSource(std::move(source)));

    // What other programs see: the format names as MIME types, text as text.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->data(kEventClipFormat), Raw(kEventBytes));
    EXPECT_EQ(mime->data(kContactClipFormat), Raw(kContactBytes));
    EXPECT_EQ(mime->data(kDisplayTextClipFormat), Raw(kDisplayBytes));
    // Asked with hasFormat, since data() returns an empty array for an absent format as well and
    // could not tell the two apart.
    EXPECT_TRUE(mime->hasFormat(kContactLinkClipFormat));
    EXPECT_EQ(mime->text(), QString::fromUtf8(Raw(kTextBytes)));

    // What a paste reads, here and in a second client of the same display.
    CSystemClipboard other;
    // The second reader never had a source set on it, so what it returns has to come from the
    // system clipboard rather than from anything the first one remembers.
    for (const IClipboard* reader : {static_cast<const IClipboard*>(&clipboard), static_cast<const IClipboard*>(&other)}) {
        const std::unique_ptr<IDataObject> data = reader->GetDataObject();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetFormats(), (std::vector<std::string>{kDisplayTextClipFormat, kTextClipFormat,
                                                                 kEventClipFormat, kContactLinkClipFormat,
                                                                 kContactClipFormat}));
        for (const auto& [format, expected] : std::vector<std::pair<std::string, Blob>>{
                 {kDisplayTextClipFormat, kDisplayBytes},
                 {kTextClipFormat, kTextBytes},
                 {kEventClipFormat, kEventBytes},
                 {kContactLinkClipFormat, Blob{}},
                 {kContactClipFormat, kContactBytes}}) {
            // Starts with a stray byte so that the empty block proves something: GetData has to
            // replace the old contents, or {0xEE} would be compared with {} and fail.
            Blob bytes{0xEE};
            EXPECT_TRUE(data->GetData(format, bytes)) << format;
            EXPECT_EQ(bytes, expected) << format;
        }
        std::string text;
        EXPECT_TRUE(GetDataText(*data, kTextClipFormat, text));
        EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC");
    }
    EXPECT_FALSE(clipboard.SetDataSource(nullptr));
}

TEST_F(SystemClipboardTest, SnapshotsStayAsTakenAndFollowChangesByOthers)
{
    auto first = std::make_unique<COleDataSource>();
    first->SetData(kEventClipFormat, kEventBytes);
    clipboard.SetDataSource(std::move(first));
    // Taken before the clipboard changes hands, and asked again afterwards.
    const std::unique_ptr<IDataObject> taken = clipboard.GetDataObject();
    ASSERT_NE(taken, nullptr);

    // Another program copies text: the next read sees it, the snapshot not.
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("from elsewhere"));
    SetByOther(mime);
    const std::unique_ptr<IDataObject> now = clipboard.GetDataObject();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetFormats(), std::vector<std::string>{kTextClipFormat});
    EXPECT_TRUE(taken->IsDataAvailable(kEventClipFormat));
    EXPECT_FALSE(taken->IsDataAvailable(kTextClipFormat));

    clipboard.Clear();
    EXPECT_EQ(clipboard.GetDataObject(), nullptr);
    const QMimeData* left = QGuiApplication::clipboard()->mimeData();
    // After clearing, either no mime data or mime data without formats counts as empty.
    EXPECT_TRUE(left == nullptr || left->formats().isEmpty());
}

// What other programs put on the clipboard, and what a paste reads of it.
struct OtherProgramCase {
    const char* name;
    // A maker rather than a ready object, because the clipboard takes ownership of the QMimeData
    // it is given.
    std::function<QMimeData*()> make;  // nullptr: the clipboard is cleared
    std::vector<std::string> formats;  // empty: nothing offered
    // Left empty where no text is offered; the loop below then expects GetDataText to fail.
    std::string text;                  // of kTextClipFormat, when offered
};

TEST_F(SystemClipboardTest, DataOfOtherProgramsIsReadBounded)
{
    // One byte over the limit, while atLimit fills it exactly: the first must be dropped and the
    // second read, so the bound is inclusive.
    const QByteArray huge(static_cast<qsizetype>(kMaxSystemClipBlock) + 1, 'x');
    const QByteArray atLimit(static_cast<qsizetype>(kMaxSystemClipBlock), 'y');
    const std::vector<OtherProgramCase> cases = {
        {"only text", [] { auto* m = new QMimeData; m->setText(QStringLiteral("caf\u00e9")); return m; },
         {kTextClipFormat}, "caf\xC3\xA9"},
        {"text with a charset",
         [] { auto* m = new QMimeData; m->setData("text/plain;charset=utf-8", "na\xC3\xAFve"); return m; },
         {kTextClipFormat}, "na\xC3\xAFve"},
        {"only an image",
         [] { auto* m = new QMimeData; m->setImageData(QImage(4, 4, QImage::Format_RGB32)); return m; }, {}, ""},
        {"an unknown format", [] { auto* m = new QMimeData; m->setData("application/x-other", "abc"); return m; },
         {}, ""},
        {"nothing", [] { return new QMimeData; }, {}, ""},
        {"cleared", nullptr, {}, ""},
        {"a huge block beside text",
         [&huge] {
             // Only the oversized block is left out; the text beside it is still offered.
             auto* m = new QMimeData;
             m->setData(kEventClipFormat, huge);
             m->setText(QStringLiteral("small"));
             return m;
         },
         {kTextClipFormat}, "small"},
        {"a huge text", [&huge] { auto* m = new QMimeData; m->setText(QString::fromLatin1(huge)); return m; }, {},
         ""},
        {"a block at the limit",
         [&atLimit] { auto* m = new QMimeData; m->setData(kContactClipFormat, atLimit); return m; },
         {kContactClipFormat}, ""},
        {"private formats in another order",
         [] {
             // The contact block comes before the event block here, the reverse of the round trip
             // above, and the result keeps that order. The image is skipped, and "damaged" is
             // still offered because reading does not judge a block's contents.
             auto* m = new QMimeData;
             m->setData(kContactClipFormat, "c");
             m->setData("image/png", "not read");
             m->setData(kEventClipFormat, "damaged");
             return m;
         },
         {kContactClipFormat, kEventClipFormat}, ""},
    };
    for (const OtherProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty std::function tests as false, which picks the cleared case.
        if (c.make)
            SetByOther(c.make());
        else
            QGuiApplication::clipboard()->clear();
        const std::unique_ptr<IDataObject> data = clipboard.GetDataObject();
        // With nothing readable the result is a null pointer, not an object with an empty format
        // list, so callers have to test for it.
        if (c.formats.empty()) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetFormats(), c.formats);
        std::string text;
        // GetDataText returns whether there was text, so the private formats alone give false and
        // leave the string empty.
        EXPECT_EQ(GetDataText(*data, kTextClipFormat, text), !c.text.empty());
        EXPECT_EQ(text, c.text);
        for (const std::string& format : c.formats) {
            Blob bytes;
            EXPECT_TRUE(data->GetData(format, bytes));
            EXPECT_LE(bytes.size(), kMaxSystemClipBlock);
        }
    }
}

// A second call succeeds but keeps the clipboard already in place, so references obtained from
// GetClipboard earlier stay good.
TEST_F(SystemClipboardTest, InstallingPutsTheSystemClipboardInUseOnce)
{
    ASSERT_TRUE(InstallSystemClipboard());
    IClipboard* installed = &GetClipboard();
    EXPECT_NE(dynamic_cast<CSystemClipboard*>(installed), nullptr);
    ASSERT_TRUE(InstallSystemClipboard());
    EXPECT_EQ(&GetClipboard(), installed);

    // Goes through GetClipboard, as the program's own copying would, and is checked on Qt's side
    // to show that the installed object really reaches the system.
    auto source = std::make_unique<COleDataSource>();
    source->SetText(kTextClipFormat, "copied");
    ASSERT_TRUE(GetClipboard().SetDataSource(std::move(source)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied"));
}

}  // namespace
