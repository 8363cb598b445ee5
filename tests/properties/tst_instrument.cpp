// SPDX-License-Identifier: GPL-3.0-or-later
// The property panel driving a real numeric display and a real sheet background.
#include <QDir>
#include <QLabel>
#include <QStyle>
#include <QTemporaryDir>

#include "core/uResStrings.h"
#include "instruments/uZDClasses.h"
#include "instruments/uZDClock.h"
#include "instruments/uZDNumericDisp.h"
#include "propTestUtil.h"

namespace {
// Positions of the numeric display's listing entries.
enum : size_t {
    // Fixed indices into the numeric display's entry vector. Entry 1 is a separator line, as its
    // 1-pixel height check below shows. The gaps hold entries these tests do not touch, so each
    // index must follow the order in which the class listing is built.
    eTitle = 0,
    eName = 2,
    eInput = 3,
    eUnit = 4,
    ePosition = 6,
    eSize = 7,
    eDecimals = 9,
    eFixed = 10,
    eFont = 12,
    eBackColor = 13,
    eFrameWidth = 15,
    eDescription = 17,
};

// Fixture: the class listing is initialised before the instrument is created. The display is then
// placed at (20, 30), given the value 3.14159 and shown, so every test starts with the panel bound
// to disp.
class InstrumentPanelTest : public PropertyTest
{
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        TZDNumericDisp::InitListing();
        disp = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
        disp->SetLeft(20);
        disp->SetTop(30);
        disp->SetValue(3.14159);
        disp->Refresh();
        form->ShowListing(disp);
    }
    TZDNumericDisp *disp = nullptr;
};
} // namespace

// Checks that the current listing is the numeric display's class listing. Its field texts must
// match the fixture's values: position 20 and 30, two decimals, fixed decimals off, and the
// display's own frame width.
TEST_F(InstrumentPanelTest, ShowsTheListingWithTheInstrumentsValues)
{
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(form->PanelShown());
    ASSERT_NE(TPropertyEditor::CurrentListing, nullptr);
    EXPECT_EQ(TPropertyEditor::CurrentListing->Desc, TZDNumericDisp::ClassListing());
    EXPECT_TRUE(TPropertyEditor::CurrentListing->Panel->isVisible());
    EXPECT_EQ(entry<TEEETitel>(eTitle)->Label->text(), QString("Numerische Digitalanzeige"));
    EXPECT_EQ(entry<TEEEIntPaar>(ePosition)->Edit1->text(), QString("20"));
    EXPECT_EQ(entry<TEEEIntPaar>(ePosition)->Edit2->text(), QString("30"));
    EXPECT_EQ(entry<TEEEIntPaar>(eSize)->Label1->text(), QString("Breite"));
    EXPECT_EQ(entry<TEEEIntFeld>(eDecimals)->Edit->text(), QString("2"));
    EXPECT_FALSE(entry<TEEEAuswahlFeld>(eFixed)->Check->isChecked());
    EXPECT_EQ(entry<TEEEIntFeld>(eFrameWidth)->Edit->text(), QString::number(disp->FrameWidth));
    auto *in = entry<TEEEEingangUAuswahl>(eInput);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->Label->text(), QString("Eingang"));
    EXPECT_EQ(in->Check->text(), QString("Zeigen"));
    EXPECT_EQ(in->EqualLabel->text(), QString("="));
    // Entries are stacked without gaps: lines take 1 pixel, descriptions their height.
    int y = 0;
    for (TEEEintrag *e : TPropertyEditor::CurrentListing->Entries) {
        EXPECT_EQ(e->y(), y);
        EXPECT_EQ(e->width(), 380);
        y += e->height();
    }
    EXPECT_EQ(TPropertyEditor::CurrentListing->Entries[1]->height(), 1);
    EXPECT_EQ(TPropertyEditor::CurrentListing->Entries[eDescription]->height(), 140);
}

// A decimals count typed into the int field reaches disp->Decimals. Texts that do not convert to
// an int leave both the stored count and the formatted value as they were.
TEST_F(InstrumentPanelTest, TypedNumbersReachTheInstrumentAndBadOnesKeepTheOldValue)
{
    auto *dec = entry<TEEEIntFeld>(eDecimals);
    type(dec->Edit, "4");
    EXPECT_EQ(disp->Decimals, 4);
    // 3.14159 with four decimals is expected as 3,1415, not 3,1416. The text is cut rather than
    // rounded, and the decimal separator is a comma.
    EXPECT_EQ(disp->ValueText(), QString("3,1415"));
    EXPECT_EQ(dec->Edit->text(), QString("4"));

    struct Case
    {
        const char *text;
    };
    // Letters, an empty text, a decimal comma and 99999999999 are all refused. The last is beyond
    // the int maximum of 2147483647. In each case the edit keeps what was typed rather than being
    // reset to 4.
    for (const Case c : {Case{"12a"}, Case{""}, Case{"1,5"}, Case{"99999999999"}}) {
        type(dec->Edit, c.text);
        EXPECT_EQ(disp->Decimals, 4) << c.text;
        EXPECT_EQ(disp->ValueText(), QString("3,1415")) << c.text;
        EXPECT_EQ(dec->Edit->text(), QString(c.text)) << "the typed text stays";
    }
    // The next showing reads the kept value again.
    form->ShowListing(disp);
    EXPECT_EQ(dec->Edit->text(), QString("4"));
}

// Finishing one field of a pair sets only that coordinate. x becomes 55 while y stays 30. A
// refused "12a" in the second field leaves y at 30 and keeps the text on screen.
TEST_F(InstrumentPanelTest, PairFieldsSetOnlyTheFinishedFieldAndKeepIgnoredValues)
{
    auto *pos = entry<TEEEIntPaar>(ePosition);
    type(pos->Edit1, "55");
    EXPECT_EQ(disp->x(), 55);
    EXPECT_EQ(disp->y(), 30);
    type(pos->Edit2, "12a");
    EXPECT_EQ(disp->y(), 30);
    EXPECT_EQ(pos->Edit2->text(), QString("12a"));
    // A width the instrument ignores stays visible although nothing changed.
    auto *size = entry<TEEEIntPaar>(eSize);
    const int w = disp->width();
    type(size->Edit1, "9500");
    EXPECT_EQ(disp->width(), w);
    EXPECT_EQ(size->Edit1->text(), QString("9500"));
    // The accepted width 250 is applied. So the refusal of 9500 came from the value, not from the
    // field.
    type(size->Edit1, "250");
    EXPECT_EQ(disp->width(), 250);
}

// The name text and its Show check box use separate setters. Typing sets Denom without touching
// ShowName. The click turns ShowName on, so the caption becomes the name followed by "=".
TEST_F(InstrumentPanelTest, TextAndCheckBoxEntriesFollowTheUser)
{
    auto *name = entry<TEEEZeichenUAuswahl>(eName);
    type(name->Edit, "Kessel");
    EXPECT_EQ(disp->Denom, "Kessel");
    EXPECT_FALSE(disp->ShowName);
    click(name->Check);
    EXPECT_TRUE(disp->ShowName);
    EXPECT_EQ(disp->CaptionText(), QString("Kessel="));

    auto *in = entry<TEEEEingangUAuswahl>(eInput);
    type(in->Edit, "#5*2");
    EXPECT_EQ(disp->Source, "#5*2");

    // Two clicks on the fixed-decimals box switch the flag on and off again, so each click toggles
    // it once.
    click(entry<TEEEAuswahlFeld>(eFixed)->Check);
    EXPECT_TRUE(disp->FixedDecimals);
    click(entry<TEEEAuswahlFeld>(eFixed)->Check);
    EXPECT_FALSE(disp->FixedDecimals);

    // The unit box is clicked before its text is typed. The test expects both the flag and the
    // unit text to be set, whatever the order.
    auto *unit = entry<TEEEZeichenUAuswahl>(eUnit);
    click(unit->Check);
    type(unit->Edit, "bar");
    EXPECT_TRUE(disp->ShowUnit);
    EXPECT_EQ(disp->Unit, "bar");
}

// The colour edit starts with IntToHexStr of the current background colour. Typed texts are read
// either as $-prefixed hex or as decimal.
TEST_F(InstrumentPanelTest, ColourFieldTakesHexAndDecimalTextsAndTheDialog)
{
    auto *col = entry<TEEEFarbe>(eBackColor);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->Edit->text(), QString::fromStdString(IntToHexStr(
                                     static_cast<int32_t>(disp->GetBckGndColor()))));
    struct Case
    {
        const char *text;
        uint32_t expected;
    };
    // Traced in order: "$0000FF00" gives 0x00FF00 and "255" gives 0xFF. "zz" and the empty text
    // are refused, so 0xFF stays in both the instrument and the sample.
    const Case cases[] = {{"$0000FF00", 0x00FF00}, {"255", 0xFF}, {"zz", 0xFF}, {"", 0xFF}};
    for (const Case &c : cases) {
        type(col->Edit, c.text);
        EXPECT_EQ(disp->GetBckGndColor(), c.expected) << c.text;
        EXPECT_EQ(col->Sample->Color(), c.expected) << c.text;
    }
    // The dialog: cancelled changes nothing, confirmed sets edit, sample and value.
    uint32_t offered = 0;
    // This answer records the colour offered to the dialog and cancels by returning nullopt.
    dialogs.Color = [&](uint32_t cur, QWidget *) -> std::optional<uint32_t> {
        offered = cur;
        return std::nullopt;
    };
    click(col->Button);
    // The dialog is offered 0xFF, the colour kept from the last accepted text.
    EXPECT_EQ(offered, 0xFFu);
    EXPECT_EQ(disp->GetBckGndColor(), 0xFFu);
    dialogs.Color = [](uint32_t, QWidget *) -> std::optional<uint32_t> {
        return 0x123456;
    };
    // Clicking the sample opens the same colour dialog as the button. The confirmed 0x123456 is
    // written back to the edit in the eight-digit $ form.
    click(col->Sample);
    EXPECT_EQ(disp->GetBckGndColor(), 0x123456u);
    EXPECT_EQ(col->Edit->text(), QString("$00123456"));
    EXPECT_EQ(col->Sample->Color(), 0x123456u);
}

// NameEdit is only set, not finished, yet the name is applied when the size is finished. A size of
// 0 is replaced by 9, which the edit then shows. An unreadable size puts the stored size back into
// the edit.
TEST_F(InstrumentPanelTest, FontEntryAppliesNameSizeDialogAndColour)
{
    auto *font = entry<TEEEFont>(eFont);
    ASSERT_NE(font, nullptr);
    font->NameEdit->setText("DejaVu Sans");
    type(font->SizeEdit, "0");
    EXPECT_EQ(disp->GetFont().Size, 9);
    EXPECT_EQ(disp->GetFont().Name, "DejaVu Sans");
    EXPECT_EQ(font->SizeEdit->text(), QString("9"));
    type(font->SizeEdit, "x1");
    EXPECT_EQ(disp->GetFont().Size, 9);
    EXPECT_EQ(font->SizeEdit->text(), QString("9")) << "an invalid size shows the stored one";
    type(font->SizeEdit, "14");
    EXPECT_EQ(disp->GetFont().Size, 14);

    // The dialog returns an empty name, size 20 and bold. The name edit shows "default" for the
    // empty name, while size and bold reach the instrument.
    dialogs.Font = [](const TFontDesc &cur, QWidget *) {
        TFontDesc f = cur;
        f.Name.clear();
        f.Size = 20;
        f.Bold = true;
        return f;
    };
    click(font->Button);
    EXPECT_EQ(font->NameEdit->text(), QString("default"));
    EXPECT_EQ(font->SizeEdit->text(), QString("20"));
    EXPECT_EQ(disp->GetFont().Size, 20);
    EXPECT_TRUE(disp->GetFont().Bold);

    dialogs.Color = [](uint32_t, QWidget *) -> std::optional<uint32_t> {
        return 0x0000FF;
    };
    // Clicking the font sample opens the colour dialog, not the font dialog, and sets only the
    // font colour.
    click(font->Sample);
    EXPECT_EQ(disp->GetFont().Color, 0x0000FFu);
    EXPECT_EQ(font->Sample->Color(), 0x0000FFu);
}

// HideListing must commit a field that was typed into but not finished with Enter. Decimals is
// still 2 after the keys and becomes 5 only on hiding.
TEST_F(InstrumentPanelTest, HideAppliesAFieldStillBeingEdited)
{
    // The window has to be active and the edit focused so the typed keys land in it. Focus arrives
    // through events, so the test waits for it instead of checking at once.
    area->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    auto *dec = entry<TEEEIntFeld>(eDecimals);
    dec->Edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return dec->Edit->hasFocus(); }));
    dec->Edit->selectAll();
    QTest::keyClicks(dec->Edit, "5");
    EXPECT_EQ(disp->Decimals, 2);
    form->HideListing();
    EXPECT_EQ(disp->Decimals, 5);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(form->PanelShown());
}

// Showing the class listing for a second instrument rebinds the same entries. The field reads 7
// from other, and typing 1 changes other while disp keeps its 2.
TEST_F(InstrumentPanelTest, SecondInstrumentOfTheClassGetsItsOwnValues)
{
    auto *other = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
    other->SetDecimals(7);
    form->ShowListing(other);
    auto *dec = entry<TEEEIntFeld>(eDecimals);
    EXPECT_EQ(dec->Edit->text(), QString("7"));
    type(dec->Edit, "1");
    EXPECT_EQ(other->Decimals, 1);
    EXPECT_EQ(disp->Decimals, 2);
}

TEST_F(InstrumentPanelTest, DeletedInstrumentClosesThePanelAndIsNeverTouched)
{
    // The entry is fetched before the display is destroyed. The test can then type into a field of
    // the listing that was bound to it.
    auto *dec = entry<TEEEIntFeld>(eDecimals);
    TZDElement::DestroyInstrument(disp);
    disp = nullptr;
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(TPropertyEditor::Object(), nullptr);
    type(dec->Edit, "3"); // must not reach freed memory (ASan would report it)
    // A Refresh with no bound object must also return without reaching the destroyed display.
    TPropertyEditor::Refresh();
}

// The translator maps two resource keys to English and passes every other key's German text
// through. UpdateLanguage then renews the labels, while the fields stay bound to disp and still
// set its values.
TEST_F(InstrumentPanelTest, LanguageSwitchRenewsTextsAndKeepsTheBinding)
{
    SetResStrTranslator([](const char *key, const char *german) -> std::string {
        if (std::string(key) == "uzdnumericdisp.snumidecimal")
            return "Decimals";
        if (std::string(key) == "upropertyeditor.seeinput")
            return "Input";
        return german;
    });
    form->UpdateLanguage();
    auto *dec = entry<TEEEIntFeld>(eDecimals);
    EXPECT_EQ(dec->Label->text(), QString("Decimals"));
    EXPECT_EQ(entry<TEEEEingangUAuswahl>(eInput)->Label->text(), QString("Input"));
    EXPECT_EQ(dec->Edit->text(), QString("2"));
    type(dec->Edit, "3");
    EXPECT_EQ(disp->Decimals, 3);
    // Clearing the translator and updating again brings back the German label. The same reset
    // happens in the caption test's destructor.
    SetResStrTranslator(nullptr);
    form->UpdateLanguage();
    EXPECT_EQ(dec->Label->text(), QString("Nachkommastellen"));
}

// Each case pairs an instrument's left edge and width and the client width with whether the panel
// is expected on the left. For example, 500 plus 200 in 1000 goes left, while 500 plus 100 stays
// right, also at a client width of 1200.
TEST_F(InstrumentPanelTest, PanelGoesWhereItDoesNotCoverTheInstrument)
{
    struct Case
    {
        int left, width, client;
        bool left_;
    };
    const Case cases[] = {
        {500, 200, 1000, true},  {500, 100, 1000, false}, {400, 300, 1000, false},
        {401, 200, 1000, true},  {500, 100, 1200, false}, {20, 900, 1000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelGoesLeft(c.left, c.width, c.client), c.left_) << c.left << " " << c.width;
    // In the window: the default placement moves the side panel itself.
    disp->SetLeft(500);
    form->ShowListing(disp);
    EXPECT_TRUE(form->PanelOnLeft());
    EXPECT_EQ(panel->x(), 0);
    disp->SetLeft(10);
    form->ShowListing(disp);
    EXPECT_FALSE(form->PanelOnLeft());
    EXPECT_EQ(panel->x(), 400);
}

// ---- the sheet background ------------------------------------------------------

namespace {
// Fixture for the first sheet's background listing. The temporary directory serves as the project
// folder in the file test, and SetUp stops if it could not be made.
class BackgroundPanelTest : public PropertyTest
{
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        bg = sheets()[0]->Background.get();
        form->ShowBackgroundListing(sheets()[0]);
    }
    QTemporaryDir dir;
    TSheetBckgnd *bg = nullptr;
};
} // namespace

// Entry positions here are literal. 2 is the colour entry the test calls run, 5 the mode box, 6
// the size pair and 7 the picture file.
TEST_F(BackgroundPanelTest, ModeBoxSizePairAndColoursEditTheBackground)
{
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(entry<TEEETitel>(0)->Label->text(), QString("Blatthintergrund"));
    auto *run = entry<TEEEFarbe>(2);
    type(run->Edit, "$00FF0000");
    EXPECT_EQ(bg->bckColor, 0xFF0000u);

    auto *mode = entry<TEEEAuswahlbox>(5);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Combo->count(), 4);
    // The background starts in fixWidth, where only the first field of the size pair is editable.
    EXPECT_EQ(mode->Combo->currentIndex(), int(fixWidth));
    auto *pair = entry<TEEEIntPaar>(6);
    EXPECT_TRUE(pair->Edit1->isEnabled());
    EXPECT_FALSE(pair->Edit2->isEnabled());
    // Key_Up selects the previous combo item, which the test expects to be stretch.
    QTest::keyClick(mode->Combo, Qt::Key_Up);
    EXPECT_EQ(bg->picMode, stretch);
    // The mode's set operation renews the listing: both fields are now editable.
    EXPECT_TRUE(pair->Edit2->isEnabled());
    type(pair->Edit2, "321");
    EXPECT_EQ(bg->picHeight, 321);
    // "3x" does not convert, so picHeight stays at the 321 set before.
    type(pair->Edit2, "3x");
    EXPECT_EQ(bg->picHeight, 321);
}

// The file dialog gets the project folder as its start directory. A picked file inside that folder
// is stored by its name relative to it.
TEST_F(BackgroundPanelTest, PictureFileIsStoredRelativeToTheProject)
{
    auto *file = entry<TEEEBildDatei>(7);
    ASSERT_NE(file, nullptr);
    const std::string project = dir.path().toStdString() + "/";
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(dir.filePath("bild.png")));
    std::string startDir;
    TPropertyEditor::TFileDialogKind kind{};
    // The project path is set before the click so the relative name can be formed. TearDown resets
    // it.
    SetProjectPath(project);
    dialogs.File = [&](TPropertyEditor::TFileDialogKind k, const std::string &d,
                                      QWidget *) {
        kind = k;
        startDir = d;
        return project + "bild.png";
    };
    click(file->Button);
    EXPECT_EQ(kind, TPropertyEditor::TFileDialogKind::Picture);
    EXPECT_EQ(startDir, project);
    EXPECT_EQ(file->Edit->text(), QString("bild.png"));
    EXPECT_EQ(bg->picFile, "bild.png");
    // Elsewhere: the full name; cancelled: nothing changes.
    dialogs.File = [](TPropertyEditor::TFileDialogKind, const std::string &,
                                     QWidget *) { return std::string("/tmp/x/other.png"); };
    click(file->Button);
    EXPECT_EQ(bg->picFile, "/tmp/x/other.png");
    dialogs.File = [](TPropertyEditor::TFileDialogKind, const std::string &,
                                     QWidget *) { return std::string(); };
    click(file->Button);
    EXPECT_EQ(bg->picFile, "/tmp/x/other.png");
    // A typed name is stored as typed, with no path resolution.
    type(file->Edit, "typed.png");
    EXPECT_EQ(bg->picFile, "typed.png");
}

// The background listing object survives the switch to an instrument and is reused on the way
// back. So exactly two listings exist after both have been shown.
TEST_F(BackgroundPanelTest, SwitchingBetweenBackgroundAndInstrumentListings)
{
    TZDNumericDisp::InitListing();
    auto *d = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
    TEEListing *bgListing = TPropertyEditor::CurrentListing;
    form->ShowListing(d);
    EXPECT_FALSE(bgListing->Panel->isVisible());
    EXPECT_TRUE(TPropertyEditor::CurrentListing->Panel->isVisible());
    form->ShowBackgroundListing(sheets()[0]);
    EXPECT_EQ(TPropertyEditor::CurrentListing, bgListing);
    EXPECT_TRUE(bgListing->Panel->isVisible());
    EXPECT_EQ(TPropertyEditor::Listings.size(), 2u);
}

namespace {
// Stacked entries leave no gaps: every shown entry starts where the one before ends.
void expectStackedWithoutGaps(const TEEListing &listing)
{
    int y = 0;
    for (TEEEintrag *e : listing.Entries) {
        if (e->isHidden())
            continue;
        EXPECT_EQ(e->y(), y);
        y += e->height();
    }
    // The contents widget is sized to the sum of the shown entries' heights, so hidden entries
    // take no space at the end either.
    EXPECT_EQ(listing.Contents->height(), y);
}
} // namespace

// The clock hides its decimals and fixed-decimals entries while ShowValue is off. Ticking the box
// shows them, and the contents grow by exactly their two heights. Unticking collapses them again.
TEST_F(PropertyTest, ClockShowsItsNumberFormatOnlyWhileTheValueIsShown)
{
    enum : size_t { eShowValue = 11, eDecimals = 12, eFixed = 13 };
    TZDClock::InitListing();
    auto *clock = static_cast<TZDClock *>(TZDClock::CreateOnActiveSheet());
    form->ShowListing(clock);
    ASSERT_NE(TPropertyEditor::CurrentListing, nullptr);
    const TEEListing &listing = *TPropertyEditor::CurrentListing;
    auto *showValue = entry<TEEEAuswahlFeld>(eShowValue);
    ASSERT_NE(showValue, nullptr);
    EXPECT_EQ(showValue->Label->text(), QString("Ausgabewert"));
    EXPECT_FALSE(clock->ShowValue);
    EXPECT_TRUE(entry<TEEEIntFeld>(eDecimals)->isHidden());
    EXPECT_TRUE(entry<TEEEAuswahlFeld>(eFixed)->isHidden());
    expectStackedWithoutGaps(listing);
    const int collapsed = listing.Contents->height();

    // QAbstractButton::click toggles the box and emits its signals without any mouse position,
    // unlike the fixture's click helper.
    showValue->Check->click();
    EXPECT_TRUE(clock->ShowValue);
    EXPECT_FALSE(entry<TEEEIntFeld>(eDecimals)->isHidden());
    EXPECT_FALSE(entry<TEEEAuswahlFeld>(eFixed)->isHidden());
    expectStackedWithoutGaps(listing);
    EXPECT_EQ(listing.Contents->height(),
              collapsed + entry<TEEEIntFeld>(eDecimals)->height()
                  + entry<TEEEAuswahlFeld>(eFixed)->height());

    showValue->Check->click();
    EXPECT_TRUE(entry<TEEEIntFeld>(eDecimals)->isHidden());
    expectStackedWithoutGaps(listing);
}

namespace {
// A language whose texts are all wider than the German ones.
std::string widerText(const char *, const char *german)
{
    // Upper-casing and appending W stretches every caption. For example, "Eingang" becomes
    // "EINGANGW".
    return StdStr(QString::fromUtf8(german).toUpper() + QStringLiteral("W"));
}

// Every label and check box of the entry shows its whole text inside the entry.
void expectTextsFit(const TEEEintrag &entry, const std::string &where)
{
    // Only direct children of the entry are checked. A check box needs its text advance plus the
    // style's indicator width and label spacing.
    for (QObject *child : entry.children()) {
        auto *control = qobject_cast<QWidget *>(child);
        int need = 0;
        QString text;
        if (auto *box = qobject_cast<QCheckBox *>(child)) {
            const QStyle *st = box->style();
            text = box->text();
            need = box->fontMetrics().horizontalAdvance(text) +
                   st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                   st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        } else if (auto *label = qobject_cast<QLabel *>(child)) {
            text = label->text();
            // Descriptions wrap their text into their own width.
            if (!label->wordWrap())
                need = label->fontMetrics().horizontalAdvance(text);
        } else {
            continue;
        }
        // Each label or box must be wide enough for its text and lie inside the entry's horizontal
        // bounds.
        EXPECT_GE(control->width(), need) << where << ": \"" << StdStr(text) << '"';
        EXPECT_GE(control->x(), 0) << where << ": \"" << StdStr(text) << '"';
        EXPECT_LE(control->x() + control->width(), entry.width())
            << where << ": \"" << StdStr(text) << '"';
    }
}
} // namespace

// Creates one instrument of each registered class. Then, for both languages, it shows every
// listing and every sub-listing and checks each entry's captions.
TEST_F(PropertyTest, EveryCaptionOfEveryInstrumentListingFitsItsControl)
{
    struct Language
    {
        const char *name;
        TResStrTranslator translator;
    };
    const Language languages[] = {{"German", nullptr}, {"wider", widerText}};
    // The destructor resets the translator and texts. A failed ASSERT returns early, and this
    // still leaves German captions for the tests that follow.
    struct BackToGerman
    {
        TPropertyForm *form;
        ~BackToGerman()
        {
            SetResStrTranslator(nullptr);
            form->UpdateLanguage();
        }
    } backToGerman{form};
    std::vector<TZDElement *> instruments;
    for (const TZDClassInfo &c : ZDClasses()) {
        c.InitListing();
        instruments.push_back(c.Create());
    }
    for (const Language &language : languages) {
        SetResStrTranslator(language.translator);
        form->UpdateLanguage();
        // instruments[k] matches ZDClasses()[k] because the instruments were created in the same
        // loop order.
        for (size_t k = 0; k < instruments.size(); ++k) {
            form->ShowListing(instruments[k]);
            TEEListing *listing = TPropertyEditor::CurrentListing;
            ASSERT_NE(listing, nullptr);
            const std::string where =
                std::string(language.name) + " " + ZDClasses()[k].ClassName + " entry ";
            for (size_t i = 0; i < listing->Entries.size(); ++i)
                expectTextsFit(*listing->Entries[i], where + std::to_string(i));
            for (const auto &sub : listing->SubListings) {
                // Each sub-listing is opened so its entries are laid out before the check. Back
                // returns before the next one is opened.
                sub->ShowSub();
                for (size_t i = 0; i < sub->Entries.size(); ++i)
                    expectTextsFit(*sub->Entries[i], where + "sub " + std::to_string(i));
                TEESubListing::Back();
            }
        }
    }
}
