// Quick Add Contact, driven by control id: what it refuses and what it copies.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "contacts/QuickAddDlg.h"
#include "model/Contact.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/PasteLaw.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Fills in the quick add form for contacts, confirms it and checks whether it closes or which
// single message keeps it open. A shared helper does the whole round for a list of control ids and
// texts, and it creates the dialog itself, so a test must not do so first. Other tests set the
// boxes directly where the box's own limit matters. Accepted texts stay in the dialog after it
// closes and are then copied into a contact.
class QuickAddDlgTest : public ContactsTest {
protected:
    QuickAddDlgTest() { EXPECT_TRUE(StartOffline()); }

    // Fills the boxes, presses OK: the message shown, empty when it closed.
    std::string PressOK(CQuickAddContactDlg& dialog, const std::vector<std::pair<int, std::string>>& texts)
    {
        // EXPECT is used because the helper returns a text, which ASSERT does not allow.
        EXPECT_TRUE(dialog.CreateModeless());
        for (const auto& [id, text] : texts)
            dialog.GetDlgItemAs<QLineEdit>(id)->setText(QString::fromStdString(text));
        // Created before OK is pressed, so that it can answer the message and keep its text.
        CScriptedPrompt prompt;
        dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
        // No message must mean that the dialog closed. Returning here also keeps the code below
        // from reading a first message that does not exist.
        if (prompt.Questions().empty()) {
            EXPECT_FALSE(dialog.IsOpen());
            return {};
        }
        // Exactly one message is expected, even when more than one field is wrong.
        EXPECT_EQ(prompt.Questions().size(), 1u);
        EXPECT_TRUE(prompt.Questions()[0].style & MB_ICONERROR);
        EXPECT_TRUE(dialog.IsOpen());
        return prompt.Questions()[0].text;
    }
};

TEST_F(QuickAddDlgTest, RefusesWhatTheEditorRefusesAndTakesANameAlone)
{
    const std::string noName = "You must enter at least a name to quick add a contact.";
    // Each letter takes two bytes in UTF-8, so 99 of them make a string of 198 bytes. Counting
    // those bytes would refuse a text that fits the column.
    const auto accented = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "é";
        return text;
    };
    // Limits are tried on both sides: 19 digits pass for the home number and 20 do not, and 99
    // accented letters pass for the city and 100 do not. A first or a last name is enough alone,
    // but a middle initial with a company is not.
    const struct {
        std::vector<std::pair<int, std::string>> texts;
        std::string message;
    } cases[] = {
        {{}, noName},
        {{{IDC_QA_MIDDLE, "Q"}, {IDC_QA_COMPANY, "Firm"}}, noName},
        {{{IDC_QA_LAST, "Lee"}}, ""},
        {{{IDC_QA_FIRST, "Ann"}}, ""},
        {{{IDC_QA_FIRST, "Ann"}, {IDC_QA_EMAIL, "a<b@x"}}, "E-mail: string values may not contain the '<' character."},
        {{{IDC_QA_FIRST, "<Ann>"}}, "First Name: string values may not contain the '<' character."},
        {{{IDC_QA_FIRST, "Ann"}, {IDC_QA_HOME, std::string(20, '5')}},
         "Too many characters entered for Home #, only 19 characters allowed for this field."},
        {{{IDC_QA_FIRST, "Ann"}, {IDC_QA_HOME, std::string(19, '5')}}, ""},
        {{{IDC_QA_LAST, std::string(100, 'x')}},
         "Too many characters entered for Last Name, only 99 characters allowed for this field."},
        // Lengths are checked before the "<", over all fields.
        {{{IDC_QA_FIRST, "<"}, {IDC_QA_ZIP, std::string(32, '1')}},
         "Too many characters entered for Zip, only 31 characters allowed for this field."},
        // The column counts bytes of the code page, one an accented letter.
        {{{IDC_QA_FIRST, "Ann"}, {IDC_QA_CITY, accented(99)}}, ""},
        {{{IDC_QA_FIRST, "Ann"}, {IDC_QA_CITY, accented(100)}},
         "Too many characters entered for City, only 99 characters allowed for this field."},
        // A character the code page lacks is refused, naming it.
        {{{IDC_QA_FIRST, "Ann"}, {IDC_QA_COMPANY, "Łódź Works"}},
         "The character \"Ł\" (U+0141) cannot be stored: other clients of the server could not read it."},
    };
    for (const auto& c : cases) {
        // Each case gets a new dialog, so no text from an earlier case is left in the boxes.
        CQuickAddContactDlg dialog;
        EXPECT_EQ(PressOK(dialog, c.texts), c.message) << c.texts.size();
    }
}

TEST_F(QuickAddDlgTest, TheMiddleInitialBoxTakesOneCharacterAndItsCheckStands)
{
    CQuickAddContactDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    // The box cuts the text to its own maximum length of one, even when it is set by code.
    dialog.GetDlgItemAs<QLineEdit>(IDC_QA_MIDDLE)->setText("QR");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_QA_MIDDLE), "Q");
    dialog.middleInitial = "QR";
    dialog.firstName = "Ann";
    // Copies the fields into the boxes. The first name is there so that OK does not stop at the
    // missing name.
    dialog.UpdateData(false);
    // Raising the box's own limit lets two characters through to OK, which shows that OK checks
    // the length by itself.
    dialog.GetDlgItemAs<QLineEdit>(IDC_QA_MIDDLE)->setMaxLength(5);
    dialog.GetDlgItemAs<QLineEdit>(IDC_QA_MIDDLE)->setText("QR");
    CScriptedPrompt prompt;
    dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
    // ASSERT, because the next line reads the first message and must not run without one.
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text,
              "Too many characters entered for Middle Initial, only 1 character allowed for this field.");
}

TEST_F(QuickAddDlgTest, EveryBoxTakesAnyPaste)
{
    CQuickAddContactDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    CScriptedPrompt answers;  // a refusal's message is answered
    // The expected fourteen equals the number of texts that the copying test below fills in.
    EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(dialog, "quick add"), 14u);
}

TEST_F(QuickAddDlgTest, CopiesTheFourteenTextsAndLeavesTheRest)
{
    CQuickAddContactDlg dialog;
    // The order matters, because the contact's fields are collected below in the same sequence and
    // compared position by position.
    const std::vector<std::pair<int, std::string>> texts = {
        {IDC_QA_FIRST, "Ann"},        {IDC_QA_MIDDLE, "B"},        {IDC_QA_LAST, "Cole"},
        {IDC_QA_COMPANY, "Firm"},     {IDC_QA_ADDRESS, "1 Road"},  {IDC_QA_ADDRESS2, "Flat 2"},
        {IDC_QA_CITY, "Town"},        {IDC_QA_STATE, "ST"},        {IDC_QA_ZIP, "12345"},
        {IDC_QA_COUNTRY, "Land"},     {IDC_QA_BUSINESS, "111"},    {IDC_QA_HOME, "222"},
        {IDC_QA_MOBILE, "333"},       {IDC_QA_EMAIL, "ann@x.org"}};
    ASSERT_EQ(PressOK(dialog, texts), "");
    TAutoPtr<CContact> contact = MakeContact("old");
    // The form has no box for the title or the fax, so these values must come through the copy
    // untouched.
    contact->Title = "Dr";
    contact->Fax = "999";
    // The dialog has already closed, so the copy relies on the texts kept at OK.
    dialog.CopyToContact(*contact);
    const std::vector<std::string> got = {contact->FirstName, contact->MiddleInitial, contact->LastName,
                                          contact->CompanyName, contact->Address1, contact->Address2,
                                          contact->City, contact->State, contact->Zipcode, contact->Country,
                                          contact->BusinessPh, contact->HomePh, contact->MobilePh, contact->Email};
    std::vector<std::string> want;
    for (const auto& [id, text] : texts)
        want.push_back(text);
    EXPECT_EQ(got, want);
    EXPECT_EQ(contact->Title, "Dr");
    EXPECT_EQ(contact->Fax, "999");
}

TEST_F(QuickAddDlgTest, ShotOfTheDialog)
{
    CQuickAddContactDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    // Fits the window to its contents before the picture is taken. Without the folder variable,
    // the test only shows that the dialog can be created.
    dialog.adjustSize();
    if (const char* dir = std::getenv("QUENDRA_SHOTS"))
        dialog.grab().save(QString::fromUtf8(dir) + "/quickadd.png");
}

}  // namespace
