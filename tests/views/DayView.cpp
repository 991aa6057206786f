// The day view over in-memory names and events: what it fetches, how it
// follows the document's changes, and what it paints.
#include <cstdlib>
#include <string>

#include <QDir>

#include <gtest/gtest.h>

#include "tests/views/support/DayFixture.h"
#include "views/framework/TextDisplay.h"

namespace {

// Saves the image when QUENDRA_SCREENSHOTS names a folder.
void SaveScreenshot(const QImage& image, const std::string& name)
{
    const char* folder = std::getenv("QUENDRA_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    QDir().mkpath(folder);
    image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

int32_t EventsIn(CDayView& view, int32_t column)
{
    return static_cast<int32_t>(view.GetDayGrid()->GetColumn(column).GetCount());
}

class DayViewShowTest : public ::testing::Test {
protected:
    CDayFixture fx;
};

TEST_F(DayViewShowTest, ColumnsShowTheEventsOfTheirNamesAfterThePostedFetch)
{
    const int32_t bob = fx.AddName("bob");
    const int32_t carl = fx.AddName("carl");
    fx.AddEvent("Budget review", 9 * 60, 10 * 60 + 30, {fx.ann, bob});
    fx.AddEvent("Call with the printer", 9 * 60 + 30, 10 * 60, {fx.ann});
    fx.AddEvent("Dentist", 14 * 60, 15 * 60, {carl});
    fx.AddEvent("Yesterday's party", -4 * 60, -2 * 60, {fx.ann});
    fx.MakeDocument({fx.ann, bob, carl});
    fx.frame = std::make_unique<CScheduleFrame>(*fx.document);
    fx.frame->resize(900, 640);
    fx.frame->CreateViewOfKind(true);
    CDayView& view = fx.View();
    ASSERT_EQ(view.GetDayGrid()->GetColumnCount(), 3);
    EXPECT_EQ(EventsIn(view, 0), 0) << "nothing is fetched before the posted message";
    fx.Pump();
    EXPECT_EQ(EventsIn(view, 0), 2);
    EXPECT_EQ(EventsIn(view, 1), 1);
    EXPECT_EQ(EventsIn(view, 2), 1);
    EXPECT_EQ(view.GetDayHead()->Items()[1].text, "bob");
    EXPECT_EQ(view.GetDateDisplay()->GetText(), CDateTime(fx.day).FormatLongDate());
    EXPECT_EQ(fx.document->GetViewKind(), ViewDocData::kindDay);
    EXPECT_TRUE(fx.document->IsModified());
    SaveScreenshot(fx.Render(), "dayview-zoom1");
}

}  // namespace
