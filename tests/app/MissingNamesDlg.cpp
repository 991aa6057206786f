/*
 * Runs the missing-names dialog modally and inspects it from inside: a zero-delay timer is queued
 * first and fires once DoModal spins its event loop, and its callback ends that loop through OnOK.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTimer>

#include "app/MissingNamesDlg.h"
#include "tests/support/QtApp.h"

TEST(MissingNamesDlgTest, ListsTheNamesUnsortedAndJoinsTheOpenDialogs)
{
    TestQtApp();
    const std::vector<std::string> names{"zoe", "adam", "Meeting Room"};
    CMissingNamesDlg dialog;
    dialog.SetNames(&names);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_MISSING_NAMES);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text().toStdString(), "zoe");
        EXPECT_EQ(list->item(2)->text().toStdString(), "Meeting Room");
        const std::vector<CDialog*> open = GetOpenDialogs();
        EXPECT_NE(std::find(open.begin(), open.end(), &dialog), open.end());
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Missing Names");
        seen = true;
        dialog.OnOK();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // A failed ASSERT returns from the lambda alone, so this flag proves its checks ran to the
    // end.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(GetOpenDialogs().empty());
}
