/*
 * Checks owner-drawn controls at two levels: the decision functions get hand-made item structs and
 * have their results compared field by field, while the widgets are driven directly and, where
 * drawing matters, painted into images whose pixels are read back. Tests that build widgets use a
 * fixture that sets up the Qt application first. Pictures are found through resources, so each
 * test registers its own before the load that asks for them and uses unregistered names or numbers
 * for the failing case.
 */
#include "app/OwnerDrawControls.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Dialog.h"
#include "settings/Settings.h"
#include "tests/support/QtApp.h"

namespace {

constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kGreen = MakeColorRef(0, 255, 0);

QImage Solid(int width, int height, QColor color)
{
    // Format_RGB32 keeps no alpha, so pixels read back opaque and compare equal to plain colours.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

DRAWITEMSTRUCT Entry(const std::string& text, uint32_t state, uintptr_t data = 0)
{
    DRAWITEMSTRUCT item;
    item.itemID = 0;
    item.itemState = state;
    item.text = text;
    item.itemData = data;
    item.rcItem = CRect(0, 0, 100, 20);
    return item;
}

class OwnerDrawTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }
};

TEST(LabelEntryLookTest, TheBackgroundFollowsStateNoneTextAndLabelColour)
{
    const COLORREF noLabel = MakeColorRef(1, 2, 3);
    const LabelListEntry red{7, kRed};
    struct Case {
        const char* text;
        uint32_t state;
        COLORREF background;
    };
    // Every row passes the same red record, so only text and state decide. Selection outranks both
    // the label colour and the " None" text, and disabled outranks selection: with both bits set
    // the background is the button face, not the highlight.
    const Case cases[] = {
        {"Urgent", 0, kRed},
        {" None", 0, noLabel},                      // whatever the record holds
        {"Urgent", ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
        {" None", ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
        {"Urgent", ODS_DISABLED | ODS_SELECTED, GetSysColor(COLOR_BTNFACE)},
    };
    for (const Case& c : cases) {
        const OwnerDrawLook look = DecideLabelEntry(Entry(c.text, c.state), &red, noLabel);
        EXPECT_EQ(look.background, c.background) << c.text << " " << c.state;
        EXPECT_TRUE(look.frame);
        EXPECT_TRUE(look.drawEntry);
        // The text starts 2 pixels in from the left edge of the 100 by 20 item; the other edges
        // stay put.
        EXPECT_EQ(look.textRect, CRect(2, 0, 100, 20));
    }
    // An id of -1 is what makes the entry italic here; its text is an ordinary one.
    const LabelListEntry unset{-1, kRed};
    EXPECT_TRUE(DecideLabelEntry(Entry("Any", 0), &unset, noLabel).italic);
    EXPECT_TRUE(DecideLabelEntry(Entry("Off", ODS_DISABLED), &red, noLabel).grayText);

    DRAWITEMSTRUCT empty = Entry("", 0);
    // With itemID -1 there is no entry behind the item, so the record may be null and just the
    // focus is drawn.
    empty.itemID = -1;
    EXPECT_TRUE(DecideLabelEntry(empty, nullptr, noLabel).focusOnly);
}

TEST(IDComboEntryLookTest, WhiteUnframedAndItalicForUnsetEntries)
{
    const OwnerDrawLook plain = DecideIDComboEntry(Entry("Ann", 0, 5));
    EXPECT_EQ(plain.background, MakeColorRef(255, 255, 255));
    EXPECT_FALSE(plain.frame);
    EXPECT_FALSE(plain.italic);
    // The cast to uint32_t comes before widening to uintptr_t, so on a 64-bit build the data is
    // 0xFFFFFFFF rather than all ones. That form must still count as unset.
    EXPECT_TRUE(DecideIDComboEntry(Entry("(none)", 0, static_cast<uint32_t>(-1))).italic);
    EXPECT_EQ(DecideIDComboEntry(Entry("Ann", ODS_SELECTED, 5)).background, GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(OwnerDrawTest, ALabelEntryIsDrawnOnItsColourFramedInBlack)
{
    CLabelList list;
    LabelListEntry green{3, kGreen};
    LabelListEntry other{4, kGreen};
    list.AddEntry("Meeting", &green);
    list.AddEntry(" None", &other);
    EXPECT_EQ(list.MeasureItem(), 20);
    EXPECT_EQ(list.CompareItem(1, 2), 0);

    QImage image = Solid(100, 40, Qt::white);
    {
        CDC dc(&image);
        list.DrawItem(dc, list.DescribeItem(0, CRect(0, 0, 100, 20), 0));
        list.DrawItem(dc, list.DescribeItem(1, CRect(0, 20, 100, 40), 0));
    }
    // (0, 0) and (99, 10) lie on the frame of the first 100-pixel-wide row, while (90, 10) is
    // inside it and clear of the short text. y = 30 falls in the second row, where " None"
    // overrides the record's green.
    EXPECT_EQ(FromQColor(image.pixelColor(0, 0)), MakeColorRef(0, 0, 0));
    EXPECT_EQ(FromQColor(image.pixelColor(99, 10)), MakeColorRef(0, 0, 0));
    EXPECT_EQ(FromQColor(image.pixelColor(90, 10)), kGreen);
    EXPECT_EQ(FromQColor(image.pixelColor(90, 30)), static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]));
}

TEST_F(OwnerDrawTest, RemoveUnsetItemsKeepsTheOthersInOrder)
{
    CQDIDComboBox combo;
    // Unset entries stand first and side by side on purpose. Removing "b" slides "c" into its
    // index, so a forward loop that always steps on would skip "c" and leave three entries.
    combo.AddEntry("a", -1);
    combo.AddEntry("five", 5);
    combo.AddEntry("b", -1);
    combo.AddEntry("c", -1);
    combo.AddEntry("seven", 7);
    EXPECT_EQ(combo.MeasureItem(), 15);

    combo.RemoveUnsetItems();
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.GetEntryId(0), 5);
    EXPECT_EQ(combo.GetEntryId(1), 7);
    EXPECT_EQ(combo.itemText(1), "seven");
}

TEST_F(OwnerDrawTest, PictureButtonsLoadWhatExistsAndReportWhatDoesNot)
{
    RegisterBitmapResource("PICT", Solid(12, 9, Qt::blue));
    RegisterIconResource(300, Solid(32, 32, Qt::red));
    CQdpBmpBtn button;
    EXPECT_TRUE(button.SetIcon(300));
    // The cache key changes when an icon is replaced by another, so an equal key later shows the
    // failed load left it alone.
    const qint64 withIcon = button.icon().cacheKey();
    EXPECT_TRUE(button.SetIcon(9999));  // missing: TRUE, image unchanged
    EXPECT_EQ(button.icon().cacheKey(), withIcon);

    EXPECT_TRUE(button.SetBitmap("PICT"));
    button.SizeToContent();
    EXPECT_EQ(button.size(), QSize(12, 9));
    // Unlike SetIcon, a failed SetBitmap returns false and drops the picture loaded before.
    EXPECT_FALSE(button.SetBitmap("MISSING"));
    EXPECT_TRUE(button.GetBitmap().isNull());
}

TEST_F(OwnerDrawTest, ImageButtonsKeepTheUpImageWhenAnotherIsMissing)
{
    RegisterBitmapResource("OKU", Solid(40, 20, Qt::green));
    RegisterBitmapResource("OKD", Solid(40, 20, Qt::blue));
    CDIBButton button;
    EXPECT_FALSE(button.LoadBitmaps("NOPE"));
    EXPECT_FALSE(button.GetImage(0).IsLoaded());
    // The result covers all the names given: the up image loads and stays, yet the missing second
    // one makes the call return false.
    EXPECT_FALSE(button.LoadBitmaps("OKU", "OKX-missing"));
    EXPECT_TRUE(button.GetImage(0).IsLoaded());
    EXPECT_TRUE(button.LoadBitmaps("OKU", "OKD"));
    EXPECT_TRUE(button.GetImage(1).IsLoaded());

    struct Case {
        bool selected, focused, disabled, hasDown, hasFocus, hasDisabled;
        int image;
    };
    // Results are image slots: 0 up, 1 down, 2 focused, 3 disabled. Selected beats focused in the
    // first row, and a state whose own image is absent falls back to slot 0, as in the fifth row,
    // where disabled has no image although down and focused do.
    const Case cases[] = {
        {true, true, false, true, true, true, 1},   {true, false, false, false, true, true, 0},
        {false, true, false, true, true, true, 2},  {false, false, true, true, true, true, 3},
        {false, false, true, true, true, false, 0}, {true, true, true, false, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseButtonImage(c.selected, c.focused, c.disabled, c.hasDown, c.hasFocus, c.hasDisabled), c.image);
}

TEST_F(OwnerDrawTest, AutoLoadTakesTheDialogItemsPlaceAndLoadsByItsText)
{
    QImage up = Solid(40, 20, Qt::green);
    up.setPixelColor(0, 0, Qt::white);  // the transparent colour
    RegisterBitmapResource("OKU", up);
    RegisterBitmapResource("OKD", Solid(40, 20, Qt::blue));
    RegisterBitmapResource("OKF", Solid(40, 20, Qt::yellow));
    RegisterBitmapResource("OKX", Solid(40, 20, Qt::gray));
    CDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* plain = new QPushButton(QStringLiteral("OK"), &dialog);
    layout->addWidget(plain);
    // AutoLoad looks the placeholder up by id, so it must be registered first. Its text "OK"
    // supplies the stem for OKU, OKD, OKF and OKX, and the new button then answers to IDOK in its
    // place.
    dialog.AddControl(IDOK, plain);

    auto* button = new CDIBButton(&dialog);
    EXPECT_TRUE(button->AutoLoad(IDOK, &dialog));
    EXPECT_EQ(dialog.GetDlgItem(IDOK), button);
    EXPECT_EQ(button->size(), QSize(40, 20));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(button->GetImage(i).IsLoaded()) << i;
    const QImage shown = button->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::green));
    // The white corner pixel must not be painted, so what lies behind the button shows there.
    EXPECT_NE(shown.pixelColor(0, 0), QColor(Qt::white));
    // No control has this id, so there is nothing to replace or take a name from.
    EXPECT_FALSE(button->AutoLoad(999, &dialog));
}

TEST_F(OwnerDrawTest, TheGraphicDisplayCentresItsIconOnItsBackground)
{
    CGraphicDisplay display;
    display.resize(64, 48);
    EXPECT_EQ(display.m_backgroundColor, GetSysColor(COLOR_BTNFACE));
    display.m_backgroundColor = kRed;
    display.m_bottomLine = true;
    display.SetIcon(Solid(32, 32, Qt::blue));
    EXPECT_FALSE(display.GetIcon().isNull());

    const QImage image = display.GetImage();
    auto at = [&](int x, int y) { return FromQColor(image.pixelColor(x, y)); };
    EXPECT_EQ(at(15, 7), kRed);
    EXPECT_EQ(at(16, 8), MakeColorRef(0, 0, 255));   // 64 / 2 - 16, 48 / 2 - 16
    // The last icon pixel is 16 + 32 - 1 = 47 across and 8 + 32 - 1 = 39 down, so (48, 40) is
    // background again.
    EXPECT_EQ(at(47, 39), MakeColorRef(0, 0, 255));
    EXPECT_EQ(at(48, 40), kRed);
    // The bottom line fills the last row, y = 48 - 1, from edge to edge.
    EXPECT_EQ(at(0, 47), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(at(63, 47), GetSysColor(COLOR_BTNSHADOW));
}

}  // namespace
