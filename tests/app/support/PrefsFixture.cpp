/*
 * Drives the Preferences sheet as a user would, through control ids; OpenSheet has to come before
 * ApplyEnabled, which reads the current sheet.
 */
#include "tests/app/support/PrefsFixture.h"

#include <QAbstractButton>
#include <QLineEdit>

CPrefSheet& PrefsTest::OpenSheet()
{
    if (!app) {
        MakeApp();
        EXPECT_TRUE(app->InitInstance(""));
    }
    // Replaces any earlier sheet, so references from previous calls become invalid.
    sheet = std::make_unique<CPrefSheet>(*app);
    EXPECT_TRUE(sheet->CreateModeless());
    return *sheet;
}

void PrefsTest::Type(CDialog& page, int id, const std::string& text)
{
    auto* edit = page.GetDlgItemAs<QLineEdit>(id);
    edit->setText(QString::fromStdString(text));
    // setText alone doesn't emit textEdited, which Qt keeps for user typing.
    emit edit->textEdited(edit->text());
}

void PrefsTest::Click(CDialog& page, int id)
{
    page.GetDlgItemAs<QAbstractButton>(id)->click();
}

std::string PrefsTest::LastMessage() const
{
    return prompt->Questions().empty() ? std::string() : prompt->Questions().back().text;
}

bool PrefsTest::ApplyEnabled() const
{
    return sheet->GetDlgItem(ID_APPLY_NOW)->isEnabled();
}
