// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <cstring>

#include <alsa/asoundlib.h>
#include <curl/curl.h>
#include <mosquitto.h>
#include <qcustomplot.h>

#include "app/IconButton.h"
#include "app/uAbout.h"
#include "app/uRibbonButton.h"
#include "core/uResStrings.h"
#include "instruments/uZDClasses.h"
#include "mainFormFixture.h"

namespace {
// Casts without checking the type, so the caller must pass a QLabel.
QString labelText(QWidget *w)
{
    return static_cast<QLabel *>(w)->text();
}
} // namespace

TEST_F(MainFormTest, CommandAreaFollowsTheDesignAndItsAnchors)
{
    // Design size: the ribbon area Menue takes the top 120 px of the central widget.
    EXPECT_EQ(form->centralWidget()->size(), QSize(974, 509));
    EXPECT_EQ(form->Menue()->geometry(), QRect(0, 0, 974, 120));
    const char *icons[] = {"IconButtonNeu", "IconButtonOeffnen", "IconButtonSaveAs",
                           "IconButtonSave"};
    // Each hint names the button's key.
    const char *hints[] = {"Neu (Ctrl+N)", "Öffnen (Ctrl+O)",
                           "Speichern unter... (Ctrl+Shift+S)", "Speichern (Ctrl+S)"};
    for (int i = 0; i < 4; ++i) {
        QWidget *b = widget(icons[i]);
        // Four 29 px icon buttons on a 30 px pitch; the fourth sits at x = 90.
        EXPECT_EQ(b->geometry(), QRect(30 * i, 0, 29, 29)) << icons[i];
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hints[i]));
    }
    // The tab bar starts right after the four icons (4 * 30 = 120) and leaves 255 px on the right:
    // 974 - 255 = 719 wide.
    EXPECT_EQ(form->TabBar()->geometry(), QRect(120, 0, 974 - 255, 30));
    // Right-anchored items: the lamp sits at 974 - 130 = 844, Extras at 974 - 29 = 945 and Alive
    // at 974 - 36 = 938. The same offsets are checked again after the resize.
    EXPECT_EQ(widget("ConnectStatus3")->geometry(), QRect(844, 4, 100, 22));
    EXPECT_EQ(widget("IconButtonExtras")->geometry(), QRect(945, 0, 29, 29));
    EXPECT_EQ(widget("IconButtonExtras")->toolTip(), "Extras");
    QWidget *alive = widget("Alive");
    EXPECT_EQ(alive->geometry(), QRect(938, 6, 4, 4));
    EXPECT_TRUE(alive->isHidden());
    // Five stacked pages, one per tab, sit under the 30 px tab row, so 30 + 90 ends at 120, where
    // Panel1 begins.
    EXPECT_EQ(form->MenueBar()->geometry(), QRect(0, 30, 974, 90));
    EXPECT_EQ(form->MenueBar()->count(), 5);
    // Panel1 takes the rest of the height: 509 - 120 = 389.
    EXPECT_EQ(form->Panel1()->geometry(), QRect(0, 120, 974, 389));
    EXPECT_TRUE(form->PanelProperties()->isHidden());
    EXPECT_TRUE(form->PanelChannelArea()->isHidden());
    EXPECT_TRUE(widget("FullWindowMenu")->isHidden());
    EXPECT_TRUE(widget("FullScreenMenu")->isHidden());
    EXPECT_EQ(widget("FullWindowMenu")->size(), QSize(90, 29));
    EXPECT_EQ(widget("FullScreenMenu")->size(), QSize(119, 29));
    EXPECT_EQ(form->font().family(), "DejaVu Sans");
    EXPECT_EQ(form->font().pointSize(), 10);

    form->resize(1200, 700);
    // The new geometry only arrives once events are processed, so the test waits for the central
    // width before checking anything.
    ASSERT_TRUE(waitFor([&] { return form->centralWidget()->width() == 1200; }));
    EXPECT_EQ(form->TabBar()->width(), 1200 - 255);
    EXPECT_EQ(widget("ConnectStatus3")->x(), 1200 - 130);
    EXPECT_EQ(widget("IconButtonExtras")->x(), 1200 - 29);
    EXPECT_EQ(alive->pos(), QPoint(1200 - 36, 6));
    EXPECT_EQ(form->Panel1()->geometry(), QRect(0, 120, 1200, 580));
    // Side panels are 400 px wide and hug the right edge: 1200 - 400 = 800, with height 700 - 120
    // = 580.
    EXPECT_EQ(form->PanelProperties()->geometry(), QRect(800, 120, 400, 580));
    EXPECT_EQ(form->PanelChannelArea()->geometry(), QRect(800, 120, 400, 580));
}

TEST_F(MainFormTest, EveryConnectionStateIsShownWhole)
{
    auto *label = child<QLabel>("StatusLabel");
    QWidget *lamp = widget("ConnectStatus3");
    QWidget *extras = widget("IconButtonExtras");
    // The fifth tab's right edge is given in tab-bar coordinates; adding the bar's x of 120 turns
    // it into a form coordinate.
    const int tabsRight = form->TabBar()->Element(4)->geometry().right() + 120;
    // Checks the design width and the form's minimum width, where the space between the tabs and
    // Extras is smallest.
    for (int width : {974, form->minimumWidth()}) {
        form->resize(width, 600);
        ASSERT_TRUE(waitFor([&] { return form->centralWidget()->width() == width; }));
        for (TConnectState state : {TConnectState::Disconnected, TConnectState::Connecting,
                                    TConnectState::Connected, TConnectState::Interrupted}) {
            form->ShowConnectState(state);
            const QString text = label->text();
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            EXPECT_EQ(text, QString::fromStdString(ConnectStateText(state)));
            // The whole text fits, the lamp lies behind all of it, and both stay clear
            // of the mode tabs and the Extras button.
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(text));
            EXPECT_EQ(lamp->geometry(), label->geometry());
            // right() is x + width - 1, so at width 974 the label ends at 943, left of Extras at
            // 945.
            EXPECT_EQ(label->geometry().right(), width - 31);
            EXPECT_LT(label->geometry().right(), extras->x());
            EXPECT_GT(label->x(), tabsRight);
            EXPECT_GE(label->width(), 100);
        }
    }
    // Interrupted is the last state the loop shows, so its text remains.
    EXPECT_EQ(label->text(), "Verbindung unterbrochen");
}

TEST_F(MainFormTest, StartsDisconnectedWithTheSilverLamp)
{
    auto *lamp = child<TShapePanel>("ConnectStatus3");
    EXPECT_EQ(lamp->BrushColor(), 0xC0C0C0u);
    EXPECT_EQ(labelText(widget("StatusLabel")), "Getrennt");
    // Samples a point inside the lamp to check that the painted fill matches the brush.
    EXPECT_TRUE(sameColor(pixelOf(lamp, 50, 11), 0xC0C0C0));
}

TEST_F(MainFormTest, SelectingATabShowsItsPageThenRunsTheModeSwitch)
{
    std::vector<std::pair<int, int>> calls; // tab, page shown at that moment
    QObject::connect(form.get(), &TMainForm::ModeChange, form.get(), [&](int tab) {
        // Records the page shown when ModeChange fires, which proves the page switches before the
        // signal.
        calls.emplace_back(tab, form->MenueBar()->currentIndex());
    });
    const char *pages[] = {"PageRun", "PageEdit", "PageConsole", "PageTerm", "PageInterface"};
    // Starts away from tab 0 and ends on it, so every step is a real change of tab.
    for (int tab : {1, 2, 3, 4, 0}) {
        selectTab(tab);
        EXPECT_EQ(form->MenueBar()->currentWidget()->objectName(), pages[tab]);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 0}}));

    // Pressing the selected tab again changes nothing and reruns nothing.
    clickOn(form->TabBar()->Element(0));
    // Setting the current index again must not emit either; the count stays at the five earlier
    // switches.
    form->TabBar()->SetItemIndex(0);
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(MainFormTest, WithoutAModeSwitchEachTabShowsItsOwnViewAlone)
{
    QWidget *views[4];
    for (int i = 0; i < 4; ++i) {
        // SetView reparents each view into Panel1, which then owns it, as the parent check
        // confirms.
        views[i] = new QWidget;
        form->SetView(static_cast<TWorkView>(i), views[i]);
        EXPECT_EQ(views[i]->parentWidget(), form->Panel1());
    }
    // Indexed by tab: the run and edit tabs both show the run sheet. The order 2, 3, 4, 1, 0
    // leaves each view from a different one.
    const TWorkView expected[] = {TWorkView::RunSheet, TWorkView::RunSheet, TWorkView::Console,
                                  TWorkView::Terminal, TWorkView::Interface};
    for (int tab : {2, 3, 4, 1, 0}) {
        selectTab(tab);
        EXPECT_EQ(form->CurrentView(), expected[tab]);
        // Exactly the view whose enum value matches the tab's view is visible, and every other is
        // hidden.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(views[i]->isVisible(), i == static_cast<int>(expected[tab]))
                << "tab " << tab << " view " << i;
        EXPECT_EQ(form->View(expected[tab])->geometry(), form->Panel1()->rect());
    }
}

TEST_F(MainFormTest, SidePanelsHostTheirContentOverTheRightEdge)
{
    auto *props = new QWidget;
    auto *table = new QWidget;
    // Far taller than the 389 px panel; the test only checks that the table is hosted inside the
    // channel area.
    table->setMinimumHeight(2000);
    form->SetPropertyContent(props);
    form->SetChannelTableContent(table);
    form->ShowPropertyPanel(true);
    EXPECT_TRUE(props->isVisible());
    // At the design width the panel starts at 974 - 400 = 574.
    EXPECT_EQ(form->PanelProperties()->geometry(), QRect(574, 120, 400, 389));
    form->ShowPropertyPanel(false);
    form->ShowChannelArea(true);
    EXPECT_FALSE(props->isVisible());
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(form->PanelChannelArea()->isAncestorOf(table));
}

TEST_F(MainFormTest, RibbonButtonsRunTheirCommands)
{
    // Each case names the tab whose page holds the button and the form signal one click must emit.
    struct TCase
    {
        int tab;
        const char *button;
        void (TMainForm::*signal)();
    } const cases[] = {
        {1, "IconButtonNeu", &TMainForm::NewProjectClick},
        {1, "IconButtonOeffnen", &TMainForm::OpenProjectClick},
        {1, "IconButtonSaveAs", &TMainForm::SaveProjectAsClick},
        {1, "IconButtonSave", &TMainForm::SaveProjectClick},
        {1, "ButtonDelete", &TMainForm::DeleteMarkedClick},
        {1, "ButtonKanalliste", &TMainForm::ChannelTableClick},
        {1, "ButtonHintergrund", &TMainForm::BackgroundClick},
        {2, "ButtonClear1", &TMainForm::ConsoleClearClick},
        {2, "ConsFontColor", &TMainForm::ConsoleFontColorClick},
        {2, "ConsBackColor", &TMainForm::ConsoleBackColorClick},
        {2, "ButtonConsFont", &TMainForm::ConsoleFontClick},
        {2, "ButtonConsFile", &TMainForm::ConsoleFileClick},
        {3, "ButtonClear", &TMainForm::TerminalClearClick},
        {4, "BitBtnEntf", &TMainForm::PortRemoveClick},
        {4, "BitBtnCom", &TMainForm::PortAddSerialClick},
        {4, "BitBtnUDP", &TMainForm::PortAddUDPClick},
        {4, "BitBtnURL", &TMainForm::PortAddURLClick},
        {4, "BitBtnMQTT", &TMainForm::PortAddMQTTClick},
        {4, "BitBtnModbus", &TMainForm::PortAddModbusClick},
        {4, "BitBtnReplay", &TMainForm::PortAddReplayClick},
        {4, "ButtonTest", &TMainForm::ConnectionTestClick},
    };
    for (const TCase &c : cases) {
        // Switches tabs only when needed; cases are grouped by tab, so most iterations stay on the
        // same page.
        if (form->TabBar()->ItemIndex() != c.tab)
            selectTab(c.tab);
        int count = 0;
        // A fresh counter connection per case, removed afterwards, so a signal from one button
        // cannot count toward the next case.
        const QMetaObject::Connection conn =
            QObject::connect(form.get(), c.signal, form.get(), [&count] { ++count; });
        QWidget *b = widget(c.button);
        // The button must be visible on the selected page; clicking a hidden one would prove
        // nothing.
        ASSERT_TRUE(b->isVisible()) << c.button;
        clickOn(b);
        EXPECT_EQ(count, 1) << c.button;
        QObject::disconnect(conn);
    }
}

TEST_F(MainFormTest, RibbonCaptionsAreTheResourceTexts)
{
    struct
    {
        const char *button, *caption;
    } const cases[] = {
        {"ButtonConnect", "Verbinden"},         {"ButtonDisconnect", "Trennen"},
        {"ButtonValReset", "Werte löschen"},    {"ButtonFullWindow", "Vollfenster"},
        {"ButtonFullScreen", "Vollbild"},       {"ButtonDelete", "Entfernen"},
        {"ButtonInstAD", "Analog/Digital"},     {"ButtonInstChart", "Diagramme"},
        {"ButtonInstText", "Textinstrumente"},  {"ButtonInstSwitches", "Schaltinstrumente"},
        {"ButtonInstOpt", "Optische Instr."},   {"ButtonInstExt", "Erweiterte Instr."},
        {"ButtonKanalliste", "Kanalliste"},     {"ButtonHintergrund", "Hintergrund"},
        {"ButtonClear", "Anzeige Löschen"},     {"ButtonClear1", "Anzeige Löschen"},
        {"ButtonConnect2", "Verbinden"},        {"ButtonDisconnect3", "Trennen"},
        {"BitBtnEntf", "Entfernen"},            {"BitBtnCom", "Serielle"},
        {"BitBtnUDP", "UDP-Verbindung"},        {"BitBtnURL", "URL-Anfrage"},
        {"BitBtnMQTT", "MQTT-Broker"},          {"ButtonTest", "Verbindungstest"},
        {"BitBtnModbus", "Modbus-Gerät"},          {"BitBtnReplay", "Wiedergabe"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(child<TRibbonButton>(c.button)->Caption(), QString::fromUtf8(c.caption))
            << c.button;
    // The large buttons of the form description.
    for (const char *name :
         {"ButtonDelete", "BitBtnEntf", "BitBtnCom", "BitBtnUDP", "BitBtnURL", "BitBtnMQTT",
          "BitBtnModbus", "BitBtnReplay"}) {
        // The eight large buttons share the tall layout: 64 px high, picture at (1, 7) and text at
        // top 35.
        auto *b = child<TRibbonButton>(name);
        EXPECT_EQ(b->height(), 64);
        EXPECT_FALSE(b->AlignHorz());
        EXPECT_EQ(b->PicLeft(), 1);
        EXPECT_EQ(b->PicTop(), 7);
        EXPECT_EQ(b->TextTop(), 35);
        EXPECT_EQ(b->Alpha(), 0xEFEFEFu);
    }
    // Small buttons lay out horizontally, with the text at left 30 beside the picture.
    auto *small = child<TRibbonButton>("ButtonConnect");
    EXPECT_EQ(small->PicLeft(), 3);
    EXPECT_EQ(small->PicTop(), 3);
    EXPECT_EQ(small->TextLeft(), 30);
    EXPECT_EQ(child<QLineEdit>("EditSimulateRecv")->text(), "#1F10;");
    EXPECT_EQ(child<QLineEdit>("EditSimulateSend")->text(), "#25STest;");
    EXPECT_TRUE(form->CheckBoxCompileState()->isChecked());
    EXPECT_EQ(form->CheckBoxCompileState()->text(), "Kompilierstatus");
}

TEST_F(MainFormTest, InstrumentMenusOpenUnderTheirButtonAndCreateOnlyRegisteredClasses)
{
    const auto &entries = ZDClasses();
    // All 19 registered instrument classes start with their menu actions disabled.
    ASSERT_EQ(entries.size(), 19u);
    for (const TZDClassInfo &e : entries)
        EXPECT_FALSE(form->InstrumentAction(e.ClassName)->isEnabled()) << e.ClassName;
    EXPECT_EQ(form->InstrumentAction("TZDNumericDisp")->text(), "Numerische Anzeige");
    EXPECT_EQ(form->InstrumentAction("TZDLUT")->text(), "Lookup-Tabelle");

    int created = 0;
    form->SetInstrumentAvailable("TZDNumericOut", true);
    // Any AddInstrument for another class fails the check inside the slot.
    QObject::connect(form.get(), &TMainForm::AddInstrument, form.get(), [&](const QString &c) {
        EXPECT_EQ(c, "TZDNumericOut");
        ++created;
    });
    EXPECT_TRUE(form->InstrumentAction("TZDNumericOut")->isEnabled());
    EXPECT_FALSE(form->InstrumentAction("TZDNumericDisp")->isEnabled());

    selectTab(1);
    QWidget *button = widget("ButtonInstAD");
    clickOn(button);
    QMenu *menu = form->InstrumentMenu(0);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    // Expected position: just below the button with a 2 px gap, mapped to screen coordinates
    // through the button's parent.
    const QPoint expected = button->parentWidget()->mapToGlobal(
        QPoint(button->x(), button->y() + button->height() + 2));
    EXPECT_EQ(menu->pos(), expected);
    ASSERT_EQ(menu->actions().size(), 4);

    // A disabled entry does nothing; the registered one creates its instrument.
    QAction *disabled = form->InstrumentAction("TZDNumericDisp");
    // Clicking at the centre of the disabled entry's rectangle emits nothing; only the enabled
    // entry's click creates an instrument and closes the menu.
    clickOn(menu, menu->actionGeometry(disabled).center());
    EXPECT_EQ(created, 0);
    QAction *enabled = form->InstrumentAction("TZDNumericOut");
    clickOn(menu, menu->actionGeometry(enabled).center());
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); }));

    // The six menus hold 4 + 2 + 2 + 2 + 5 + 4 = 19 entries, matching the registry size.
    const int sizes[] = {4, 2, 2, 2, 5, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->InstrumentMenu(i)->actions().size(), sizes[i]);
}

TEST_F(MainFormTest, ExtrasMenuSwitchesLanguageAndShowsTheAboutBox)
{
    std::vector<std::string> codes;
    QObject::connect(form.get(), &TMainForm::LanguageChosen, form.get(),
                     [&](const QString &code) { codes.push_back(code.toStdString()); });
    QWidget *extras = widget("IconButtonExtras");
    clickOn(extras);
    QMenu *menu = form->ExtrasMenu();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    // Under the button, moved left only as far as the screen edge demands.
    const QPoint under =
        form->Menue()->mapToGlobal(QPoint(extras->x(), extras->y() + extras->height() + 2));
    const int screenRight = form->screen()->geometry().right();
    EXPECT_EQ(menu->y(), under.y());
    // The screen's right() is x + width - 1, so screenRight - width + 1 puts the menu's right edge
    // on the screen edge. Example: a 1024 px screen gives right 1023, and a 200 px menu may start
    // at x 824 at most.
    EXPECT_EQ(menu->x(), std::min(under.x(), screenRight - menu->width() + 1));
    // The popup is closed before the language actions are triggered directly.
    menu->hide();

    for (const char *name : {"MenuItem_en", "MenuItem_zh", "MenuItem_de"})
        child<QAction>(name)->trigger();
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "zh", "de"}));
    EXPECT_EQ(child<QAction>("MenuItem_zh")->text(), QString::fromUtf8("中文"));

    TFormAbout *about = form->FormAbout();
    EXPECT_FALSE(about->isVisible());
    child<QAction>("MenuItem_About")->trigger();
    EXPECT_TRUE(about->isVisible());
    // The version and the target processor are the build's, the libraries those
    // the program runs with.
    EXPECT_EQ(about->VersionLine(), QStringLiteral("Version: V" ZD_TEST_VERSION " (Linux "
                                                   ZD_TEST_ARCH ")"));
    EXPECT_EQ(about->DateLine(), "Datum: 04.12.2016");
    QStringList shown;
    for (const QLabel *label : about->findChildren<QLabel *>())
        if (label->isVisible()) shown << label->text();
    const QString all = shown.join(QLatin1Char('\n'));
    // The library versions are queried at run time, from the libraries the program is linked with.
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    int mqMajor = 0, mqMinor = 0, mqRevision = 0;
    mosquitto_lib_version(&mqMajor, &mqMinor, &mqRevision);
    for (const QString &expected :
         {about->VersionLine(), QStringLiteral("Qt ") + QLatin1String(qVersion()),
          QStringLiteral("QCustomPlot ") + QLatin1String(QCUSTOMPLOT_VERSION_STR),
          QStringLiteral("libcurl ") + QLatin1String(curl->version),
          QStringLiteral("libmosquitto %1.%2.%3").arg(mqMajor).arg(mqMinor).arg(mqRevision),
          QStringLiteral("ALSA ") + QLatin1String(snd_asoundlib_version()),
          QStringLiteral("Lizenz: GPL-3.0-or-later")})
        EXPECT_TRUE(all.contains(expected)) << expected.toStdString() << "\n" << all.toStdString();
    EXPECT_EQ(about->ButtonClose()->text(), QString::fromUtf8("Schließen"));
    clickOn(about->ButtonClose());
    EXPECT_FALSE(about->isVisible());
}

TEST_F(MainFormTest, ResetValuesClearsChannelsThenInstrumentsThenMemory)
{
    std::vector<std::string> order;
    QObject::connect(form.get(), &TMainForm::ResetInstruments, form.get(), [&] {
        // Runs inside the ResetInstruments slot, which proves the channels are already cleared
        // when the instruments reset.
        EXPECT_EQ(Terminal().Channels[5].Value, 0.0);
        order.push_back("instruments");
    });
    QObject::connect(form.get(), &TMainForm::ResetMemory, form.get(),
                     [&] { order.push_back("memory"); });
    Terminal().Channels[5].Value = 3;
    Terminal().Channels[999].Value = -1;
    clickOn(widget("ButtonValReset"));
    EXPECT_EQ(Terminal().Channels[999].Value, 0.0);
    EXPECT_EQ(order, (std::vector<std::string>{"instruments", "memory"}));
}

TEST_F(MainFormTest, SimulatedReceiveUpdatesDependantsAndFlashesGreenOrRed)
{
    TestInstrument inst;
    // The instrument is both on the refresh list and a dependant of channel 1, so a value for
    // channel 1 should redraw it.
    instruments.refreshList = {&inst};
    Terminal().AddDependant(1, &inst);
    auto *strip = child<TSimuStrip>("PanelRecvSimu");
    auto *edit = child<QLineEdit>("EditSimulateRecv");

    // Sends the receive field's initial frame #1F10;, which sets channel 1 to 10.
    clickOn(widget("ButtonValReset1"));
    EXPECT_EQ(Terminal().Channels[1].Value, 10.0);
    EXPECT_EQ(inst.refreshed, 1); // redrawn at once while disconnected
    // The strip shows kind 1 after the frame is applied and returns to 0 later. Waiting for 0
    // makes every case below start from a cleared strip.
    EXPECT_EQ(strip->Kind(), 1);
    EXPECT_TRUE(waitFor([&] { return strip->Kind() == 0; }));

    struct
    {
        const char *text;
        int kind;
    } const cases[] = {
        {"no frame here", 3},
        {"abc/#5F1;", 3}, // stored without recalculation
        {"#2F7;", 3},     // nobody depends on channel 2
        {"xy#1F4,5;", 1},
    };
    for (const auto &c : cases) {
        edit->setText(c.text);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(strip->Kind(), c.kind) << c.text;
        // The field keeps its text after Return, so the same frame can be sent again.
        EXPECT_EQ(edit->text(), c.text);
        ASSERT_TRUE(waitFor([&] { return strip->Kind() == 0; }));
    }
    EXPECT_EQ(Terminal().Channels[5].Value, 1.0);
    EXPECT_EQ(Terminal().Channels[2].Value, 7.0);
    // From xy#1F4,5;, where the comma is read as the decimal separator: 4.5.
    EXPECT_EQ(Terminal().Channels[1].Value, 4.5);
}

TEST_F(MainFormTest, SimulatedSendGoesOutOnlyWhileConnected)
{
    auto *strip = child<TSimuStrip>("PanelSendSimu");
    clickOn(widget("ButtonValReset2"));
    // While disconnected, a send attempt gives kind 2 and reaches no port.
    EXPECT_EQ(strip->Kind(), 2);
    EXPECT_TRUE(ports.sent.empty());
    // The strip shows the bar in yellow.
    EXPECT_TRUE(sameColor(pixelOf(strip, strip->width() - 60, 1), 0x00FFFF));

    clickOn(widget("ButtonConnect"));
    ASSERT_TRUE(Terminal().Connected());
    auto *edit = child<QLineEdit>("EditSimulateSend");
    edit->setFocus();
    // The keypad Enter key sends as well as Return.
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(ports.sent, (std::vector<std::string>{"1:#25STest;"}));
    EXPECT_EQ(strip->Kind(), 1);
    // Makes the port's send fail: the attempt is still recorded (two entries), but the strip shows
    // kind 2.
    ports.sendResult = false;
    clickOn(widget("ButtonValReset2"));
    EXPECT_EQ(strip->Kind(), 2);
    EXPECT_EQ(ports.sent.size(), 2u);
}

TEST_F(MainFormTest, ConnectShowsStatesAndKeepsTheWindowResponsive)
{
    auto *lamp = child<TShapePanel>("ConnectStatus3");
    auto *alive = child<TShapePanel>("Alive");
    QString textWhileConnecting;
    uint32_t colourWhileConnecting = 0;
    // Runs during the connect, so it captures the interim status text and lamp colour before
    // Connected replaces them.
    ports.onConnect = [&] {
        textWhileConnecting = labelText(widget("StatusLabel"));
        colourWhileConnecting = lamp->BrushColor();
    };
    clickOn(widget("ButtonConnect"));
    // Connect has returned with the ports running.
    EXPECT_TRUE(Terminal().Connected());
    EXPECT_EQ(textWhileConnecting, "Verbinden...");
    EXPECT_EQ(colourWhileConnecting, 0x00FFFFu);
    EXPECT_EQ(labelText(widget("StatusLabel")), "Verbunden");
    EXPECT_EQ(lamp->BrushColor(), 0x00FF00u);
    EXPECT_TRUE(alive->isVisible());
    EXPECT_TRUE(pacer.RefreshTimerActive());
    EXPECT_TRUE(pacer.RunLoopActive());

    // The refresh timer blinks the Alive panel black and white on the running event loop.
    const uint32_t first = alive->BrushColor();
    // Waits for one full blink, away and back, which proves the refresh timer fires on the running
    // event loop.
    ASSERT_TRUE(waitFor([&] { return alive->BrushColor() != first; }));
    ASSERT_TRUE(waitFor([&] { return alive->BrushColor() == first; }));

    // User input is handled while connected.
    selectTab(2);
    // The disconnect button of the console page, reached after a tab switch made while connected.
    clickOn(widget("ButtonDisconnect2"));
    EXPECT_FALSE(Terminal().Connected());
    EXPECT_EQ(labelText(widget("StatusLabel")), "Getrennt");
    EXPECT_EQ(lamp->BrushColor(), 0xC0C0C0u);
    EXPECT_TRUE(alive->isHidden());
    EXPECT_FALSE(pacer.RefreshTimerActive());
    EXPECT_FALSE(pacer.RunLoopActive());
    EXPECT_EQ(ports.log, (std::vector<std::string>{"ConnectAll", "StartAll", "DisconnectAll"}));
}

TEST_F(MainFormTest, FailedConnectShowsTheInterfacePage)
{
    std::vector<int> tabs;
    QObject::connect(form.get(), &TMainForm::ModeChange, form.get(),
                     [&](int tab) { tabs.push_back(tab); });
    // The failing connect is started from tab 3; the form then switches to the interface tab and
    // emits ModeChange(4).
    ports.connectOk = false;
    selectTab(3);
    clickOn(widget("ButtonConnect3"));
    EXPECT_FALSE(Terminal().Connected());
    EXPECT_EQ(form->TabBar()->ItemIndex(), 4);
    EXPECT_EQ(form->MenueBar()->currentIndex(), 4);
    EXPECT_EQ(tabs, (std::vector<int>{3, 4}));
    EXPECT_EQ(labelText(widget("StatusLabel")), "Getrennt");
    EXPECT_TRUE(widget("Alive")->isHidden());
}

TEST_F(MainFormTest, APortFailureEndsTheConnectionThroughTheRunLoop)
{
    clickOn(widget("ButtonConnect"));
    ASSERT_TRUE(Terminal().Connected());
    ports.failed = true;
    // The failure is only noticed by the run loop, so the test waits for it to disconnect.
    ASSERT_TRUE(waitFor([] { return !Terminal().Connected(); }));
    EXPECT_EQ(labelText(widget("StatusLabel")), "Getrennt");
    EXPECT_FALSE(pacer.RunLoopActive());
}

TEST_F(MainFormTest, ClosingTheWindowDisconnectsFirst)
{
    clickOn(widget("ButtonConnect"));
    ASSERT_TRUE(Terminal().Connected());
    // close() returns true, so the close is accepted, and it disconnects before the window goes
    // away.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(Terminal().Connected());
    EXPECT_EQ(ports.log.back(), "DisconnectAll");
}

TEST_F(MainFormTest, FloatingConnectSelectsTheRunTabFirst)
{
    QObject::connect(form.get(), &TMainForm::ModeChange, form.get(),
                     [&](int tab) { ports.log.push_back("mode " + std::to_string(tab)); });
    selectTab(1);
    // Full-window mode shows the floating connect buttons.
    form->ViewMode().FullWindow();
    clickOn(widget("ButtonFWConnect"));
    EXPECT_TRUE(Terminal().Connected());
    EXPECT_EQ(form->TabBar()->ItemIndex(), 0);
    // mode 1 comes from the selectTab above; the floating connect switches to tab 0 before
    // ConnectAll.
    EXPECT_EQ(ports.log, (std::vector<std::string>{"mode 1", "mode 0", "ConnectAll", "StartAll"}));
    clickOn(widget("ButtonFWDisconnect"));
    EXPECT_FALSE(Terminal().Connected());
    // Already on the run tab: no second mode switch.
    clickOn(widget("ButtonFWConnect"));
    // Connecting again while already on tab 0 adds no second mode switch.
    EXPECT_EQ(std::count(ports.log.begin(), ports.log.end(), "mode 0"), 1);
}

TEST_F(MainFormTest, AddingAPortDoesNothingWhileConnected)
{
    int added = 0;
    QObject::connect(form.get(), &TMainForm::PortAddUDPClick, form.get(), [&] { ++added; });
    selectTab(4);
    clickOn(widget("ButtonConnect"));
    ASSERT_TRUE(Terminal().Connected());
    clickOn(widget("BitBtnUDP"));
    // While connected, the UDP button emits nothing.
    EXPECT_EQ(added, 0);
    Terminal().Disconnect();
    clickOn(widget("BitBtnUDP"));
    EXPECT_EQ(added, 1);
}

TEST_F(MainFormTest, CtrlSSavesAndCtrlOOpens)
{
    int saved = 0;
    int opened = 0;
    QObject::connect(form.get(), &TMainForm::SaveProjectClick, form.get(), [&] { ++saved; });
    QObject::connect(form.get(), &TMainForm::OpenProjectClick, form.get(), [&] { ++opened; });
    form->activateWindow();
    // Shortcuts reach the form only once its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved, 1);
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    // Also while a field of the ribbon has the focus.
    auto *edit = child<QLineEdit>("EditSimulateRecv");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S still saves while the line edit has focus and leaves its text unchanged.
    EXPECT_EQ(saved, 1 + 1);
    EXPECT_EQ(edit->text(), "#1F10;");
}

TEST_F(MainFormTest, CheckBoxesReportTheirState)
{
    std::vector<std::string> log;
    // Captures the name by value and the log by reference; each emission appends the name plus 1
    // or 0.
    auto logAs = [&](void (TMainForm::*signal)(bool), std::string name) {
        QObject::connect(form.get(), signal, form.get(),
                         [&log, name](bool on) { log.push_back(name + (on ? "1" : "0")); });
    };
    logAs(&TMainForm::CompileStateChanged, "cs");
    logAs(&TMainForm::ConsoleActiveChanged, "ca");
    logAs(&TMainForm::ConsoleRecordingChanged, "cr");
    logAs(&TMainForm::TerminalActiveChanged, "ta");
    selectTab(0);
    // The compile-state box starts checked, so two clicks give cs0 then cs1; the other boxes start
    // unchecked.
    clickOn(form->CheckBoxCompileState());
    clickOn(form->CheckBoxCompileState());
    selectTab(2);
    clickOn(form->CheckBoxConsActive());
    clickOn(form->CheckBoxConsRec());
    selectTab(3);
    clickOn(form->CheckBoxTermActive());
    EXPECT_EQ(log, (std::vector<std::string>{"cs0", "cs1", "ca1", "cr1", "ta1"}));
}

TEST_F(MainFormTest, ConsoleColourFieldsOutlineUnderTheMouse)
{
    selectTab(2);
    form->SetConsoleColors(0x0000FF, 0x00FF00);
    auto *field = child<TShapePanel>("ConsFontColor");
    EXPECT_EQ(field->BrushColor(), 0x0000FFu);
    EXPECT_EQ(child<TShapePanel>("ConsBackColor")->BrushColor(), 0x00FF00u);
    EXPECT_EQ(field->PenColor(), 0xB4B4B4u);
    // Local, scene and global positions are all (2, 2), inside the field.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(field, &enter);
    EXPECT_EQ(field->PenColor(), 0xD0A886u);
    // The corner pixel belongs to the outline, so it shows the pen colour of the hover state.
    EXPECT_TRUE(sameColor(pixelOf(field, 0, 0), 0xD0A886));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(field, &leave);
    EXPECT_EQ(field->PenColor(), 0xB4B4B4u);
}

namespace {
// Resource-string translator for the test: English for six keys and the German text for any other
// key, so the edit tab keeps its German caption.
std::string english(const char *key, const char *german)
{
    static const std::map<std::string, std::string> texts = {
        {"ulangstrings.stabrun", "Run"},           {"ulangstrings.stabinterf", "Interface"},
        {"ulangstrings.sbuttonconnect", "Connect"}, {"uterminal.sterdiscon", "Disconnected"},
        {"uabout.sdate", "Date: "},                {"tmainform.iconbuttonneu.hint", "New"},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? german : it->second;
}
} // namespace

TEST_F(MainFormTest, LanguageUpdateRenewsEveryTextAndKeepsTabWidths)
{
    // Installed for one update only, so the second MenueLangUpdate below brings the German texts
    // back.
    SetResStrTranslator(&english);
    form->MenueLangUpdate();
    SetResStrTranslator(nullptr);
    EXPECT_EQ(form->TabBar()->Element(0)->Caption(), "Run");
    EXPECT_EQ(form->TabBar()->Element(4)->Caption(), "Interface");
    EXPECT_EQ(form->TabBar()->Element(1)->Caption(), "Bearbeiten");
    // The interface tab keeps its 100 px width although its caption changed.
    EXPECT_EQ(form->TabBar()->Element(4)->width(), 100);
    EXPECT_EQ(child<TRibbonButton>("ButtonConnect")->Caption(), "Connect");
    EXPECT_EQ(child<TRibbonButton>("ButtonConnect3")->Caption(), "Connect");
    // The hint is the translated hint text followed by the key combination.
    EXPECT_EQ(widget("IconButtonNeu")->toolTip(), "New (Ctrl+N)");
    EXPECT_EQ(labelText(widget("StatusLabel")), "Disconnected");

    form->MenueLangUpdate();
    EXPECT_EQ(form->TabBar()->Element(0)->Caption(), QString::fromUtf8("Ausführen"));
    EXPECT_EQ(child<TRibbonButton>("ButtonConnect")->Caption(), "Verbinden");
    EXPECT_EQ(labelText(widget("StatusLabel")), "Getrennt");
}
