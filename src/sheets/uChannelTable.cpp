// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uChannelTable.h"

#include <QFont>
#include <QMouseEvent>
#include <algorithm>
#include <mutex>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uZDControls.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uEditMode.h"
#include "sheets/uSheet.h"

namespace {

// Builds edit mode's channel overview: one column of rows for each distinct channel that a valid
// formula reads, and one for each channel a formula sends to, stacked under two headings.
// ShowTable recompiles every formula, walks all sheets' instruments with forEachFormula to collect
// channels, then sorts and stacks the rows and asks for its side panel through AreaWanted. Each
// row forwards clicks and hovering to the table. The table keeps one SelectedSet coloured and
// marks the instruments tied to that channel on the sheets. Rows are the table's Qt children, so
// clear deletes them and then forgets them.
constexpr int RowWidth = 400;
constexpr int RowHeight = 25;
constexpr uint32_t BoxColor = 0xF0F0F0;

// Colours the widget through its palette. setAutoFillBackground is needed because a plain child
// QWidget does not paint its Window role otherwise.
void fill(QWidget *w, uint32_t bgr)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ZDColor(bgr));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QString inHeading()
{
    return QResStr("uchanneltable.schtverwein", "Verwendete Eingangskanäle");
}

QString outHeading()
{
    return QResStr("uchanneltable.schtverwaus", "Verwendete Ausgangskanäle");
}

// Calls `op` with an instrument's own formula and each of its second formulas
// (outputs, curves, inputs).
template <class Op>
void forEachFormula(const TZDElement *el, Op op)
{
    // The instrument itself is passed first as a TZDReceiver, so callers test its main formula
    // with the same code as its second ones.
    op(static_cast<const TZDReceiver *>(el));
    for (const TZDReceiver *f : el->SecondFormulas())
        op(f);
}

// The instrument that is marked for a channel: a second formula marks its instrument.
TZDElement *markable(const IHubInstrument *inst)
{
    // Searches every instrument on every sheet and returns the first whose own or second formula
    // is inst, or null if there is none.
    for (TSheet *sheet : Sheets().SheetList)
        for (TZDElement *el : sheet->Instruments) {
            bool own = false;
            forEachFormula(el, [&](const TZDReceiver *f) {
                // Comparing as IHubInstrument pointers adjusts f to that base, so it can equal
                // inst.
                own = own || static_cast<const IHubInstrument *>(f) == inst;
            });
            if (own)
                return el;
        }
    return nullptr;
}

bool readsChannel(const TZDElement *el, int channel)
{
    bool reads = false;
    forEachFormula(el, [&](const TZDReceiver *f) {
        // A formula with SourceOk false reads nothing here, matching how ShowTable builds the
        // rows.
        reads = reads || (f->SourceOk && std::ranges::find(f->ChannelDeps.Items, channel) !=
                                             f->ChannelDeps.Items.end());
    });
    return reads;
}

} // namespace

// ---- rows ----------------------------------------------------------------------

TChannelSet::TChannelSet(int channel, int kind, TChannelTable *table)
    : QWidget(table), Channel(channel), Kind(kind),
      ChannelLabel(new QLabel(QStringLiteral("#%1").arg(channel), this)), m_table(table)
{
    resize(RowWidth, RowHeight);
    ChannelLabel->setGeometry(10, 2, 150, 20);
    // The label passes the pointer on, so the row sees clicks and hovering on it too.
    ChannelLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    fill(this, NormalColor);
}

void TChannelSet::SetColor(uint32_t bgr)
{
    m_color = bgr;
    fill(this, bgr);
}

void TChannelSet::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_table->MouseClick(this);
}

void TChannelSet::enterEvent(QEnterEvent *)
{
    m_table->MouseEnter(this);
}

void TChannelSet::leaveEvent(QEvent *)
{
    m_table->MouseLeave(this);
}

TChTitel::TChTitel(const QString &text, QWidget *parent)
    : QWidget(parent), Label(new QLabel(text, this))
{
    resize(RowWidth, RowHeight);
    Label->setGeometry(10, 2, 350, 20);
    QFont bold = Label->font();
    bold.setBold(true);
    Label->setFont(bold);
    fill(this, TChannelSet::NormalColor);
}

// ---- the table -----------------------------------------------------------------

TChannelTable::TChannelTable(QWidget *parent)
    : QWidget(parent), InTitle(new TChTitel(inHeading(), this)),
      OutTitle(new TChTitel(outHeading(), this))
{
    // Kind is copied into each row made for the list: 1 makes a click mark readers, 2 marks
    // senders.
    InList.Kind = 1;
    OutList.Kind = 2;
    fill(this, BoxColor);
    InTitle->move(0, 0);
    // With both lists empty, the out heading sits one row height plus 2 pixels below the in
    // heading, and the minimum height fits just the two headings: 2*25+2 = 52.
    OutTitle->move(0, RowHeight + 2);
    setMinimumSize(RowWidth, 2 * RowHeight + 2);
}

void TChannelTable::clear(TChSetList &list)
{
    // The rows are deleted here, and ShowTable clears SelectedSet before calling this, so the
    // selection never points at a deleted row.
    for (TChannelSet *row : list.Sets)
        delete row;
    list.Sets.clear();
}

void TChannelTable::add(TChSetList &list, int channel)
{
    // The linear search keeps each channel once per list, however many formulas use it.
    for (const TChannelSet *row : list.Sets)
        if (row->Channel == channel)
            return;
    auto *row = new TChannelSet(channel, list.Kind, this);
    list.Sets.push_back(row);
}

int TChannelTable::place(TChSetList &list, int top)
{
    // Sorting happens on each placement because add appends channels in the order the formulas are
    // met.
    std::sort(list.Sets.begin(), list.Sets.end(),
              [](const TChannelSet *a, const TChannelSet *b) { return a->Channel < b->Channel; });
    // Example: with two rows and top 26, the rows go to y 26 and 52 (25 high plus a 1-pixel gap),
    // and 77 is returned.
    int bottom = top - 1;
    for (TChannelSet *row : list.Sets) {
        row->move(0, top);
        // Rows created after the table is already visible start hidden, so each one is shown here.
        row->show();
        bottom = top + row->height();
        top = bottom + 1;
    }
    return bottom;
}

void TChannelTable::ShowTable()
{
    SelectedSet = nullptr;
    clear(InList);
    clear(OutList);
    // Compiling comes first so that the SourceOk flags and channel lists read below belong to the
    // current formulas.
    DynaFunctionManager().CompileAll();
    for (TSheet *sheet : Sheets().SheetList)
        for (TZDElement *el : sheet->Instruments)
            forEachFormula(el, [this](const TZDReceiver *f) {
                if (f->SourceOk)
                    for (int ch : f->ChannelDeps.Items)
                        add(InList, ch);
            });
    for (TSheet *sheet : Sheets().SheetList)
        for (TZDElement *el : sheet->Instruments)
            forEachFormula(el, [this](const TZDReceiver *f) {
                // Formulas whose OutChannel is 0 add no row.
                if (f->SourceOk && f->OutChannel != 0)
                    add(OutList, f->OutChannel);
            });
    InTitle->move(0, 0);
    const int lastIn = place(InList, 26);
    // With no in rows the out heading goes at 25 + 2 = 27; otherwise it goes 2 pixels below the
    // last in row. Its rows start 26 pixels below the heading, which is one row height plus the
    // 1-pixel gap.
    const int y = InList.Sets.empty() ? RowHeight : lastIn;
    OutTitle->move(0, y + 2);
    const int lastOut = place(OutList, y + 28);
    // The height covers the last out row, or the out heading when there are none; the +1 turns a
    // bottom coordinate into a size. Example: with no rows at all, max(52, 52) + 1 = 53.
    setMinimumSize(RowWidth, std::max(lastOut, y + 2 + RowHeight) + 1);
    emit AreaWanted(true);
}

void TChannelTable::HideTable()
{
    emit AreaWanted(false);
    // The selection is forgotten but its colour stays; the next ShowTable rebuilds the rows
    // anyway.
    SelectedSet = nullptr;
}

void TChannelTable::UpdateLanguage()
{
    InTitle->Label->setText(inHeading());
    OutTitle->Label->setText(outHeading());
}

void TChannelTable::MouseClick(TChannelSet *row)
{
    // The previous selection loses its colour first, so at most one row shows SelectColor.
    if (SelectedSet)
        SelectedSet->SetColor(TChannelSet::NormalColor);
    SelectedSet = row;
    row->SetColor(TChannelSet::SelectColor);
    std::vector<TZDElement *> toMark;
    // Collecting into a list without duplicates first means an instrument tied to the channel
    // through several formulas is marked only once.
    auto addMark = [&toMark](TZDElement *el) {
        if (el && std::find(toMark.begin(), toMark.end(), el) == toMark.end())
            toMark.push_back(el);
    };
    if (row->Kind == 1) {
        // A channel's dependants are only the instruments that listen to it; a time
        // chart and the clock sample their formulas instead. The rows come from every
        // valid formula, so the marks do too.
        for (TSheet *sheet : Sheets().SheetList)
            for (TZDElement *el : sheet->Instruments)
                if (readsChannel(el, row->Channel))
                    addMark(el);
    } else {
        TTerminal &hub = Terminal();
        // HubLock is held while the hub's channel and its output list are read.
        std::lock_guard lock(hub.HubLock);
        const TKanal &channel = hub.Channels[static_cast<size_t>(row->Channel)];
        // Outputs hold hub instruments, which may be second formulas. markable maps each one back
        // to the instrument on a sheet that owns it, and addMark skips a null result.
        for (IHubInstrument *inst : channel.Outputs.Items)
            addMark(markable(inst));
    }
    // All earlier marks are removed before the new ones are set, so only this channel's
    // instruments stay marked.
    UnmarkAll();
    for (TZDElement *el : toMark)
        MarkInstrument(el);
}

void TChannelTable::MouseEnter(TChannelSet *row)
{
    // The selected row keeps SelectColor while the pointer enters and leaves it.
    if (row != SelectedSet)
        row->SetColor(TChannelSet::HoverColor);
}

void TChannelTable::MouseLeave(TChannelSet *row)
{
    if (row != SelectedSet)
        row->SetColor(TChannelSet::NormalColor);
}
