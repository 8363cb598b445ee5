// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDControls.h"

#include <QDateTime>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <unordered_set>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uSendAnim.h"

namespace {
// While this is null, AllZDElements returns nothing and no host notifications are sent.
IZDHost *g_host = nullptr;
// While this is null, CreateEditComp, Realign and the mark updates do nothing.
IZDEditHooks *g_editHooks = nullptr;
// The list holds raw pointers; detach erases an instrument from it so that no entry outlives the
// instrument.
std::vector<IHubInstrument *> g_refreshList;
bool g_compileStateEnabled = true;
bool g_compileStateShown = false;

constexpr int MaxPosition = 9000;
// Values from files and the panel stay in ranges where no layout sum can overflow.
constexpr int MinPosition = -9000;
// SetFrameWidth clamps to 0…1000.
constexpr int MaxFrameWidth = 1000;
// SetDenom cuts names to 32 characters.
constexpr size_t MaxDenomLength = 32;
constexpr size_t MaxSourceLength = 255;

// A translucent grey over the whole face of a stale instrument, the same for every
// kind; it lets the mouse through, so the instrument stays operable.
class TStaleWash final : public QWidget
{
public:
    // The wash takes the instrument's rect when made; LayoutNow keeps it sized afterwards.
    explicit TStaleWash(QWidget *instrument) : QWidget(instrument)
    {
        setObjectName(QStringLiteral("StaleWash"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No background is drawn, so only the translucent fill from paintEvent shows.
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(instrument->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128, 150));
    }
};
} // namespace

// Registry of live instruments for the request queue (uZDRequests.cpp).
void RegisterZDElement(TZDElement *el);
void UnregisterZDElement(TZDElement *el);

// Passing nullptr also takes the receivers away from the formula manager.
void SetZDHost(IZDHost *host)
{
    g_host = host;
    // The formula manager compiles exactly the instruments the host holds.
    DynaFunctionManager().SetReceivers(host ? &ZDReceivers() : nullptr);
}

IZDHost *ZDHost()
{
    return g_host;
}

void SetZDEditHooks(IZDEditHooks *hooks)
{
    g_editHooks = hooks;
}

IZDEditHooks *ZDEditHooks()
{
    return g_editHooks;
}

// ---- construction and destruction ------------------------------------------------

TZDElement::TZDElement(QWidget *owner) : QWidget(owner)
{
    // The instrument registers first and then tells the host; its geometry stays zero until a
    // subclass sizes it.
    RegisterZDElement(this);
    if (g_host)
        g_host->InstrumentCreated(this);
    setGeometry(0, 0, 0, 0);
    // The frame child covers the whole instrument; LayoutNow keeps it the same size.
    FrameShape = new TShape(this);
    FrameShape->setGeometry(0, 0, width(), height());
    FrameShape->SetBrushColor(0xFFFFFF);
    FrameShape->SetPenColor(FrameColor);
    FrameShape->SetPenWidth(FrameWidth);
}

TZDElement::~TZDElement()
{
    // detach runs only once, so calling it after DestroyInstrument does nothing.
    detach();
    delete EditComp.data();
}

// The m_detached flag lets both DestroyInstrument and the destructor call this safely in either
// order.
void TZDElement::detach()
{
    if (m_detached)
        return;
    m_detached = true;
    UnregisterZDElement(this);
    std::erase(g_refreshList, static_cast<IHubInstrument *>(this));
    // No channel may lead a receive thread to an instrument that is gone.
    UnlinkFromChannels();
    // Second formulas have their own channel links and are unlinked as well.
    UnlinkFormulas();
    if (g_host)
        g_host->InstrumentDestroyed(this);
}

// m_ownedFormulas owns the formula; the raw pointers in the other lists stay valid because moving
// a unique_ptr does not move the object. Formulas marked beforeHost are listed ahead of their host
// in AllReceivers.
void TZDElement::adoptFormula(std::unique_ptr<TZDReceiver> f, bool beforeHost)
{
    m_secondFormulas.push_back(f.get());
    if (beforeHost)
        m_beforeHost.push_back(f.get());
    m_ownedFormulas.push_back(std::move(f));
}

bool TZDElement::ComputedBeforeHost(const TZDReceiver *f) const
{
    return std::ranges::find(m_beforeHost, f) != m_beforeHost.end();
}

void TZDElement::UnlinkFormulas()
{
    for (TZDReceiver *f : m_secondFormulas)
        f->UnlinkFromChannels();
}

// The instrument is detached before delete, so channels and the host drop it while its members are
// all still intact.
void TZDElement::DestroyInstrument(TZDElement *el)
{
    if (!el)
        return;
    el->detach();
    delete el;
}

// ---- value cycle ---------------------------------------------------------------

void TZDElement::ResetValue()
{
    // The stored value and the shown value both return to InitValue, followed by a refresh.
    StoreValue(InitValue);
    SetValue(InitValue);
    Refresh();
}

void TZDElement::ResetValues()
{
    ResetValue();
    for (TZDReceiver *f : m_secondFormulas)
        f->ResetValue();
}

// These are no-op defaults for subclasses to override.
void TZDElement::ConnectNotify() {}
void TZDElement::DisconnectNotify() {}
void TZDElement::NameChanged() {}
void TZDElement::SourceChanged() {}
void TZDElement::PanelResize() {}

// Returns null by default; subclasses build copies through CloneWith.
TZDElement *TZDElement::Clone()
{
    return nullptr;
}

const TListingDesc *TZDElement::GetListing()
{
    return nullptr;
}

void TZDElement::LangUpdate() {}
void TZDElement::HandleDeferred(int) {}

// Empty only when every part is empty, and an empty list counts as Empty. Otherwise the result is
// Valid if each part compiled, or is optional and empty. Example: a compiled required output with
// an empty optional input gives Valid.
TCompileState CompileStateOf(const std::vector<TFormulaPart> &parts)
{
    bool allEmpty = true;
    bool valid = true;
    for (const TFormulaPart &p : parts) {
        allEmpty = allEmpty && p.Formula->SourceEmpty;
        valid = valid && (p.Formula->SourceOk || (!p.Required && p.Formula->SourceEmpty));
    }
    if (allEmpty)
        return TCompileState::Empty;
    return valid ? TCompileState::Valid : TCompileState::Invalid;
}

TCompileState CompileStateOf(std::initializer_list<TFormulaPart> parts)
{
    return CompileStateOf(std::vector<TFormulaPart>(parts));
}

// Invalid, and any value outside the listed cases, falls through to the last colour.
uint32_t CompileStateColor(TCompileState state)
{
    switch (state) {
    case TCompileState::Empty:
        return 0xC0C0C0;
    case TCompileState::Valid:
        return 0x85C47D;
    case TCompileState::Invalid:
        break;
    }
    return 0x2222BD;
}

TCompileState TZDElement::CompileState() const
{
    // A formula that compiled counts even if the lexer also calls it empty.
    if (SourceOk)
        return TCompileState::Valid;
    return SourceEmpty ? TCompileState::Empty : TCompileState::Invalid;
}

void TZDElement::ShowCompileState()
{
    FrameShape->SetPenColor(CompileStateColor(CompileState()));
}

namespace {
// The formulas of an instrument that are compiled at all, its own first.
std::vector<const TZDReceiver *> compiledFormulas(const TZDElement &el)
{
    // Formulas whose InputKind is ikNone are skipped.
    std::vector<const TZDReceiver *> all;
    if (el.InputKind != ikNone)
        all.push_back(&el);
    for (const TZDReceiver *f : el.SecondFormulas())
        if (f->InputKind != ikNone)
            all.push_back(f);
    return all;
}

std::string kindCaption(const TZDReceiver *f)
{
    return f->InputKind == ikOutput ? ResStr("upropertyeditor.seeoutput", "Ausgang")
                                    : ResStr("upropertyeditor.seeinput", "Eingang");
}
} // namespace

// Numbers appear only when several compiled formulas share a kind. Example: two inputs and one
// output give "Eingang 1", "Eingang 2" and "Ausgang". A formula not found gets the plain caption.
std::string TZDElement::FormulaCaption(const TZDReceiver *f) const
{
    const std::string caption = kindCaption(f);
    int number = 0;
    int same = 0;
    for (const TZDReceiver *g : compiledFormulas(*this)) {
        if (kindCaption(g) != caption)
            continue;
        ++same;
        if (g == f)
            number = same;
    }
    return same > 1 && number > 0 ? caption + " " + std::to_string(number) : caption;
}

// Returns empty unless the state is Invalid. Messages are joined with newlines and prefixed with
// their caption when more than one formula compiles.
std::string TZDElement::CompileMessages() const
{
    if (CompileState() != TCompileState::Invalid)
        return {};
    const std::vector<const TZDReceiver *> formulas = compiledFormulas(*this);
    std::string text;
    for (const TZDReceiver *f : formulas) {
        const std::string message = f->CompileMessage();
        if (message.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += formulas.size() > 1 ? FormulaCaption(f) + ": " + message : message;
    }
    return text;
}

// The tooltip from before the messages is saved once and put back only if the message tip is still
// the one showing.
void TZDElement::ShowCompileMessages(bool on)
{
    const QString text = on ? QString::fromStdString(CompileMessages()) : QString();
    if (text.isEmpty()) {
        if (!m_compileTipShown)
            return;
        m_compileTipShown = false;
        // Someone else's tooltip that came in meanwhile stays; a stale mark that
        // took over gives back the tooltip from before the messages.
        if (toolTip() == m_compileTip)
            setToolTip(m_toolTipBeforeCompile);
        else if (m_staleWash && m_toolTipBeforeStale == m_compileTip)
            m_toolTipBeforeStale = m_toolTipBeforeCompile;
        return;
    }
    // It is saved only on the first call, so repeated calls never save the message tip itself.
    if (!m_compileTipShown) {
        m_toolTipBeforeCompile = toolTip();
        m_compileTipShown = true;
    }
    m_compileTip = text;
    setToolTip(text);
}

// Restores the own frame colour after the compile-state colours.
void TZDElement::ShowNormalFrame()
{
    FrameShape->SetPenColor(FrameColor);
}

uint32_t TZDElement::GetBckGndColor() const
{
    return FrameShape->BrushColor();
}

void TZDElement::SetBckGndColor(uint32_t color)
{
    FrameShape->SetBrushColor(color);
    Realign();
}

uint32_t TZDElement::GetFrameColor() const
{
    return FrameColor;
}

void TZDElement::SetFrameColor(uint32_t color)
{
    FrameColor = color;
    FrameShape->SetPenColor(color);
    Realign();
}

void TZDElement::SetInitValue(double number)
{
    InitValue = number;
    // Stores it at once; ResetValue returns to it later.
    StoreValue(number);
}

// ---- layout and property operations ----------------------------------------------

void TZDElement::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Frame, wash and subclass layout follow every resize.
    LayoutNow();
}

// The order is frame, then wash, then the subclass layout through PanelResize.
void TZDElement::LayoutNow()
{
    FrameShape->setGeometry(0, 0, width(), height());
    if (m_staleWash)
        m_staleWash->setGeometry(rect());
    PanelResize();
}

void TZDElement::ShowCreated()
{
    // Without a parent, show() would open the instrument as a window of its own.
    if (parentWidget())
        show();
}

void TZDElement::CreateEditComp()
{
    if (g_editHooks)
        EditComp = g_editHooks->CreateEditComp(this);
}

// Does nothing without an editor companion or hooks.
void TZDElement::Realign()
{
    if (EditComp && g_editHooks)
        g_editHooks->RealignEditComp(this);
}

void TZDElement::SetDenom(const std::string &text)
{
    Denom = CutText(text, MaxDenomLength);
    NameChanged();
    Realign();
}

void TZDElement::SetSource(const std::string &text)
{
    Source = CutText(text, MaxSourceLength);
    SourceChanged();
    Realign();
}

namespace {
void afterMove(TZDElement &el)
{
    el.Realign();
    if (g_editHooks)
        g_editHooks->UpdateMarks();
}
} // namespace

// Values above 9000 are ignored; values below −9000 are clamped. Example: 9500 leaves the position
// unchanged, and −9500 becomes −9000.
void TZDElement::SetLeft(int value)
{
    if (value > MaxPosition)
        return;
    value = std::max(value, MinPosition);
    move(value, y());
    afterMove(*this);
}

void TZDElement::SetTop(int value)
{
    if (value > MaxPosition)
        return;
    value = std::max(value, MinPosition);
    move(x(), value);
    afterMove(*this);
}

// Negative widths become 0. An unchanged width returns before any layout or mark update.
void TZDElement::SetWidth(int value)
{
    value = std::max(value, 0);
    if (value > MaxPosition || value == width())
        return;
    resize(value, height());
    LayoutNow();
    afterMove(*this);
}

void TZDElement::SetHeight(int value)
{
    value = std::max(value, 0);
    if (value > MaxPosition || value == height())
        return;
    resize(width(), value);
    LayoutNow();
    afterMove(*this);
}

// PanelResize lets the subclass fit its contents inside the new frame.
void TZDElement::SetFrameWidth(int value)
{
    FrameWidth = std::clamp(value, 0, MaxFrameWidth);
    FrameShape->SetPenWidth(FrameWidth);
    PanelResize();
    Realign();
}

// Returns null if the factory does; otherwise the record set copies the fields across and the copy
// is placed at 0, 0.
TZDElement *TZDElement::CloneWith(TZDElement *(*factory)())
{
    TZDElement *copy = factory();
    if (!copy)
        return nullptr;
    if (RecordSet)
        RecordSet->ValueCopy(static_cast<const TZDElement *>(this), copy);
    copy->move(0, 0);
    copy->Realign();
    return copy;
}

// ---- sending -------------------------------------------------------------------

void TZDElement::StartAnim(int kind)
{
    TAnim::Create(this, width(), 6, kind);
}

// The checks run in order: disconnected gives NotDelivered, an uncompiled output gives Invalid, a
// failing valueStep gives Invalid, and otherwise the send result decides. The animation always
// starts and its kind is returned.
int TZDElement::SendSequence(const TZDReceiver &output,
                             const std::function<bool(std::string &)> &valueStep,
                             bool stringFrame)
{
    int kind = akNotDelivered;
    TTerminal &hub = Terminal();
    if (!hub.Connected()) {
        kind = akNotDelivered;
    } else if (!output.SourceOk) {
        kind = akInvalid;
    } else {
        std::string text;
        if (!valueStep(text)) {
            kind = akInvalid;
        } else {
            const std::string frame = stringFrame ? ComposeStringFrame(output.OutChannel, text)
                                                  : ComposeNumberFrame(output.OutChannel, text);
            kind = hub.Send(output.OutChannel, frame) ? akDelivered : akNotDelivered;
        }
    }
    StartAnim(kind);
    return kind;
}

// ---- stale values ----------------------------------------------------------------

void TZDElement::ShowStale(const TAwayPort *cause)
{
    // A null cause removes the wash and gives back the tooltip from before it.
    if (!cause) {
        if (!m_staleWash)
            return;
        delete m_staleWash;
        m_staleWash = nullptr;
        setToolTip(m_toolTipBeforeStale);
        return;
    }
    // The tooltip is saved only when the wash first appears.
    if (!m_staleWash) {
        m_toolTipBeforeStale = toolTip();
        m_staleWash = new TStaleWash(this);
        m_staleWash->show();
    }
    // Children made later (a send animation) may lie above; the wash goes on top.
    m_staleWash->raise();
    const QString text = QString::fromStdString(StaleText(*cause));
    // The tooltip is only set when its text changes.
    if (toolTip() != text)
        setToolTip(text);
}

// Replaces only the first %1 with the port name and the first %2 with the start time as local
// HH:mm:ss; a mark missing from the text is skipped.
std::string StaleText(const TAwayPort &cause)
{
    std::string text = ResStr("uzdcontrols.sstalevalue", "Wert veraltet: %1 unterbrochen seit %2");
    const std::string since = QDateTime::fromMSecsSinceEpoch(cause.SinceMs)
                                  .toString(QStringLiteral("HH:mm:ss"))
                                  .toStdString();
    for (const auto &[mark, value] : {std::pair{"%1", &cause.Name}, std::pair{"%2", &since}})
        if (const size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, 2, *value);
    return text;
}

// Each instrument takes the cause for its own channels first, then the first one found among its
// second formulas; a null cause clears the wash.
void UpdateStaleAll(const std::vector<TAwayPort> &away)
{
    const TTerminal &hub = Terminal();
    const std::vector<TZDElement *> all = AllZDElements();
    for (TZDElement *el : all) {
        const TAwayPort *cause = hub.StaleCause(el->ChannelDeps, away);
        // A chart's curves and other second formulas read for their host's face.
        for (const TZDReceiver *f : el->SecondFormulas()) {
            if (cause)
                break;
            cause = hub.StaleCause(f->ChannelDeps, away);
        }
        el->ShowStale(cause);
    }
}

// ---- attached instruments ------------------------------------------------------

TAttachedReceiver::TAttachedReceiver(IZDAttachedHost *listener) : m_listener(listener) {}

// The value is stored before the listener hears of it, so the listener reads the new value.
void TAttachedReceiver::SetValue(double number)
{
    TZDReceiver::SetValue(number);
    m_listener->AttachedValue(this);
}

void TAttachedReceiver::SetText(const std::string &text)
{
    TZDReceiver::SetText(text);
    m_listener->AttachedText(this);
}

// ---- unit-level operations -------------------------------------------------------

const std::vector<IHubInstrument *> &RefreshList()
{
    return g_refreshList;
}

// Returns a copy of the host's instruments at call time, or an empty list without a host.
std::vector<TZDElement *> AllZDElements()
{
    std::vector<TZDElement *> all;
    if (g_host)
        g_host->ForAllInstruments([&](TZDElement *el) { all.push_back(el); });
    return all;
}

// Rebuilt from scratch; CompileDone calls it after each compile.
void BuildRefreshList()
{
    g_refreshList.clear();
    for (TZDElement *el : AllZDElements())
        if (el->CyclicRefresh)
            g_refreshList.push_back(el);
}

void SetCompileStateEnabled(bool on)
{
    g_compileStateEnabled = on;
}

bool CompileStateEnabled()
{
    return g_compileStateEnabled;
}

bool CompileStateShown()
{
    return g_compileStateShown;
}

// Only HideInRun instruments are touched.
void SetHiddenInstrumentsVisible(bool visible)
{
    for (TZDElement *el : AllZDElements())
        if (el->HideInRun)
            el->setVisible(visible);
}

// Skipped when disabled, while connected, or in edit mode. The shown flag is set before frames,
// tooltips and hidden instruments change.
void ShowCompileStateAll()
{
    if (!g_compileStateEnabled || Terminal().Connected() || (g_host && g_host->InEditMode()))
        return;
    g_compileStateShown = true;
    for (TZDElement *el : AllZDElements()) {
        el->ShowCompileState();
        el->ShowCompileMessages(true);
    }
    SetHiddenInstrumentsVisible(true);
}

// Restores the frames, drops the message tooltips, and hides the HideInRun instruments again.
void HideCompileStateAll()
{
    if (!g_compileStateShown)
        return;
    g_compileStateShown = false;
    for (TZDElement *el : AllZDElements()) {
        el->ShowNormalFrame();
        el->ShowCompileMessages(false);
    }
    SetHiddenInstrumentsVisible(false);
}

namespace {
// The refresh list and all instruments of all sheets, as the hub walks them.
class TZDHubInstruments final : public IHubInstruments, public IZDReceivers
{
public:
    // Channels list their instruments in this order, which is the order a frame
    // computes them in.
    std::vector<TZDReceiver *> AllReceivers() override
    {
        // Example: a chart with one before-host curve and one other curve yields curve, chart,
        // other curve.
        std::vector<TZDReceiver *> all;
        for (TZDElement *el : AllZDElements()) {
            for (TZDReceiver *f : el->SecondFormulas())
                if (el->ComputedBeforeHost(f))
                    all.push_back(f);
            all.push_back(el);
            for (TZDReceiver *f : el->SecondFormulas())
                if (!el->ComputedBeforeHost(f))
                    all.push_back(f);
        }
        return all;
    }
    // Rebuilt so that CyclicRefresh changes since the last compile are counted.
    void CompileDone() override { BuildRefreshList(); }
    const std::vector<IHubInstrument *> &RefreshList() override { return g_refreshList; }
    std::vector<IHubInstrument *> AllInstruments() override
    {
        std::vector<IHubInstrument *> all;
        for (TZDElement *el : AllZDElements())
            all.push_back(el);
        return all;
    }
    void HideCompileStateAll() override { ::HideCompileStateAll(); }
    void UpdateStale(const std::vector<TAwayPort> &away) override { UpdateStaleAll(away); }
};

TZDHubInstruments &hubInstruments()
{
    // A single object, made on first use, serves both interfaces.
    static TZDHubInstruments instruments;
    return instruments;
}
} // namespace

IHubInstruments &ZDHubInstruments()
{
    return hubInstruments();
}

// The same object as ZDHubInstruments, seen through the receivers interface.
IZDReceivers &ZDReceivers()
{
    return hubInstruments();
}
