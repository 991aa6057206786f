// The export of found contacts against hand-written files: both scopes, the
// header's custom field names, id order, fields that would split a line, and
// a file that cannot be written.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cache/ScheduleServer.h"
#include "contacts/ContactExport.h"
#include "contacts/ContactsController.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/DateTime.h"
#include "platform/ui/Dialog.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Checks the text export of contacts byte for byte, on a service that the constructor starts on a
// server. Stored puts contacts into that service and notes each one's date text in the shared
// dates list, from which the expected rows are then built. The text is taken straight from
// BuildContactExport, or from the file that ExportContacts writes after its dialogs. Those dialogs
// block, so AnswerScope and the scripted prompt must be set up before the call.
class ContactExportTest : public ContactsTest {
protected:
    ContactExportTest() { EXPECT_TRUE(StartOnServer()); }

    // Dates are appended in call order, so dates[0] belongs to the first contact a test stores.
    // The text comes from the contact itself, which keeps the expected rows free of any assumption
    // about the date format.
    int32_t Stored(const std::function<void(CContact&)>& edit)
    {
        TAutoPtr<CContact> contact = MakeContact("");
        contact->ContactDate = MakeLocalSeconds(2026, 1, 2, 0, 0, 0);
        edit(*contact);
        service->AddContact(*contact);
        dates.push_back(contact->GetDateText());
        return contact->GetID();
    }
    // Binary mode keeps "\r\n" as two bytes on Windows, so line ends are compared too. A file that
    // cannot be opened reads as an empty string.
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Answers the scope dialog once it is open.
    static void AnswerScope(int radio, int button)
    {
        // The timer fires only when an event loop runs, here the dialog's own, so this is called
        // before ExportContacts. Other open dialogs are passed over by the cast.
        QTimer::singleShot(0, [radio, button] {
            for (CDialog* open : GetOpenDialogs())
                if (auto* dialog = dynamic_cast<CExportContactsDlg*>(open)) {
                    dialog->GetDlgItemAs<QRadioButton>(radio)->setChecked(true);
                    // With this variable set to a folder, a picture of the dialog is saved there;
                    // it must be taken before the click closes the dialog.
                    if (const char* folder = std::getenv("QUENDRA_TEST_PNG"))
                        dialog->grab().save(QString::fromStdString(std::string(folder) + "/contacts-export.png"));
                    dialog->GetDlgItemAs<QPushButton>(button)->click();
                }
        });
    }

    std::vector<std::string> dates;
};

TEST_F(ContactExportTest, BothScopesWriteTheseBytesInContactIdOrder)
{
    CCustomField named(2, CCustomField::contactField, app->GetServerName());
    named.SetFieldName("Shoe Size");
    ASSERT_TRUE(service->AddCustomField(named));
    // Number 3 is stored without a name, so its column must keep the heading "Custom 3", while
    // number 2 shows "Shoe Size".
    CCustomField unnamed(3, CCustomField::contactField, app->GetServerName());
    ASSERT_TRUE(service->AddCustomField(unnamed));

    // The tab in the title must become a space, but the line break in the notes stays, because
    // notes are written in quotes.
    const int32_t first = Stored([](CContact& c) {
        c.LastName = "Zed";
        c.Address2 = "Unit 4";
        c.Notes = "two\r\nlines";
        c.Title = "a\tb";
        c.Custom9 = "say \"x\"";
    });
    const int32_t second = Stored([](CContact& c) {
        c.Salutation = "Dr";
        c.FirstName = "Ann";
        c.LastName = "Cole";
        c.Address1 = "1 Main";
        c.Address2 = "Suite 2";
        c.Private = true;
        c.City = "Rome\nItaly";
        c.Custom2 = "44";
    });
    // The ids are out of order and one belongs to no contact: the export must sort them and skip
    // 999999 without leaving an empty row.
    CIDList ids{second, 999999, first};

    const std::string header0 =
        "Name\tTitle\tCompany\tStreet Address\tCity\tState\tCountry\tZip\tPrivate\tBusiness Phone\tHome Phone\t"
        "Fax\tMobile Phone\tEmail\tStatus\tCategory\tDate\tNotes";
    // The two address lines share a column, joined by a space only when both are filled: "1 Main
    // Suite 2", but plain "Unit 4". Empty notes still give a pair of quotes.
    const std::string scope0 = header0 + "\r\n" +
                               "Zed\ta b\t\tUnit 4\t\t\t\t\tNo\t\t\t\t\t\t\t None\t" + dates[0] + "\t\"two\r\nlines\"\r\n" +
                               "Dr Ann Cole\t\t\t1 Main Suite 2\tRome Italy\t\t\t\tYes\t\t\t\t\t\t\t None\t" + dates[1] +
                               "\t\"\"\r\n";
    EXPECT_EQ(BuildContactExport(*service, app->GetServerName(), ids, false), scope0);

    // Through the command's dialogs: Main and Details, ".txt" added.
    const std::filesystem::path folder = root / "export";
    std::filesystem::create_directories(folder);
    CScriptedPrompt prompt;
    // The chosen name has no extension; the file is read back as found.txt.
    prompt.saveChoices.push_back((folder / "found").string());
    AnswerScope(IDC_EXPORT_DETAILS, IDOK);
    ASSERT_TRUE(ExportContacts(*service, ids, nullptr));
    ASSERT_EQ(prompt.saveRequests.size(), 1u);
    EXPECT_EQ(prompt.saveRequests[0].defaultExtension, "txt");
    EXPECT_TRUE(prompt.saveRequests[0].overwritePrompt);
    EXPECT_TRUE(prompt.saveRequests[0].pathMustExist);
    // This scope's header ends with a tab and the rows do not. Custom 9 and Custom 10 are quoted
    // even when empty, and inner quotes are doubled: say "x" becomes "say ""x""".
    const std::string scope1 =
        header0 + "\tWeb Address\tInfo\tNumber\tCustom 1\tShoe Size\tCustom 3\tCustom 4\tCustom 5\tCustom 6\t"
                  "Custom 7\tCustom 8\tCustom 9\tCustom 10\t\r\n" +
        "Zed\ta b\t\tUnit 4\t\t\t\t\tNo\t\t\t\t\t\t\t None\t" + dates[0] + "\t\"two\r\nlines\"" +
        "\t\t\t\t\t\t\t\t\t\t\t\t\"say \"\"x\"\"\"\t\"\"\r\n" +
        "Dr Ann Cole\t\t\t1 Main Suite 2\tRome Italy\t\t\t\tYes\t\t\t\t\t\t\t None\t" + dates[1] + "\t\"\"" +
        "\t\t\t\t\t44\t\t\t\t\t\t\t\"\"\t\"\"\r\n";
    EXPECT_EQ(ReadFile(folder / "found.txt"), scope1);
}

// A field that begins with a quote is quoted, or a reader would run it into
// the next columns; the server's field names are cleaned like the fields.
TEST_F(ContactExportTest, LeadingQuotesAndServerFieldNamesKeepEveryColumnInItsPlace)
{
    // Each tab, CR or LF in a name turns into one space, so "Line\r\nTwo" gets two spaces in the
    // header.
    const struct {
        int16_t number;
        const char* name;
    } names[] = {{1, "Size\tEU"}, {4, "Line\r\nTwo"}, {5, "\"Quoted"}};
    for (const auto& n : names) {
        CCustomField field(n.number, CCustomField::contactField, app->GetServerName());
        field.SetFieldName(n.name);
        ASSERT_TRUE(service->AddCustomField(field));
    }
    // Only a leading quote forces quoting: the title has quotes further in and stays as it is.
    // Custom1 starts with one, so it is quoted and may keep its tab.
    const int32_t id = Stored([](CContact& c) {
        c.FirstName = "\"Bud\"";
        c.LastName = "Smith";
        c.CompanyName = "\"Acme";
        c.Title = "Chief \"Cook\"";
        c.Custom1 = "\"a\tb";
    });
    const std::string header =
        "Name\tTitle\tCompany\tStreet Address\tCity\tState\tCountry\tZip\tPrivate\tBusiness Phone\tHome Phone\t"
        "Fax\tMobile Phone\tEmail\tStatus\tCategory\tDate\tNotes\tWeb Address\tInfo\tNumber\tSize EU\tCustom 2\t"
        "Custom 3\tLine  Two\t\"\"\"Quoted\"\tCustom 6\tCustom 7\tCustom 8\tCustom 9\tCustom 10\t\r\n";
    const std::string line = "\"\"\"Bud\"\" Smith\"\tChief \"Cook\"\t\"\"\"Acme\"\t\t\t\t\t\tNo\t\t\t\t\t\t\t None\t" +
                             dates[0] + "\t\"\"\t\t\t\t\"\"\"a\tb\"\t\t\t\t\t\t\t\t\"\"\t\"\"\r\n";
    EXPECT_EQ(BuildContactExport(*service, app->GetServerName(), CIDList{id}, true), header + line);
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 31);  // 32 fields, the last empty
}

TEST_F(ContactExportTest, CancelWritesNothingAndAnUnwritableFileIsReported)
{
    const int32_t one = Stored([](CContact& c) { c.LastName = "One"; });
    {
        // The inner block ends this prompt's life before the next one is made. Cancelling the
        // scope dialog must stop the command before it asks for a file name, hence no save
        // request.
        CScriptedPrompt prompt;
        AnswerScope(IDC_EXPORT_MAIN, IDCANCEL);
        EXPECT_FALSE(ExportContacts(*service, CIDList{one}, nullptr));
        EXPECT_TRUE(prompt.saveRequests.empty());
    }
    CScriptedPrompt prompt;
    // The parent folder does not exist, so opening the file fails even though the user confirmed
    // both dialogs.
    const std::filesystem::path missing = root / "no such folder" / "out.txt";
    prompt.saveChoices.push_back(missing.string());
    AnswerScope(IDC_EXPORT_MAIN, IDOK);
    EXPECT_FALSE(ExportContacts(*service, CIDList{one}, nullptr));
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The failure is told once, with the full path, and the command returns false just as it does
    // for a cancel.
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text,
              "Unable to create export file " + missing.string() + ", unable to export contact data.");
}

}  // namespace
