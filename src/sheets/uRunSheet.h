// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "instruments/uZDControls.h"
#include "sheets/uTabLeiste.h"

class QAction;
class QMenu;
class QKeyEvent;
class IInstrumentClipboard;
class ISheetEditing;
class TEditHistory;

// The borderless form that hosts all sheets and the tab strip below them. It is
// the instruments' host: it knows the active sheet, keeps the sheets' instrument
// lists and runs the animation and deferred requests queued from any thread.
class TRunSheet final : public QWidget, public IZDHost, public ISheetCount
{
    Q_OBJECT
public:
    explicit TRunSheet(QWidget *parent);
    ~TRunSheet() override;

    // The texts of both popup menus in the current language.
    void UpdateLanguage();

    void SetColor(uint32_t color);
    uint32_t Color() const { return m_color; }

    // Places the sheets above the tab strip, which runs along the bottom.
    void ArrangeChildren();
    // Sees every key of the sheet area before the focused control.
    bool FormKeyDown(QKeyEvent *event);

    // Edit mode and the instrument clipboard, given by whoever builds them. Either may
    // be missing: what needs it then does nothing.
    void SetEditing(ISheetEditing *editing) { m_editing = editing; }
    ISheetEditing *Editing() const { return m_editing; }
    void SetClipboard(IInstrumentClipboard *clipboard) { m_clipboard = clipboard; }
    IInstrumentClipboard *Clipboard() const { return m_clipboard; }

    // The undo history of the project shown on the sheets.
    TEditHistory *History() const { return m_history; }

    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    TTabLeiste *Tabs = nullptr;

    // IZDHost
    QWidget *ActiveSheetSurface() override;
    void InstrumentCreated(TZDElement *el) override;
    void InstrumentDestroyed(TZDElement *el) override;
    void ForAllInstruments(const std::function<void(TZDElement *)> &op) override;
    bool IsOnActiveSheet(const TZDElement *el) override;
    bool InEditMode() override;
    void HandleAnimRequest(TZDElement *el, int kind) override;
    void HandleDeferredRequest(TZDElement *el, int code) override;
    void ShowNotice(const std::string &text) override;

    // ISheetCount: the sheet list bounds the strip's tabs.
    int SheetCount() const override;

signals:
    // An instrument's line for the terminal view.
    void Notice(const QString &text);
    // What the sheets and edit mode ask of the side panels and the file handling
    // beside and above them: one instrument's listing, closing the listing, closing
    // the channel table.
    void ListingWanted(TZDElement *el);
    void ListingHideWanted();
    void ChannelTableHideWanted();
    // The marked instruments changed (more, fewer, none).
    void MarksChanged();

public slots:
    void MenuItem_ToFrontClick();
    void MenuItem_ToBackClick();
    void MenuItem_CopyClick();
    void MenuItem_PasteClick();
    // "Einfügen" of the empty-sheet menu: the duplicate lands where the menu opened.
    void MenuItem_SheetPasteClick();
    void MenuItem_DelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ISheetEditing *m_editing = nullptr;
    TEditHistory *m_history = nullptr;
    IInstrumentClipboard *m_clipboard = nullptr;
    uint32_t m_color = 0xD2EAEC;
    QAction *m_toFront = nullptr;
    QAction *m_toBack = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_sheetPaste = nullptr;
};

// Creates the sheet area inside `parent` in start-up order: the run-sheet form,
// the first sheet, the tab strip with one tab wired to the sheet operations, the
// background listing and the ZDSHEET record. Installs the form as the
// instruments' host.
TRunSheet *InitSheets(QWidget *parent);

// The run-sheet form of this program run (null before InitSheets).
TRunSheet *RunSheet();
