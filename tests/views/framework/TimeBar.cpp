#include "views/framework/TimeBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>

#include "model/DateTime.h"
#include "platform/Locale.h"
#include "tests/support/QtApp.h"
#include "tests/views/framework/support/WindowShown.h"
#include "views/framework/HTimeScale.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kDay1 = kDay * 20000;

TEST(VTimeSlotsTest, SlotsCoverTheRangeAndRatiosAreNotLostToIntegers)
{
    const VTimeSlots ruler{8 * kHour, 18 * kHour + 1800, -2100, 1800};
    EXPECT_EQ(ruler.Count(), 21);
    EXPECT_EQ(ruler.SlotHeight(), -100);
    // Pixels per second are far below one: an integer ratio would put every y at 0.
    EXPECT_EQ(ruler.TimeToY(9 * kHour), -200);
    EXPECT_EQ(ruler.TimeToY(9 * kHour + 900), -250);
    EXPECT_EQ(ruler.SlotOfY(-250), 2);
    EXPECT_EQ(ruler.SlotOfY(-2150), 21);  // below the last slot
    EXPECT_EQ(ruler.SlotOfY(40), 0);
    EXPECT_EQ(ruler.SlotStart(2), 9 * kHour);
    EXPECT_EQ(ruler.SlotEnd(2), 9 * kHour + 1800);

    // A bar shorter than its slot count, and one without ruler: no slot, no division by zero.
    const VTimeSlots squeezed{8 * kHour, 18 * kHour + 1800, -10, 1800};
    EXPECT_EQ(squeezed.SlotHeight(), 0);
    EXPECT_EQ(squeezed.SlotOfY(-5), -1);
    EXPECT_EQ(squeezed.SlotStart(3), 8 * kHour);
    const VTimeSlots empty{8 * kHour, 8 * kHour, -1000, 1800};
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.SlotOfY(-5), -1);
    EXPECT_EQ(empty.TimeToY(9 * kHour), 0);
    EXPECT_EQ((VTimeSlots{0, 3600, 100, 0}).Count(), 0);
}

class TimeSlotLabelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ResetLocaleValues();
        ResetLocaleDateFormats();
    }
};

TEST_F(TimeSlotLabelTest, EverySlotReadsInTheLocalesTimeFormat)
{
    // Whole hours too: one format down the bar, not "9 am" over "09:15 AM".
    EXPECT_EQ(TimeSlotLabel(9 * kHour), " 09:00 AM");
    EXPECT_EQ(TimeSlotLabel(13 * kHour), " 01:00 PM");
    EXPECT_EQ(TimeSlotLabel(12 * kHour), " 12:00 PM");
    EXPECT_EQ(TimeSlotLabel(9 * kHour + 1800), " 09:30 AM");
    LocaleValues locale;
    locale.timeFormat = "1";
    SetLocaleValues(locale);
    ResetLocaleDateFormats();
    EXPECT_EQ(TimeSlotLabel(9 * kHour), " 09:00");
    EXPECT_EQ(TimeSlotLabel(21 * kHour + 1800), " 21:30");
}

class CBarOwner : public IVTimeBarOwner {
public:
    void SelectTimeRange(int64_t start, int64_t end) override { calls.push_back({"select", start, end}); }
    void OnTimeBarSelectionDone(int64_t start, int64_t end, bool shift) override
    {
        calls.push_back({shift ? "done+shift" : "done", start, end});
    }
    void OnTimeBarCleared() override { calls.push_back({"cleared", 0, 0}); }
    void Refresh(int64_t, int32_t, int32_t slotCount) override { refreshedSlots = slotCount; }
    double GetBusyRatio(int32_t slot) override { return slot == 0 ? 1.0 : (slot == 1 ? 0.5 : 0.0); }

    struct Call {
        std::string what;
        int64_t start;
        int64_t end;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    int32_t refreshedSlots = 0;
};

// A bar of 8:00 to 13:00 in half hours, half an inch (48 pixels) a slot.
class VTimeBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.resize(80, 500);
        bar.SetRange(8 * kHour, 13 * kHour, 1800);
        bar.SetHeight(-500);
        bar.m_flags = CTimeBarCtrl::kSelectable;
    }

    static POINT InSlot(int slot) { return POINT{20, slot * 48 + 24}; }

    QApplication& app = TestQtApp();
    CBarOwner owner;
    CVTimeBarCtrl bar{&owner};
};

TEST_F(VTimeBarTest, DraggingSelectsWholeSlotsAndReportsTheEnd)
{
    bar.OnLButtonDown(0, InSlot(5));
    EXPECT_EQ(CWnd::GetCapture(), &bar);
    int64_t start = 0, end = 0;
    EXPECT_TRUE(bar.GetSelection(start, end));
    bar.OnMouseMove(MK_LBUTTON, InSlot(2));
    bar.OnLButtonUp(MK_SHIFT, InSlot(2));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_FALSE(bar.GetSelection(start, end));
    const std::vector<CBarOwner::Call> expected{{"select", 10 * kHour + 1800, 11 * kHour},
                                                {"select", 9 * kHour, 11 * kHour},
                                                {"done+shift", 9 * kHour, 11 * kHour}};
    EXPECT_EQ(owner.calls, expected);
    EXPECT_EQ(bar.GetSelectionStart(), 9 * kHour);

    // Below the last slot: the view's selection goes, no drag starts.
    owner.calls.clear();
    bar.OnLButtonDown(0, POINT{20, 490});
    EXPECT_EQ(owner.calls, (std::vector<CBarOwner::Call>{{"cleared", 0, 0}}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Selecting with the mouse disabled does nothing.
    owner.calls.clear();
    bar.m_flags = 0;
    bar.OnLButtonDown(0, InSlot(1));
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(VTimeBarTest, SetSelectionSwapsAndClampsToTheRange)
{
    struct Case {
        int64_t start, end, selectedStart, selectedEnd;
    };
    const Case cases[] = {
        {10 * kHour, 9 * kHour, 9 * kHour, 10 * kHour},
        {7 * kHour, 9 * kHour, 8 * kHour, 9 * kHour},
        {14 * kHour, 15 * kHour, 0, 0},
        {12 * kHour, 14 * kHour, 12 * kHour, 13 * kHour},
    };
    for (const Case& c : cases) {
        bar.SetSelection(c.start, c.end);
        EXPECT_EQ(bar.GetSelectionStart(), c.selectedStart) << c.start;
        EXPECT_EQ(bar.GetSelectionEnd(), c.selectedEnd) << c.start;
    }
    int64_t start = 0, end = 0;
    EXPECT_TRUE(bar.SelectCellAt(InSlot(3), start, end));
    EXPECT_EQ(start, 9 * kHour + 1800);
    EXPECT_FALSE(bar.SelectCellAt(POINT{20, 490}, start, end));
}

TEST_F(VTimeBarTest, PaintingShadesTheSlotsShowsTheBusyStripAndInvertsTheSelection)
{
    bar.SetSelection(9 * kHour, 10 * kHour);
    const QImage& image = bar.GetImage();
    EXPECT_EQ(owner.refreshedSlots, 10);
    const QColor morning(251, 247, 216);
    // Slot 0 unselected, slot 2 inverted (selected).
    EXPECT_EQ(image.pixelColor(55, 40), morning);
    const QColor inverted(255 - 251, 255 - 247, 255 - 216);
    EXPECT_EQ(image.pixelColor(55, 2 * 48 + 40), inverted);
    // Afternoon from the 12:00 slot on.
    EXPECT_EQ(image.pixelColor(55, 8 * 48 + 30), QColor(254, 244, 163));
    // The busy strip: full, partly, idle.
    EXPECT_EQ(image.pixelColor(75, 20), QColor(49, 106, 197));
    EXPECT_EQ(image.pixelColor(75, 48 + 20), QColor(186, 200, 241));
    EXPECT_EQ(image.pixelColor(75, 4 * 48 + 20), QColor(229, 236, 253));
    // Below the range: the workspace colour.
    EXPECT_EQ(FromQColor(image.pixelColor(30, 495)), GetSysColor(COLOR_APPWORKSPACE));

    // The label of each slot is drawn inside its band, about its middle
    // (slots 2 and 3 are inverted by the selection).
    for (int slot : {0, 1, 4, 5, 6, 7, 8, 9}) {
        int top = -1, bottom = -1;
        for (int y = slot * 48; y < slot * 48 + 48; ++y)
            for (int x = 0; x < 60; ++x)
                if (image.pixelColor(x, y).lightness() < 80) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        ASSERT_GE(top, 0) << "slot " << slot;
        EXPECT_LT(std::abs((top + bottom) / 2 - (slot * 48 + 23)), 8) << "slot " << slot;
    }

    // Changing the selection inverts exactly the difference: the result is
    // what a fresh paint gives.
    bar.SetSelection(9 * kHour + 1800, 11 * kHour);
    const QImage changed = bar.GetImage().copy();
    bar.Invalidate(true);
    EXPECT_EQ(bar.GetImage(), changed);
}

// The bar paints straight onto its window until it draws outside a paint
// (a selection inverted at once); at each step it shows what a bar that
// kept its image from the start shows.
TEST_F(VTimeBarTest, ABarPaintingOntoItsWindowShowsWhatAKeptImageShows)
{
    CBarOwner keptOwner;
    CVTimeBarCtrl kept{&keptOwner};
    kept.resize(80, 500);
    kept.SetRange(8 * kHour, 13 * kHour, 1800);
    kept.SetHeight(-500);
    kept.m_flags = CTimeBarCtrl::kSelectable;
    kept.GetImage();
    ASSERT_TRUE(ShowBoth(bar, kept));
    ExpectShownAlike(bar, kept, "first paint");
    EXPECT_FALSE(bar.HoldsImage()) << "painted onto the window";
    for (CVTimeBarCtrl* each : {&bar, &kept})
        each->Invalidate(true);
    ExpectShownAlike(bar, kept, "repainted");
    EXPECT_FALSE(bar.HoldsImage());
    for (CVTimeBarCtrl* each : {&bar, &kept})
        each->SetSelection(9 * kHour, 10 * kHour + 1800);
    ExpectShownAlike(bar, kept, "selected");
    for (CVTimeBarCtrl* each : {&bar, &kept})
        each->SetSelection(11 * kHour, 12 * kHour);
    ExpectShownAlike(bar, kept, "selection moved");
}

TEST_F(VTimeBarTest, TheHighlightFollowsATimeWithinTheSlots)
{
    bar.SetHighlight(9 * kHour + 100);
    EXPECT_EQ(bar.GetHighlight(), 2);
    bar.SetHighlight(0);
    EXPECT_EQ(bar.GetHighlight(), -1);
    bar.SetHighlight(20 * kHour);
    EXPECT_EQ(bar.GetHighlight(), -1);
    EXPECT_LT(bar.GetPreferredHeight(), 0);
    EXPECT_GE(bar.GetMinCellWidth(), 62);
    bar.InvalidateBusyRange(20 * kHour, 21 * kHour);  // outside: nothing
    bar.InvalidateBusyRange(9 * kHour, 9 * kHour + 60);
}

TEST(HTimeScaleTest, TheRangeSetsItsDaysAndTheDayEndCanBeMidnight)
{
    CHTimeScale scale;
    scale.SetRange(kDay1 + 8 * kHour, kDay1 + 2 * kDay, 1800);
    EXPECT_EQ(scale.GetFirstDate(), kDay1);
    EXPECT_EQ(scale.GetDayStart(), 8 * kHour);
    EXPECT_EQ(scale.GetLastDate(), kDay1 + kDay);
    EXPECT_EQ(scale.GetDayEnd(), kDay);
    EXPECT_EQ(scale.GetDays(), 2);
    EXPECT_EQ(scale.GetCellsPerDay(), 32);

    scale.SetRange(kDay1 + 8 * kHour, kDay1 + kDay + 19 * kHour + 600, 3600);
    EXPECT_EQ(scale.GetDayEnd(), 20 * kHour);  // the end rounds up to whole increments
    EXPECT_EQ(scale.GetCellsPerDay(), 12);
    EXPECT_EQ(scale.GetCellCount(), 24);
    EXPECT_EQ(DayStartOf(-1), -kDay);
}

TEST(HTimeScaleTest, TimesAndPositionsMapThroughTheCells)
{
    CHTimeScale scale;
    scale.SetRange(kDay1 + 8 * kHour, kDay1 + kDay + 20 * kHour, 3600);
    scale.SetWidth(1000);  // 24 cells of 41.67 pixels
    EXPECT_EQ(scale.GetCellWidth(), 41);
    EXPECT_EQ(scale.GetDayExtent(), 492);
    EXPECT_EQ(scale.XToCell(500), 12);
    EXPECT_EQ(scale.ClampCellIndex(-3), 0);
    EXPECT_EQ(scale.ClampCellIndex(30), 23);
    EXPECT_EQ(scale.CellStart(13), kDay1 + kDay + 9 * kHour);

    struct Case {
        int64_t time;
        int32_t x;
    };
    const Case cases[] = {
        {kDay1 + 8 * kHour, 0},
        {kDay1 + 14 * kHour, 246},
        {kDay1 + 6 * kHour, 0},                    // before the day start: where its day begins
        {kDay1 + 22 * kHour, 492},                 // after the day end: where the next begins
        {kDay1 + kDay + 8 * kHour + 1800, 520},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale.TimeToX(c.time), c.x) << c.time - kDay1;
    EXPECT_EQ(scale.XToTime(0), kDay1 + 8 * kHour);
    // 20 pixels into its cell of 41.67: 48 % of an hour.
    EXPECT_EQ(scale.XToTime(520), kDay1 + kDay + 8 * kHour + 1728);
}

TEST(HTimeScaleTest, NoCellsOrFewerPixelsThanCellsDivideByNothing)
{
    CHTimeScale scale;
    scale.SetRange(kDay1 + 8 * kHour, kDay1 + 2 * kDay, 1800);
    scale.SetWidth(10);  // 64 cells on 10 pixels
    EXPECT_EQ(scale.GetCellWidth(), 0);
    EXPECT_EQ(scale.GetDayExtent(), 0);
    EXPECT_EQ(scale.XToCell(5), 32);
    EXPECT_EQ(scale.TimeToX(kDay1 + 12 * kHour), 0);
    scale.SetWidth(0);
    EXPECT_EQ(scale.XToCell(5), -1);
    EXPECT_EQ(scale.XToTime(5), kDay1 + 8 * kHour);

    CHTimeScale flat;  // a day that ends where it starts
    flat.SetRange(kDay1 + 8 * kHour, kDay1 + 8 * kHour, 1800);
    flat.SetWidth(500);
    EXPECT_EQ(flat.GetCellCount(), 0);
    EXPECT_EQ(flat.XToCell(100), -1);
    EXPECT_EQ(flat.ClampCellIndex(3), -1);
    EXPECT_EQ(flat.TimeToX(kDay1 + 9 * kHour), 0);
    EXPECT_EQ(flat.GetDayExtent(), 0);
    CHTimeScale noIncrement;
    noIncrement.SetRange(kDay1, kDay1 + kDay, 0);
    noIncrement.SetWidth(500);
    EXPECT_EQ(noIncrement.GetCellCount(), 0);
    EXPECT_EQ(noIncrement.XToTime(10), kDay1);
}

}  // namespace
