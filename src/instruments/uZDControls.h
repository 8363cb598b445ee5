// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/uFileLoader.h"
#include "core/uHubInterfaces.h"
#include "core/uLists.h"
#include "core/uZDConvert.h"
#include "formula/UCalculate.h"
#include "formula/uZDReceiver.h"
#include "instruments/uListingDesc.h"
#include "instruments/uShape.h"
#include "instruments/uZDDrawing.h"

class TZDElement;

// How an instrument's formulas compiled, as its frame shows it before connecting.
enum class TCompileState { Empty, Valid, Invalid };
// One formula's part in that state: a required one must compile, an optional one
// may also be left empty.
struct TFormulaPart
{
    const TZDReceiver *Formula;
    bool Required;
};
// Empty when every part is empty; valid when every required part compiled and every
// optional one compiled or is empty; invalid otherwise. The one rule of all kinds.
TCompileState CompileStateOf(std::initializer_list<TFormulaPart> parts);
TCompileState CompileStateOf(const std::vector<TFormulaPart> &parts);
// Silver, green, red.
uint32_t CompileStateColor(TCompileState state);

// Kinds of the send animation: delivered, not connected/not delivered, invalid.
enum TAnimKind : int32_t { akDelivered = 1, akNotDelivered = 2, akInvalid = 3 };

// What the instruments need from the sheets above them. The sheets layer installs
// its implementation; without one, instruments live on their own (tests).
class IZDHost
{
public:
    virtual ~IZDHost() = default;
    // The widget new instruments are created on (the active sheet).
    virtual QWidget *ActiveSheetSurface() = 0;
    // Appends a new instrument to the active sheet's list / removes it from its sheet.
    virtual void InstrumentCreated(TZDElement *el) = 0;
    virtual void InstrumentDestroyed(TZDElement *el) = 0;
    // Every instrument of every sheet: sheets in tab order, instruments in z-order.
    virtual void ForAllInstruments(const std::function<void(TZDElement *)> &op) = 0;
    virtual bool IsOnActiveSheet(const TZDElement *el) = 0;
    virtual bool InEditMode() = 0;
    // Queued requests, handed over on the GUI thread (see PostDeferred, PostAnim).
    virtual void HandleAnimRequest(TZDElement *el, int kind) = 0;
    virtual void HandleDeferredRequest(TZDElement *el, int code) = 0;
    // One line for the user in the terminal view, on the GUI thread: why an
    // instrument does not do its job.
    virtual void ShowNotice(const std::string &text) { (void)text; }
};
void SetZDHost(IZDHost *host);
IZDHost *ZDHost();

// What the instruments need from edit mode: the snapshot that stands for an
// instrument on the edit overlay, and the selection marks.
class IZDEditHooks
{
public:
    virtual ~IZDEditHooks() = default;
    virtual QWidget *CreateEditComp(TZDElement *el) = 0;
    // Gives the snapshot the instrument's bounds again and renews its picture.
    virtual void RealignEditComp(TZDElement *el) = 0;
    virtual void UpdateMarks() = 0;
};
void SetZDEditHooks(IZDEditHooks *hooks);
IZDEditHooks *ZDEditHooks();

// The base of every instrument: a panel on a sheet with a frame, a name, and the
// receive side (input formula, compiled form, received value) that receive threads
// store into and the GUI thread draws from.
class TZDElement : public QWidget, public TZDReceiver
{
    Q_OBJECT
public:
    explicit TZDElement(QWidget *owner);

    // Virtual operations, in slot order.
    ~TZDElement() override;
    // SetValue, SetText, Refresh and BeforeCompile come from the receive side.
    void ResetValue() override;
    // "Werte löschen" for the instrument and its second formulas.
    void ResetValues();
    void ConnectNotify() override;
    void DisconnectNotify() override;
    virtual void NameChanged();
    virtual void SourceChanged();
    virtual void PanelResize();
    virtual TZDElement *Clone();
    virtual const TListingDesc *GetListing();
    virtual void LangUpdate();
    virtual void HandleDeferred(int code);
    // The state the frame shows: by default that of the instrument's own formula.
    virtual TCompileState CompileState() const;
    virtual void ShowCompileState();
    virtual void ShowNormalFrame();
    // The caption a formula of this instrument goes by in the messages of its red
    // frame: by default "Eingang" or "Ausgang", numbered when several share it.
    virtual std::string FormulaCaption(const TZDReceiver *f) const;
    virtual uint32_t GetBckGndColor() const;
    virtual void SetBckGndColor(uint32_t color);
    virtual uint32_t GetFrameColor() const;
    virtual void SetFrameColor(uint32_t color);
    virtual void SetInitValue(double number);

    bool WantsConnectNotify() const override { return m_wantsConnectNotify; }
    void SetWantsConnectNotify(bool on) { m_wantsConnectNotify = on; }

    // Get and set operations shared by all instrument classes.
    void SetDenom(const std::string &text);
    void SetSource(const std::string &text);
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    // True when the instrument's height follows its own settings, so that resizing
    // by hand changes only its width (the height field of its listing is disabled).
    virtual bool HeightFixed() const { return false; }
    void SetFrameWidth(int value);
    // Gives the edit-mode snapshot the instrument's bounds again.
    void Realign();

    // The common send sequence; `output` is the ikOutput instrument (this one or an
    // attached one). `valueStep` checks the value and yields its text; it is only
    // asked when connected and the output formula is valid. Returns the kind shown.
    int SendSequence(const TZDReceiver &output, const std::function<bool(std::string &)> &valueStep,
                     bool stringFrame);
    // Starts a send animation of this kind across the instrument's width.
    void StartAnim(int kind);

    // Shows the value as stale because `cause` was lost (dimmed face, a tooltip that
    // names the port and since when), or as fresh again for nullptr, which gives
    // back the tooltip it had before.
    void ShowStale(const TAwayPort *cause);
    bool Stale() const { return m_staleWash != nullptr; }

    // Why the red frame is red: each invalid formula's message, on a line of its own
    // with the formula's caption when the instrument has several formulas; empty
    // unless the compile state is invalid.
    std::string CompileMessages() const;
    // Shows those messages as the tooltip, or gives back the tooltip from before.
    void ShowCompileMessages(bool on);

    // Detaches the instrument from the hub lists, the refresh list, the request
    // queue and its sheet, then deletes it. Idempotent detaching; the destructor
    // detaches too, for instruments deleted by their Qt parent.
    static void DestroyInstrument(TZDElement *el);

    // Fields beside those of the receive side (type, name, formula, input kind,
    // compile results, value).
    TFLSet *RecordSet = nullptr;
    TShape *FrameShape = nullptr;
    int32_t FrameWidth = 6;
    uint32_t FrameColor = 0xC0C0C0;
    QPointer<QWidget> EditComp;
    bool HideInRun = false;
    double InitValue = 0;

    // The instrument's second formulas (an output, further inputs, curves, the
    // control channel): plain receivers owned by the instrument, compiled, linked and
    // fed like its own formula, in the order they were added.
    const std::vector<TZDReceiver *> &SecondFormulas() const { return m_secondFormulas; }
    // Whether `f` is computed from a frame before the instrument itself: the
    // instrument reads it when its own value arrives and sees this frame's value.
    bool ComputedBeforeHost(const TZDReceiver *f) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Creates the edit-mode snapshot (top-level instruments, at the end of construction).
    void CreateEditComp();
    // Makes a finished instrument visible on its sheet (children created after a
    // widget was shown stay hidden, so every instrument class calls it last).
    void ShowCreated();
    // Lays out the frame and the children for the current size.
    void LayoutNow();
    // The common clone: a new instance from `factory`, every record value copied,
    // placed at (0, 0).
    TZDElement *CloneWith(TZDElement *(*factory)());
    // Adopts a second formula; `beforeHost` as in ComputedBeforeHost.
    template <class R = TZDReceiver, class... A>
    R *AddFormula(bool beforeHost, A &&...args)
    {
        auto f = std::make_unique<R>(std::forward<A>(args)...);
        R *raw = f.get();
        adoptFormula(std::move(f), beforeHost);
        return raw;
    }
    // Takes the second formulas off every channel, so no receive thread reaches them
    // any more: for destructors whose formulas call back into the instrument.
    void UnlinkFormulas();

private:
    void detach();
    void adoptFormula(std::unique_ptr<TZDReceiver> f, bool beforeHost);

    std::vector<std::unique_ptr<TZDReceiver>> m_ownedFormulas;
    std::vector<TZDReceiver *> m_secondFormulas;
    std::vector<const TZDReceiver *> m_beforeHost;

    bool m_wantsConnectNotify = false;
    bool m_detached = false;
    QWidget *m_staleWash = nullptr;
    QString m_toolTipBeforeStale;
    bool m_compileTipShown = false;
    QString m_compileTip;
    QString m_toolTipBeforeCompile;
};

class TAttachedReceiver;

// What a host instrument hears from its attached formulas. Called under HubLock
// on whichever thread delivered the value: store only.
class IZDAttachedHost
{
public:
    virtual ~IZDAttachedHost() = default;
    virtual void AttachedValue(TAttachedReceiver *sender) = 0;
    virtual void AttachedText(TAttachedReceiver *sender) = 0;
};

// A second formula that tells its host about every value or text.
class TAttachedReceiver : public TZDReceiver
{
public:
    explicit TAttachedReceiver(IZDAttachedHost *listener);
    void SetValue(double number) override;
    void SetText(const std::string &text) override;

private:
    IZDAttachedHost *m_listener;
};

// Unit-level operations.

// The instruments the refresh tick redraws, rebuilt after every compile pass.
const std::vector<IHubInstrument *> &RefreshList();
void BuildRefreshList();
// Every instrument of every sheet (empty without a host).
std::vector<TZDElement *> AllZDElements();

// The tooltip of a stale value: which port was lost and since when (local time).
std::string StaleText(const TAwayPort &cause);
// Marks every top-level instrument whose channels, or those of its attached
// instruments, hold values from an away port as stale, and the others as fresh.
void UpdateStaleAll(const std::vector<TAwayPort> &away);

// The main window's check box "Kompilierstatus" (checked at start-up).
void SetCompileStateEnabled(bool on);
bool CompileStateEnabled();
bool CompileStateShown();
void ShowCompileStateAll();
void HideCompileStateAll();
// Shows or hides every instrument with HideInRun that is not attached.
void SetHiddenInstrumentsVisible(bool visible);

// Queues HandleDeferred(code) for the GUI thread; callable from any thread. Requests
// are handled in posting order; those for a destroyed instrument are dropped.
void PostDeferred(TZDElement *el, int code);
// Queues a send animation of this kind, shown only if the instrument is on the
// active sheet when the request is handled.
void PostAnim(TZDElement *el, int kind);
// Handles the requests waiting now (GUI thread); the queue does it by itself.
void ProcessZDRequests();
// Requests waiting for the GUI thread.
size_t PendingZDRequests();

// The instruments as the hub and the formula manager see them.
IHubInstruments &ZDHubInstruments();
IZDReceivers &ZDReceivers();

// A translatable text of an instrument's listing.
namespace zdlist {
TResText T(const char *key, const char *german);
} // namespace zdlist
