/*
 * Checks the program-wide locale values: the US English defaults, replacing the set with
 * SetLocaleValues and returning to the defaults. GetLocaleValue takes a buffer size and gives
 * nothing if the value is unset or does not fit.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace {

class LocaleTest : public testing::Test {
protected:
    // The values outlive a test, so without this reset one test's settings would show up in the
    // next.
    void TearDown() override { ResetLocaleValues(); }
};

TEST_F(LocaleTest, DefaultsAreUsEnglish)
{
    EXPECT_EQ(GetLocaleValue(LocaleItem::ShortDate, 256), "M/d/yyyy");
    EXPECT_EQ(GetLocaleValue(LocaleItem::LongDate, 256), "dddd, MMMM d, yyyy");
    EXPECT_EQ(GetLocaleValue(LocaleItem::LongDateOrder, 4), "0");
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeSeparator, 4), ":");
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeFormat, 2), "0");
}

// The size counts the terminator: "abc" needs 4, so 3 is too small, and 0 gives nothing rather
// than an empty text.
TEST_F(LocaleTest, ValueMustFitTheBufferWithItsTerminator)
{
    LocaleValues values;
    values.timeSeparator = "abc";
    SetLocaleValues(values);
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeSeparator, 4), "abc");
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeSeparator, 3), std::nullopt);
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeSeparator, 0), std::nullopt);
}

TEST_F(LocaleTest, SetAndResetReplaceEveryItem)
{
    LocaleValues values;
    values.shortDate = "dd.MM.yyyy";
    // An item without a value reads as nullopt, not as its default, however large the buffer.
    values.longDate.reset();
    values.timeFormat = "1";
    SetLocaleValues(values);
    EXPECT_EQ(GetLocaleValue(LocaleItem::ShortDate, 256), "dd.MM.yyyy");
    EXPECT_EQ(GetLocaleValue(LocaleItem::LongDate, 256), std::nullopt);
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeFormat, 2), "1");

    ResetLocaleValues();
    EXPECT_EQ(GetLocaleValue(LocaleItem::ShortDate, 256), "M/d/yyyy");
    EXPECT_EQ(GetLocaleValue(LocaleItem::LongDate, 256), "dddd, MMMM d, yyyy");
    EXPECT_EQ(GetLocaleValue(LocaleItem::TimeFormat, 2), "0");
}

}  // namespace
