// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

class QUndoStack;
class TSheet;
class TZDElement;

// The undo history of the project being edited: one step per change the user makes
// to instruments and sheets. Steps name the things they touch by place (sheet number,
// place in the sheet's order), never by pointer, because undoing a deletion brings
// back a new object in the old place.
class TEditHistory final : public QObject
{
    Q_OBJECT
public:
    // Bounds the memory the history holds; the oldest steps go first.
    static constexpr int StepLimit = 500;

    explicit TEditHistory(QObject *parent = nullptr);
    ~TEditHistory() override;

    QUndoStack &Stack() { return *m_stack; }
    void Undo();
    void Redo();
    // A new or opened project: nothing to undo, and what is shown is what is saved.
    void Clear();
    // The project was saved as it stands.
    void MarkClean();
    bool IsClean() const;
    // True while a step is being undone or redone: changes made then are the
    // history's own and are not recorded again.
    bool Replaying() const { return m_replaying; }

    // Used by the steps.
    void BeginReplay() { m_replaying = true; }
    void EndReplay();
    // A sheet about to be deleted: its place, its record and its instruments' records.
    struct TKeptSheet
    {
        int Index = -1;
        std::string Record;
        std::string Instruments;
    };
    TKeptSheet KeptSheet;

signals:
    // After every undo and redo, so panels showing a replaced object can follow.
    void Replayed();

private:
    QUndoStack *m_stack;
    bool m_replaying = false;
};

// The history of the run-sheet form; null where there is none (instruments built
// without a window).
TEditHistory *EditHistory();

// One step in the making for changes to instruments. Touch every instrument the
// change may alter or remove before changing anything, name the new ones with
// Added, then Commit: the step holds each touched instrument's record and place
// before and after, and is pushed only when something differs. Without Commit
// nothing is recorded.
class TInstrumentChange
{
public:
    explicit TInstrumentChange(QString name);

    void Touch(TZDElement *el);
    void Added(TZDElement *el);
    void SetName(QString name) { m_name = std::move(name); }
    // Steps with the same merge key that follow each other and touch the same
    // instruments become one (a run of arrow-key presses).
    void SetMergeKey(int key) { m_mergeKey = key; }
    void Commit();

    // The merge key of a run of arrow-key moves.
    static constexpr int KeyMoveKey = 1;

private:
    struct TTouched
    {
        QPointer<TZDElement> El;
        int Sheet = -1;
        int Index = -1;
        std::string Record;
    };
    QString m_name;
    int m_mergeKey = -1;
    std::vector<TTouched> m_touched;
    std::vector<QPointer<TZDElement>> m_added;
};

// One step in the making for changes to a sheet itself (name, background): Touch
// before, Commit after.
class TSheetChange
{
public:
    explicit TSheetChange(QString name);
    void Touch(TSheet *sheet);
    void SetName(QString name) { m_name = std::move(name); }
    void Commit();

private:
    QString m_name;
    QPointer<TSheet> m_sheet;
    int m_index = -1;
    std::string m_record;
};

// The sheet operations of the tab strip, each one step. A deleted sheet is kept with
// its instruments from just before it goes (SheetDeleting) until it is gone.
void RecordSheetAdded();
void RecordSheetDeleting(int index);
void RecordSheetDeleted(int index);
void RecordSheetMoved(int from, int to);
void RecordSheetRenamed(int index, const QString &before, const QString &after);

// The place of an instrument: its sheet's number and its place in that sheet's
// order of top-level instruments; -1, -1 when it is on none.
struct TInstrumentPlace
{
    int Sheet = -1;
    int Index = -1;
};
TInstrumentPlace PlaceOf(const TZDElement *el);
TZDElement *InstrumentAt(TInstrumentPlace place);
