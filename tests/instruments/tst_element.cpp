// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDateTime>
#include <QTest>

#include "instTestUtil.h"
#include "instruments/uZDClasses.h"

namespace {
// An instrument that counts the deferred requests it handles, in order.
class DeferredProbe final : public TZDElement
{
public:
    using TZDElement::TZDElement;
    // Appends each code as it is handled, so the tests can check both the count and the order of
    // delivery.
    void HandleDeferred(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// The fixture supplies `host` and `make<T>()`. As the first test checks, make puts the instrument
// on host.surface and adds it to host.list.
class ElementTest : public InstrumentTest
{
};
} // namespace

TEST_F(ElementTest, NewInstrumentHasTheBaseDefaults)
{
    // A fresh instrument is text-valued, unchanged and uncompiled, has no input kind and a
    // zero-size geometry, and is the only entry in host.list.
    auto *el = make<TZDElement>();
    EXPECT_EQ(el->Value(), 0);
    EXPECT_FALSE(el->IsNumeric());
    EXPECT_FALSE(el->Changed());
    EXPECT_FALSE(el->SourceOk);
    EXPECT_EQ(el->InputKind, ikNone);
    EXPECT_EQ(el->FrameWidth, 6);
    EXPECT_EQ(el->FrameColor, 0xC0C0C0u);
    EXPECT_EQ(el->GetBckGndColor(), 0xFFFFFFu);
    EXPECT_TRUE(el->Listens);
    EXPECT_TRUE(el->SecondFormulas().empty());
    EXPECT_EQ(el->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(el->parentWidget(), &host.surface);
    ASSERT_EQ(host.list.size(), 1u);
    EXPECT_EQ(host.list[0], el);
}

TEST_F(ElementTest, SetValueAndSetTextOnlyStore)
{
    auto *el = make<TZDElement>();
    // SetValue marks the value changed and numeric. SetText switches to text but keeps the last
    // number. Refresh clears Changed. TakeValue returns the value together with the Changed flag
    // and clears the flag in the same call, so a change is reported once.
    el->SetValue(4.5);
    EXPECT_TRUE(el->Changed());
    EXPECT_TRUE(el->IsNumeric());
    EXPECT_EQ(el->Value(), 4.5);
    el->SetText("abc");
    EXPECT_FALSE(el->IsNumeric());
    EXPECT_EQ(el->TextValue(), "abc");
    EXPECT_EQ(el->Value(), 4.5);
    el->Refresh();
    EXPECT_FALSE(el->Changed());
    el->SetValue(1);
    const TZDValueState s = el->TakeValue();
    EXPECT_TRUE(s.Changed);
    EXPECT_EQ(s.Value, 1);
    EXPECT_FALSE(el->Changed());
}

TEST_F(ElementTest, ResetValueShowsInitValueAndClearsChanged)
{
    auto *el = make<TZDElement>();
    // ResetValue returns to the init value, which is 0 until SetInitValue is called, and clears
    // Changed. SetInitValue shows the new init value at once, without waiting for a reset.
    el->SetValue(8);
    el->ResetValue();
    EXPECT_EQ(el->Value(), 0);
    EXPECT_FALSE(el->Changed());
    el->SetInitValue(3);
    EXPECT_EQ(el->Value(), 3);
    el->SetValue(9);
    el->ResetValue();
    EXPECT_EQ(el->Value(), 3);
    EXPECT_FALSE(el->Changed());
}

TEST_F(ElementTest, PositionAndSizeSettersKeepTheirLimits)
{
    auto *el = make<TZDElement>();
    // An out-of-range left or height is ignored and the old value kept: left 9001 leaves x at 100,
    // and height 9001 keeps 40. Left -20 and top 9000 are accepted. A negative width is clamped to
    // 0 instead of being ignored. Each size change also resizes FrameShape to cover the whole
    // instrument.
    el->SetLeft(100);
    el->SetTop(50);
    el->SetLeft(9001);
    EXPECT_EQ(el->x(), 100);
    el->SetLeft(-20);
    EXPECT_EQ(el->x(), -20);
    el->SetTop(9000);
    EXPECT_EQ(el->y(), 9000);
    el->SetWidth(120);
    el->SetHeight(40);
    EXPECT_EQ(el->size(), QSize(120, 40));
    EXPECT_EQ(el->FrameShape->geometry(), QRect(0, 0, 120, 40));
    el->SetWidth(-5);
    EXPECT_EQ(el->width(), 0);
    el->SetHeight(9001);
    EXPECT_EQ(el->height(), 40);
}

TEST_F(ElementTest, NameAndSourceAreCut)
{
    auto *el = make<TZDElement>();
    // The name is cut to 32 characters and the source to 255.
    el->SetDenom(std::string(40, 'n'));
    EXPECT_EQ(el->Denom.size(), 32u);
    el->SetSource(std::string(300, '1'));
    EXPECT_EQ(el->Source.size(), 255u);
}

TEST_F(ElementTest, FramePropertiesReachTheShape)
{
    auto *el = make<TZDElement>();
    // Each frame setter is passed straight on to the shape: frame colour to the pen, background to
    // the brush, frame width to the pen width.
    el->SetFrameColor(0x0000FF);
    EXPECT_EQ(el->FrameShape->PenColor(), 0x0000FFu);
    EXPECT_EQ(el->GetFrameColor(), 0x0000FFu);
    el->SetBckGndColor(0x00FF00);
    EXPECT_EQ(el->FrameShape->BrushColor(), 0x00FF00u);
    el->SetFrameWidth(3);
    EXPECT_EQ(el->FrameShape->PenWidth(), 3);

    // The frame is drawn inside the bounds with square corners.
    el->SetWidth(20);
    el->SetHeight(10);
    el->FrameShape->resize(20, 10);
    const QImage img = el->FrameShape->grab().toImage();
    // The pen is 3 wide, so pixels 0 to 2 from each edge carry the pen colour and pixel 3 shows
    // the brush. Pen 0x0000FF appears as QColor(255, 0, 0) because of the ZD byte order.
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(3, 3)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(img.pixel(19, 9)), QColor(255, 0, 0));
}

TEST_F(ElementTest, CompileStateColoursByResult)
{
    auto *el = make<TZDElement>();
    struct Case
    {
        bool ok;
        bool empty;
        uint32_t pen;
    };
    // Three outcomes: compiled, failed with an empty source, and failed with text. The empty case
    // uses the normal frame colour. ShowNormalFrame has to bring back 0xC0C0C0 after each one.
    for (const Case c : {Case{true, false, 0x85C47D}, Case{false, true, 0xC0C0C0},
                         Case{false, false, 0x2222BD}}) {
        el->SourceOk = c.ok;
        el->SourceEmpty = c.empty;
        el->ShowCompileState();
        EXPECT_EQ(el->FrameShape->PenColor(), c.pen);
        el->ShowNormalFrame();
        EXPECT_EQ(el->FrameShape->PenColor(), 0xC0C0C0u);
    }
}

TEST_F(ElementTest, CompileStateAllRespectsItsConditionsAndShowsHidden)
{
    auto *a = make<TZDElement>();
    auto *hidden = make<TZDElement>();
    // An instrument hidden for the run is shown while the compile state is displayed and hidden
    // again when the display ends.
    hidden->HideInRun = true;
    hidden->setVisible(false);
    a->InputKind = ikFormula;
    a->SetSource("#1");
    // Compiling first sets a's SourceOk, so the display below has a compiled result to colour.
    DynaFunctionManager().CompileAll();

    // ShowCompileStateAll shows nothing in edit mode, nothing when disabled, and, further down,
    // nothing while the terminal is connected. Each condition is tried alone and then undone
    // before the next.
    host.editMode = true;
    ShowCompileStateAll();
    EXPECT_FALSE(CompileStateShown());
    host.editMode = false;
    SetCompileStateEnabled(false);
    ShowCompileStateAll();
    EXPECT_FALSE(CompileStateShown());
    SetCompileStateEnabled(true);

    ShowCompileStateAll();
    EXPECT_TRUE(CompileStateShown());
    EXPECT_EQ(a->FrameShape->PenColor(), 0x85C47Du);
    EXPECT_FALSE(hidden->isHidden());
    HideCompileStateAll();
    EXPECT_FALSE(CompileStateShown());
    EXPECT_EQ(a->FrameShape->PenColor(), 0xC0C0C0u);
    EXPECT_TRUE(hidden->isHidden());

    Terminal().Connect();
    ShowCompileStateAll();
    EXPECT_FALSE(CompileStateShown());
}

namespace {
// An instrument with a second formula that tells it about every value, as a chart's
// control channel does.
struct TAttachedProbe : TZDElement, IZDAttachedHost
{
    // AddFormula creates the second formula owned by this instrument, with this as the host that
    // receives its AttachedValue and AttachedText calls.
    explicit TAttachedProbe(QWidget *owner) : TZDElement(owner)
    {
        Second = AddFormula<TAttachedReceiver>(false, this);
    }
    void AttachedValue(TAttachedReceiver *s) override
    {
        // Values are recorded as "v" plus the integer part and texts as "t" plus the text, so a
        // single list shows the order of both kinds of event.
        events.push_back("v" + std::to_string(static_cast<int>(s->Value())));
    }
    void AttachedText(TAttachedReceiver *s) override { events.push_back("t" + s->TextValue()); }
    TAttachedReceiver *Second = nullptr;
    std::vector<std::string> events;
};
} // namespace

// A second formula is a receiver the instrument owns, not a widget: it reports to
// its instrument, is reached through it, and goes with it.
TEST_F(ElementTest, SecondFormulasReportToTheirInstrumentAndGoWithIt)
{
    auto *probe = make<TAttachedProbe>();
    // Both setters call back into the instrument before they return. The receiver is neither in
    // host.list nor a child widget.
    probe->Second->SetValue(3);
    probe->Second->SetText("x");
    EXPECT_EQ(probe->events, (std::vector<std::string>{"v3", "tx"}));
    EXPECT_EQ(probe->SecondFormulas(), (std::vector<TZDReceiver *>{probe->Second}));
    EXPECT_EQ(host.list, (std::vector<TZDElement *>{probe}));
    EXPECT_TRUE(probe->findChildren<TZDElement *>().isEmpty());

    // The formula manager compiles it and the hub feeds it like the instrument's own.
    probe->Second->InputKind = ikChannelText;
    probe->Second->Source = "#30";
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(probe->Second->SourceOk);
    // As in the recorder tests, an 'S' frame carries text: the channel's text must reach the
    // second formula through AttachedText.
    const TChannelFilter port{false, 50, 999, 1};
    Terminal().ReceiveFrame("#30Sjetzt;", &port, true);
    EXPECT_EQ(probe->events.back(), "tjetzt");

    // Gone with its instrument: no channel leads to it any more.
    TZDElement::DestroyInstrument(probe);
    EXPECT_TRUE(host.list.empty());
    // Channels are read under HubLock. After destruction, channel 30 no longer lists the second
    // formula as a dependant.
    std::lock_guard lock(Terminal().HubLock);
    EXPECT_TRUE(Terminal().Channels[30].Dependants.Items.empty());
}

TEST_F(ElementTest, DeferredRequestsArriveInOrderOnTheGuiThread)
{
    // PostDeferred only queues. The handler runs once the event loop turns, which WaitFor lets
    // happen here.
    auto *el = make<DeferredProbe>();
    for (int i = 1; i <= 5; ++i)
        PostDeferred(el, i);
    EXPECT_TRUE(el->codes.empty()); // nothing runs before the event loop
    ASSERT_TRUE(WaitFor([&] { return el->codes.size() == 5; }));
    EXPECT_EQ(el->codes, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ElementTest, RequestsForADestroyedInstrumentAreDropped)
{
    auto *gone = make<DeferredProbe>();
    auto *stays = make<DeferredProbe>();
    // Both a deferred request and an animation request are queued for `gone` before it is
    // destroyed. The request for `stays` is handled, which shows the queue was processed, yet none
    // of the requests for `gone` arrive.
    PostDeferred(gone, 1);
    PostAnim(gone, akDelivered);
    PostDeferred(stays, 2);
    TZDElement::DestroyInstrument(gone);
    // Posting for an instrument that no longer exists is ignored as well.
    PostDeferred(gone, 3);
    ASSERT_TRUE(WaitFor([&] { return stays->codes.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.animRequests.empty());
}

TEST_F(ElementTest, RefreshListHoldsExactlyTheCyclicInstruments)
{
    auto *a = make<TZDElement>();
    auto *b = make<TZDElement>();
    auto *c = make<TZDElement>();
    a->CyclicRefresh = true;
    c->CyclicRefresh = true;
    // BuildRefreshList keeps creation order and skips b. Destroying a removes it from the list
    // without another build.
    BuildRefreshList();
    EXPECT_EQ(RefreshList(), (std::vector<IHubInstrument *>{a, c}));
    TZDElement::DestroyInstrument(a);
    EXPECT_EQ(RefreshList(), (std::vector<IHubInstrument *>{c}));
    (void)b;
}

// A stale value looks the same on every kind: a grey wash over the whole face that
// follows the size, and a tooltip naming the lost port and since when; fresh again,
// the face and the tooltip are as before.
TEST_F(ElementTest, EveryKindShowsAStaleValueDimmedWithATooltip)
{
    // The surface is shown so that grab() renders the instruments.
    host.surface.resize(400, 300);
    host.surface.show();
    const QDateTime since(QDate(2026, 1, 2), QTime(14, 2, 7));
    // The first field identifies the port, matching the last field of the channel filters in the
    // next test. The third is the loss time in milliseconds since the epoch, shown in the tooltip.
    // The text describes the port.
    const TAwayPort lost{9, 1, since.toMSecsSinceEpoch(), "MQTT 127.0.0.1:1883 zandrel/in"};
    for (const TZDClassInfo &c : ZDClasses()) {
        SCOPED_TRACE(c.ClassName);
        c.InitListing();
        // Each class's listing and record tables are set up before Create, and every kind must
        // come out of Create.
        c.InitRecord();
        TZDElement *el = c.Create();
        ASSERT_NE(el, nullptr);
        el->SetWidth(120);
        el->SetHeight(90);
        el->setToolTip(QStringLiteral("own"));
        // The unstale image is kept so the return to fresh can be compared pixel for pixel.
        const QImage before = el->grab().toImage();

        el->ShowStale(&lost);
        el->ShowStale(&lost); // every tick while away: still one wash
        EXPECT_TRUE(el->Stale());
        EXPECT_EQ(el->toolTip().toStdString(),
                  "Wert veraltet: MQTT 127.0.0.1:1883 zandrel/in unterbrochen seit 14:02:07");
        // The wash is a single direct child named "StaleWash" that covers the whole instrument.
        const QList<QWidget *> washes =
            el->findChildren<QWidget *>(QStringLiteral("StaleWash"), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(washes.size(), 1);
        EXPECT_EQ(washes[0]->geometry(), el->rect());
        EXPECT_NE(el->grab().toImage(), before);

        // ShowStale(nullptr) restores the instrument's own tooltip and its exact earlier look.
        el->ShowStale(nullptr);
        EXPECT_FALSE(el->Stale());
        EXPECT_EQ(el->toolTip(), QStringLiteral("own"));
        EXPECT_EQ(el->grab().toImage(), before);

        el->ShowStale(&lost);
        // The wash must keep covering the instrument after a resize.
        el->SetWidth(150);
        EXPECT_EQ(el->findChild<QWidget *>(QStringLiteral("StaleWash"))->geometry(), el->rect());
        el->ShowStale(nullptr);
        TZDElement::DestroyInstrument(el);
    }
}

// An instrument is stale when a channel it reads, or one its attached instruments
// read, holds a value from the lost port stored before the loss; values from other
// ports, never received, or received again since, keep it fresh.
TEST_F(ElementTest, StalenessFollowsTheChannelsOfTheInstrumentAndItsAttachedOnes)
{
    // Marks the instrument as reading channel ch and returns it for chaining.
    auto reading = [&](TZDElement *el, int ch) {
        el->ChannelDeps.Add(ch);
        return el;
    };
    TZDElement *own = reading(make<TZDElement>(), 20);
    auto *chart = make<TAttachedProbe>();
    chart->Second->ChannelDeps.Add(21);
    TZDElement *other = reading(make<TZDElement>(), 22);
    TZDElement *never = reading(make<TZDElement>(), 23);
    TZDElement *again = reading(make<TZDElement>(), 24);

    // The two filters differ only in the last field, and 9 matches the away port's identity.
    const TChannelFilter lostPort{false, 50, 999, 9};
    const TChannelFilter otherPort{false, 50, 999, 10};
    TTerminal &hub = Terminal();
    for (const char *f : {"#20F1;", "#21F1;", "#24F1;"})
        hub.ReceiveFrame(f, &lostPort, true);
    hub.ReceiveFrame("#22F1;", &otherPort, true);
    // The store count is captured as the moment of loss. Channel 24 is stored again from the lost
    // port after that point, so it counts as fresh. Channel 22 came from the other port, and
    // channel 23 was never received.
    const std::vector<TAwayPort> away{{9, hub.StoreCount(), 0, "P"}};
    hub.ReceiveFrame("#24F2;", &lostPort, true);

    UpdateStaleAll(away);
    EXPECT_TRUE(own->Stale());
    EXPECT_TRUE(chart->Stale());
    EXPECT_FALSE(other->Stale());
    EXPECT_FALSE(never->Stale());
    EXPECT_FALSE(again->Stale());

    // A newer value from the other port replaces channel 20's old one, so `own` turns fresh. The
    // chart stays stale until the away list is empty.
    hub.ReceiveFrame("#20F3;", &otherPort, true);
    UpdateStaleAll(away);
    EXPECT_FALSE(own->Stale());
    EXPECT_TRUE(chart->Stale());
    UpdateStaleAll({});
    EXPECT_FALSE(chart->Stale());
}
