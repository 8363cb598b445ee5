// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uEditHistory.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <tuple>
#include <utility>

#include "core/uFileLoader.h"
#include "qtedge/uQtEdge.h"
#include "instruments/uZDControls.h"
#include "sheets/uEditMode.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace {

// Records instrument and sheet changes as undo steps on a QUndoStack and replays them, naming
// things by sheet number and list place and carrying them as text records. TInstrumentChange and
// TSheetChange take records before the editor acts and compare them on Commit, pushing a step only
// when something differs. The Record functions turn tab-strip operations into steps. Steps are
// pushed after the change, so their first redo does nothing. Later undos and redos run between
// BeginReplay and EndReplay; meanwhile nothing is recorded and Undo and Redo are ignored.
struct TRecordAt
{
    // -1 marks an unset place, as in a TInstrumentPlace on no sheet.
    int Sheet = -1;
    int Index = -1;
    std::string Record;
};

TSheet *sheetAt(int index)
{
    const std::vector<TSheet *> &list = Sheets().SheetList;
    // Any index outside the sheet list gives null, so a step replayed after its sheet vanished
    // falls through its null checks.
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(index)];
}

int indexOfSheet(const TSheet *sheet)
{
    const std::vector<TSheet *> &list = Sheets().SheetList;
    const auto it = std::find(list.begin(), list.end(), sheet);
    // -1 when the sheet is not in the list.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void activateSheet(int index)
{
    TSheet *sheet = sheetAt(index);
    // Nothing happens for a missing sheet or one that is already active.
    if (!sheet || Sheets().ActiveSheet == sheet)
        return;
    // With a tab strip the switch goes through its tab selection; ActiveSheet is set directly only
    // when there is no strip.
    if (TTabLeiste *strip = TabLeiste()) {
        strip->SelectTab(index);
    } else {
        Sheets().ActiveSheet = sheet;
    }
}

std::string recordOf(const TZDElement *el)
{
    // A null instrument, or one without a record set, gives an empty record.
    return el && el->RecordSet ? el->RecordSet->WriteRecord(el) : std::string();
}

// Puts an instrument at its place in its sheet's order and stacking: the
// instruments after it in the list lie above it, on the sheet and on the overlay.
void placeInOrder(TSheet *sheet, TZDElement *el, int index)
{
    std::vector<TZDElement *> &list = sheet->Instruments;
    std::erase(list, el);
    // The index is clamped after the instrument has left the list, so a place past the end
    // appends: place 9 in a list now holding 4 becomes 4.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, el);
    // The last instrument in the list has nothing above it, so its stacking is left as it is.
    if (static_cast<size_t>(index) + 1 >= list.size())
        return;
    TZDElement *above = list[static_cast<size_t>(index) + 1];
    // Stacking directly under its successor puts it above everything before it. Its snapshot on
    // the overlay is stacked the same way when both have one.
    el->stackUnder(above);
    if (el->EditComp && above->EditComp)
        el->EditComp->stackUnder(above->EditComp);
}

TZDElement *createFromRecord(const TRecordAt &r)
{
    TSheet *sheet = sheetAt(r.Sheet);
    if (!sheet)
        return nullptr;
    // The sheet is activated before loading, and the count is then checked on that same sheet.
    // Only when the load added exactly one instrument there is the last one taken as the new one
    // and moved from the end to its recorded place.
    activateSheet(r.Sheet);
    const size_t before = sheet->Instruments.size();
    LoadProjectText(r.Record);
    if (sheet->Instruments.size() != before + 1)
        return nullptr;
    TZDElement *el = sheet->Instruments.back();
    placeInOrder(sheet, el, r.Index);
    return el;
}

void hideListing()
{
    if (TRunSheet *form = RunSheet())
        emit form->ListingHideWanted();
}

// Takes the instruments of `remove` away and brings those of `insert` in, so a list
// holding the first set ends up holding the second: removals by their old places
// from the back, insertions by their new places from the front.
void exchange(std::vector<TRecordAt> remove, std::vector<TRecordAt> insert)
{
    const auto byPlace = [](const TRecordAt &a, const TRecordAt &b) {
        return std::tie(a.Sheet, a.Index) < std::tie(b.Sheet, b.Index);
    };
    // Example: removals at places 2 and 5 destroy 5 first, so 2 is still at 2. Insertions at 2 and
    // 5 load 2 first, so 5 lands after it.
    std::sort(remove.begin(), remove.end(), byPlace);
    std::sort(insert.begin(), insert.end(), byPlace);
    hideListing();
    // Marks are cleared before any instrument is destroyed.
    UnmarkAll();
    for (auto it = remove.rbegin(); it != remove.rend(); ++it)
        TZDElement::DestroyInstrument(InstrumentAt({it->Sheet, it->Index}));
    std::vector<TZDElement *> made;
    for (const TRecordAt &r : insert)
        if (TZDElement *el = createFromRecord(r))
            made.push_back(el);
    // A step that only removes shows the sheet of its first removal. Insertions have already
    // activated their own sheets while loading.
    if (!remove.empty() && insert.empty())
        activateSheet(remove.front().Sheet);
    // What the step brought back is marked, so the user sees what changed.
    for (TZDElement *el : made)
        MarkInstrument(el);
}

// A step pushed after the editor made its change, so the first redo has nothing to
// do. Undoing and redoing run as the history's own changes, which are not recorded.
class TMadeStep : public QUndoCommand
{
public:
    using QUndoCommand::QUndoCommand;
    void redo() final
    {
        // std::exchange returns the old flag and clears it. The redo that QUndoStack::push runs
        // finds it true and does nothing; every later redo replays.
        if (!std::exchange(m_fresh, false))
            replay(true);
    }
    void undo() final { replay(false); }

protected:
    // Makes the change again (forward) or takes it back.
    virtual void Apply(bool forward) = 0;

private:
    void replay(bool forward)
    {
        // Without a history the step still applies, only without the replay flag.
        TEditHistory *h = EditHistory();
        if (h)
            h->BeginReplay();
        Apply(forward);
        if (h)
            h->EndReplay();
    }
    bool m_fresh = true;
};

// A change of instruments: their records and places before and after.
class TInstrumentStep final : public TMadeStep
{
public:
    TInstrumentStep(const QString &name, int mergeKey, std::vector<TRecordAt> before,
                    std::vector<TRecordAt> after)
        : TMadeStep(name), m_mergeKey(mergeKey), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }

    // QUndoStack tries merging only steps with equal ids other than -1, so a change without a
    // merge key never merges.
    int id() const override { return m_mergeKey; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const TInstrumentStep *>(other);
        // The newer step must start at the places where this one ended. Example: three Right
        // presses on the same two instruments give one step, with the first state as before and
        // the last as after, so one undo takes back all three.
        if (!samePlaces(m_after, o->m_before))
            return false;
        m_after = o->m_after;
        return true;
    }
protected:
    void Apply(bool forward) override
    {
        // Undoing swaps the roles: the after records are removed by their places and the before
        // records are loaded back.
        if (forward)
            exchange(m_before, m_after);
        else
            exchange(m_after, m_before);
    }

private:
    static bool samePlaces(const std::vector<TRecordAt> &a, const std::vector<TRecordAt> &b)
    {
        // Only places are compared, in order and with equal counts; the records may differ.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const TRecordAt &x, const TRecordAt &y) {
                              return x.Sheet == y.Sheet && x.Index == y.Index;
                          });
    }
    int m_mergeKey;
    std::vector<TRecordAt> m_before;
    std::vector<TRecordAt> m_after;
};

} // namespace

// ---- history ---------------------------------------------------------------------

TEditHistory::TEditHistory(QObject *parent) : QObject(parent), m_stack(new QUndoStack(this))
{
    // QUndoStack drops the oldest command once more than StepLimit are held.
    m_stack->setUndoLimit(StepLimit);
}

TEditHistory::~TEditHistory()
{
    // The stack empties itself as it goes; whoever shows its state may be gone first.
    m_stack->blockSignals(true);
}

void TEditHistory::Undo()
{
    // A request made during a replay is ignored, so a step never starts another one while it
    // applies.
    if (!m_replaying)
        m_stack->undo();
}

void TEditHistory::Redo()
{
    if (!m_replaying)
        m_stack->redo();
}

void TEditHistory::Clear()
{
    // setClean after clearing makes the empty history the saved state, so IsClean stays true until
    // the next push.
    m_stack->clear();
    m_stack->setClean();
}

void TEditHistory::MarkClean()
{
    m_stack->setClean();
}

bool TEditHistory::IsClean() const
{
    return m_stack->isClean();
}

void TEditHistory::EndReplay()
{
    m_replaying = false;
    // Emitted after the flag is cleared, so a slot may record or undo again.
    emit Replayed();
}

TEditHistory *EditHistory()
{
    TRunSheet *form = RunSheet();
    return form ? form->History() : nullptr;
}

// ---- places ----------------------------------------------------------------------

TInstrumentPlace PlaceOf(const TZDElement *el)
{
    const std::vector<TSheet *> &sheets = Sheets().SheetList;
    // The sheets are searched in order; the first sheet holding the pointer gives the place.
    for (size_t s = 0; s < sheets.size(); ++s) {
        const std::vector<TZDElement *> &list = sheets[s]->Instruments;
        const auto it = std::find(list.begin(), list.end(), el);
        if (it != list.end())
            return {static_cast<int>(s), static_cast<int>(it - list.begin())};
    }
    // The default -1, -1 is returned for any instrument on no sheet, null included.
    return {};
}

TZDElement *InstrumentAt(TInstrumentPlace place)
{
    TSheet *sheet = sheetAt(place.Sheet);
    // A place off the sheet list, or outside that sheet's instrument list, gives null.
    if (!sheet || place.Index < 0 || place.Index >= static_cast<int>(sheet->Instruments.size()))
        return nullptr;
    return sheet->Instruments[static_cast<size_t>(place.Index)];
}

// ---- instrument changes ----------------------------------------------------------

TInstrumentChange::TInstrumentChange(QString name) : m_name(std::move(name)) {}

void TInstrumentChange::Touch(TZDElement *el)
{
    if (!el)
        return;
    // A second Touch of the same instrument keeps the first record, the state before the whole
    // change.
    for (const TTouched &t : m_touched)
        if (t.El == el)
            return;
    const TInstrumentPlace at = PlaceOf(el);
    // An instrument on no sheet is not tracked here; it can take part only through Added.
    if (at.Sheet < 0)
        return;
    m_touched.push_back({el, at.Sheet, at.Index, recordOf(el)});
}

void TInstrumentChange::Added(TZDElement *el)
{
    // Null is ignored.
    if (el)
        m_added.emplace_back(el);
}

void TInstrumentChange::Commit()
{
    TEditHistory *h = EditHistory();
    // Nothing is recorded without a history or during a replay, and the lists are then left as
    // they are.
    if (!h || h->Replaying())
        return;
    std::vector<TRecordAt> before;
    std::vector<TRecordAt> after;
    bool changed = false;
    for (const TTouched &t : m_touched) {
        before.push_back({t.Sheet, t.Index, t.Record});
        // A touched instrument that is gone, because its pointer was cleared or it is on no sheet,
        // appears only in before. Undo then loads it back and redo removes it again.
        if (!t.El) {
            changed = true;
            continue;
        }
        const TInstrumentPlace at = PlaceOf(t.El);
        if (at.Sheet < 0) {
            changed = true;
            continue;
        }
        after.push_back({at.Sheet, at.Index, recordOf(t.El)});
        // If every touched instrument keeps its place and record, and nothing was removed or
        // added, changed stays false and nothing is pushed.
        changed = changed || at.Sheet != t.Sheet || at.Index != t.Index ||
                  after.back().Record != t.Record;
    }
    for (const QPointer<TZDElement> &el : m_added) {
        // An added instrument that is already gone, or on no sheet, is skipped as if it had never
        // been added.
        const TInstrumentPlace at = el ? PlaceOf(el) : TInstrumentPlace{};
        if (at.Sheet < 0)
            continue;
        after.push_back({at.Sheet, at.Index, recordOf(el)});
        changed = true;
    }
    // Both lists are emptied, so a later Commit without new Touch calls has nothing to push.
    m_touched.clear();
    m_added.clear();
    if (changed)
        h->Stack().push(new TInstrumentStep(m_name, m_mergeKey, std::move(before), std::move(after)));
}

// ---- sheet changes ---------------------------------------------------------------

namespace {

std::string sheetRecordOf(const TSheet *sheet)
{
    // Empty when there is no sheet record set.
    const TFLSet *set = TSheet::RecordSet();
    return set ? set->WriteRecord(sheet) : std::string();
}

// A change of a sheet's own record (name, background).
class TSheetRecordStep final : public TMadeStep
{
public:
    TSheetRecordStep(const QString &name, int index, std::string before, std::string after)
        : TMadeStep(name), m_index(index), m_before(std::move(before)), m_after(std::move(after))
    {
    }
protected:
    void Apply(bool forward) override
    {
        TSheet *sheet = sheetAt(m_index);
        const TFLSet *set = TSheet::RecordSet();
        if (!sheet || !set)
            return;
        hideListing();
        // The stored record replaces the sheet's current state in place. The sheet is then shown
        // and repainted, and the strip is laid out again, since the record holds the sheet's name.
        LoadRecordInto(*set, sheet, forward ? m_after : m_before);
        activateSheet(m_index);
        sheet->Repaint();
        if (TTabLeiste *strip = TabLeiste())
            strip->Arrange();
    }

private:
    int m_index;
    std::string m_before;
    std::string m_after;
};

} // namespace

TSheetChange::TSheetChange(QString name) : m_name(std::move(name)) {}

void TSheetChange::Touch(TSheet *sheet)
{
    // Touch overwrites any earlier one, so only the last sheet touched is committed.
    m_sheet = sheet;
    m_index = indexOfSheet(sheet);
    m_record = sheetRecordOf(sheet);
}

void TSheetChange::Commit()
{
    TEditHistory *h = EditHistory();
    // The sheet must still exist and still sit at the index it had on Touch; a sheet moved or
    // deleted meanwhile records nothing.
    if (!h || h->Replaying() || !m_sheet || m_index < 0 || indexOfSheet(m_sheet) != m_index)
        return;
    std::string after = sheetRecordOf(m_sheet);
    if (after != m_record)
        h->Stack().push(new TSheetRecordStep(m_name, m_index, m_record, std::move(after)));
    // Cleared, so a second Commit without a Touch pushes nothing.
    m_sheet = nullptr;
}

// ---- sheet operations ------------------------------------------------------------

namespace {

// True only with a history that is not replaying; otherwise the Record functions below record
// nothing.
bool recording()
{
    TEditHistory *h = EditHistory();
    return h && !h->Replaying();
}

void deleteSheetAt(TTabLeiste &strip, int index)
{
    if (index < 0 || index >= strip.TabCount())
        return;
    // Sets the strip's context tab and runs its delete handler, as the tab's own menu would.
    strip.ContextTab = strip.Tabs[static_cast<size_t>(index)];
    strip.DeleteSheetClick();
}

// Swaps the sheets at `from` and `from + 1`, tabs included.
void swapSheets(TTabLeiste &strip, int from)
{
    if (from < 0 || from + 1 >= strip.TabCount())
        return;
    // Moving the tab at from + 1 one place left swaps it with the tab at from: from 2 swaps sheets
    // 2 and 3.
    strip.ContextTab = strip.Tabs[static_cast<size_t>(from) + 1];
    strip.ToLeftClick();
}

using TSheetText = TEditHistory::TKeptSheet;

TSheetText sheetTextOf(int index, const TSheet *sheet)
{
    TSheetText t;
    t.Index = index;
    t.Record = sheetRecordOf(sheet);
    for (const TZDElement *el : sheet->Instruments)
        t.Instruments += recordOf(el);
    return t;
}

// A sheet operation of the tab strip, replayed through the strip: its signals change
// the sheets as the user's click did.
class TSheetStep : public TMadeStep
{
public:
    using TMadeStep::TMadeStep;

protected:
    void Apply(bool forward) final
    {
        TTabLeiste *strip = TabLeiste();
        if (!strip)
            return;
        hideListing();
        // The listing and the marks are cleared before the strip changes any sheet.
        UnmarkAll();
        ApplyOn(*strip, forward);
    }
    virtual void ApplyOn(TTabLeiste &strip, bool forward) = 0;
};

class TSheetAddStep final : public TSheetStep
{
public:
    TSheetAddStep() : TSheetStep(QResStr("ueditmode.sundonewsheet", "Neues Blatt")) {}

protected:
    void ApplyOn(TTabLeiste &strip, bool forward) override
    {
        // Undo deletes the last tab, as the delete step below also takes NewSheetClick to add its
        // sheet at the end.
        if (forward)
            strip.NewSheetClick();
        else
            deleteSheetAt(strip, strip.TabCount() - 1);
    }
};

class TSheetDeleteStep final : public TSheetStep
{
public:
    TSheetDeleteStep(int index, TSheetText text)
        : TSheetStep(QResStr("ueditmode.sundodeletesheet", "Blatt löschen")), m_index(index),
          m_text(std::move(text))
    {
    }

protected:
    void ApplyOn(TTabLeiste &strip, bool forward) override
    {
        if (forward) {
            deleteSheetAt(strip, m_index);
            return;
        }
        // Back as a new last sheet with its record and instruments, then moved home.
        const TFLSet *set = TSheet::RecordSet();
        if (!set)
            return;
        strip.NewSheetClick();
        const int last = strip.TabCount() - 1;
        TSheet *sheet = sheetAt(last);
        if (!sheet)
            return;
        // The new sheet takes the kept record and is selected, so the instrument records load onto
        // it.
        LoadRecordInto(*set, sheet, m_text.Record);
        strip.SelectTab(last);
        LoadProjectText(m_text.Instruments);
        // Each swap moves the sheet one place left. Example: m_index 1, with the new sheet last at
        // 4, swaps at 3, 2 and 1 and ends at 1.
        for (int i = last - 1; i >= m_index; --i)
            swapSheets(strip, i);
        strip.SelectTab(m_index);
        sheet->Repaint();
    }

private:
    int m_index;
    TSheetText m_text;
};

// Two neighbouring sheets change places; the same swap takes it back.
class TSheetMoveStep final : public TSheetStep
{
public:
    explicit TSheetMoveStep(int from)
        : TSheetStep(QResStr("ueditmode.sundomovesheet", "Blatt verschieben")), m_from(from)
    {
    }

protected:
    // A swap takes itself back, so the direction is ignored.
    void ApplyOn(TTabLeiste &strip, bool) override { swapSheets(strip, m_from); }

private:
    int m_from;
};

class TSheetRenameStep final : public TSheetStep
{
public:
    TSheetRenameStep(int index, QString before, QString after)
        : TSheetStep(QResStr("ueditmode.sundorenamesheet", "Blatt umbenennen")),
          m_index(index), m_before(std::move(before)), m_after(std::move(after))
    {
    }

protected:
    void ApplyOn(TTabLeiste &strip, bool forward) override
    {
        // The caption for the direction is set and the strip is laid out again.
        strip.SetCaption(m_index, forward ? m_after : m_before);
        strip.Arrange();
    }

private:
    int m_index;
    QString m_before;
    QString m_after;
};

} // namespace

void RecordSheetAdded()
{
    // A Record function reached during a replay records nothing, through recording().
    if (recording())
        EditHistory()->Stack().push(new TSheetAddStep);
}

void RecordSheetDeleting(int index)
{
    TSheet *sheet = sheetAt(index);
    if (recording() && sheet)
        EditHistory()->KeptSheet = sheetTextOf(index, sheet);
}

void RecordSheetDeleted(int index)
{
    if (!recording())
        return;
    // The kept sheet is taken out and reset either way. A step is pushed only when it was kept for
    // this same index.
    TSheetText kept = std::exchange(EditHistory()->KeptSheet, {});
    if (kept.Index == index)
        EditHistory()->Stack().push(new TSheetDeleteStep(index, std::move(kept)));
}

void RecordSheetMoved(int from, int to)
{
    // Only a move of one place to the right becomes a step; any other pair of indexes records
    // nothing.
    if (recording() && to == from + 1)
        EditHistory()->Stack().push(new TSheetMoveStep(from));
}

void RecordSheetRenamed(int index, const QString &before, const QString &after)
{
    if (recording())
        EditHistory()->Stack().push(new TSheetRenameStep(index, before, after));
}
