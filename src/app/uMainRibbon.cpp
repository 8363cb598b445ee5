// SPDX-License-Identifier: GPL-3.0-or-later
// The ribbon pages, the instrument menus and the Extras menu of the main window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

#include "app/uAbout.h"
#include "app/uGlyphs.h"
#include "app/uMain.h"
#include "app/uRibbonButton.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "instruments/uZDClasses.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uEditGeometry.h"
#include "sheets/uEditMode.h"

namespace {
// Fill colour shared by every ribbon picture: SetAlpha, DrawGlyph and the arrange images all get
// it, so a glyph's background and the button's transparent colour agree.
constexpr uint32_t GlyphAlpha = 0xEFEFEF;
// Height of small buttons, check boxes and status frames, and the side length of the square
// picture and arrange buttons.
constexpr int SmallHeight = 31;
// Height of the large buttons, whose caption sits below the picture, and of the console options
// panel that stacks two rows.
constexpr int LargeHeight = 64;
// Outline colours of the console colour fields: the first is drawn normally, the second while the
// mouse is over the field.
constexpr uint32_t FieldOutline = 0xB4B4B4;
constexpr uint32_t FieldOutlineHover = 0xD0A886;

// German fallback text of the console help memo, registered under the key ulangstrings.shelpcons.
const char *const HelpCons =
    "Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die über Kanal 0 "
    "eingehen. Kanal 0 ist für die Konsole reserviert. Ein Zeilenumbruch wird als die zwei "
    "Zeichen \\n geschrieben. Beispiele: #0F12,3; und #0SEins\\n;";
// German fallback text of the terminal help memo, registered under ulangstrings.shelpterm.
const char *const HelpTerm =
    "Wenn aktiviert, zeigt das Terminal alle Zeichen an, die an der unter "
    "\"Terminalschnittstelle\" gewählten Schnittstelle eingehen. Das rechte Fenster listet "
    "die gültigen Befehle dieser Schnittstelle; ein 'x' markiert einen Befehl, der an ein "
    "Instrument weitergegeben wurde.";
// German fallback text of the interface help memo; its column is only 140 wide, so the memo wraps
// it into narrow lines.
const char *const HelpInterf =
    "Es können mehrere Schnittstellen eingerichtet werden. Ein aktiver Kanalfilter nimmt nur "
    "Befehle an und sendet nur Befehle, deren Kanal in den angegebenen Bereichen liegt. Die "
    "Kanäle 0 bis 49 sind Rundsendekanäle und können nicht gefiltert werden.";
// A menu button shows the picture of the classes it offers.
TGlyph glyphOf(TZDClassIcon icon)
{
    // Extended and None both fall out of the switch, so they end at the InstExt glyph, as would
    // any value not handled here.
    switch (icon) {
    case TZDClassIcon::AnalogDigital: return TGlyph::InstAD;
    case TZDClassIcon::Charts: return TGlyph::InstChart;
    case TZDClassIcon::Text: return TGlyph::InstText;
    case TZDClassIcon::Switches: return TGlyph::InstSwitches;
    case TZDClassIcon::Optical: return TGlyph::InstOpt;
    case TZDClassIcon::Extended:
    case TZDClassIcon::None: break;
    }
    return TGlyph::InstExt;
}

// The picture of an arrange button: two or three boxes and the line they meet on.
QImage arrangeGlyph(TArrange kind)
{
    // Draws a 24x24 image filled with GlyphAlpha, so the button treats everything except the boxes
    // and the guide line as transparent.
    QImage img(24, 24, QImage::Format_RGB32);
    img.fill(ZDColor(GlyphAlpha));
    QPainter p(&img);
    const QColor box(0x5A, 0x6E, 0x8C);
    const QColor line(0xE6, 0x00, 0xC8);
    // Paints each given rectangle in the box colour; the case decides how many boxes there are,
    // two or three.
    auto boxes = [&](std::initializer_list<QRect> rs) {
        for (const QRect &r : rs)
            p.fillRect(r, box);
    };
    switch (kind) {
    // Left: both boxes start at x=4, just right of the line at x=2..3, so their shared left edge
    // sits on the line while their widths (14 and 9) differ.
    case TArrange::Left: boxes({{4, 4, 14, 6}, {4, 14, 9, 6}}); p.fillRect(2, 2, 2, 20, line); break;
    case TArrange::Right: boxes({{6, 4, 14, 6}, {11, 14, 9, 6}}); p.fillRect(20, 2, 2, 20, line); break;
    case TArrange::Top: boxes({{4, 4, 6, 14}, {14, 4, 6, 9}}); p.fillRect(2, 2, 20, 2, line); break;
    case TArrange::Bottom: boxes({{4, 6, 6, 14}, {14, 11, 6, 9}}); p.fillRect(2, 20, 20, 2, line); break;
    // CentreHorz: boxes 16 and 10 wide, centred on x=12 (4+8 and 7+5), which is the middle of the
    // 2 px line at x=11..12.
    case TArrange::CentreHorz: boxes({{4, 4, 16, 6}, {7, 14, 10, 6}}); p.fillRect(11, 2, 2, 20, line); break;
    case TArrange::CentreVert: boxes({{4, 4, 6, 16}, {14, 7, 6, 10}}); p.fillRect(2, 11, 20, 2, line); break;
    // The same-size kinds draw no line; two boxes of equal width or height say it all.
    case TArrange::SameWidth: boxes({{4, 4, 16, 6}, {4, 14, 16, 6}}); break;
    case TArrange::SameHeight: boxes({{4, 4, 6, 16}, {14, 4, 6, 16}}); break;
    // Distribute: three equal boxes at x=2, 10 and 18 are 8 px apart, showing even spacing.
    case TArrange::DistributeHorz: boxes({{2, 7, 5, 10}, {10, 7, 5, 10}, {18, 7, 5, 10}}); break;
    case TArrange::DistributeVert: boxes({{7, 2, 10, 5}, {7, 10, 10, 5}, {7, 18, 10, 5}}); break;
    }
    return img;
}

// Takes the icon of the first class in ZDClasses() whose menu group is this index. A group with no
// class falls back to InstExt.
TGlyph menuGlyph(int group)
{
    for (const TZDClassInfo &c : ZDClasses())
        if (c.Menu.Group == group)
            return glyphOf(c.Menu.Icon);
    return TGlyph::InstExt;
}
} // namespace

// The page is a child of m_menueBar and is added to it. m_pages keeps the pages in creation order,
// which is the order of the build calls.
TRibbonPage *TMainForm::addPage(const char *name)
{
    // The caller fills the page with groups and columns and then calls Relayout.
    auto *page = new TRibbonPage(m_menueBar);
    page->setObjectName(QLatin1String(name));
    m_menueBar->addWidget(page);
    m_pages.push_back(page);
    return page;
}

// Builds a 100x31 button with a 24 px picture at (3,3) and the caption starting at x=30, just
// right of the picture. The caption is not set here; it comes through the addText callback under
// the given key, with the German text as fallback.
TRibbonButton *TMainForm::smallButton(QWidget *parent, const char *name, const char *key,
                                      const char *german, TGlyph glyph)
{
    auto *b = new TRibbonButton(parent);
    b->setObjectName(QLatin1String(name));
    b->resize(100, SmallHeight);
    b->SetPicLeft(3);
    b->SetPicTop(3);
    b->SetTextLeft(30);
    b->SetAlpha(GlyphAlpha);
    b->SetPicture(DrawGlyph(glyph, 24, GlyphAlpha));
    // The lambda captures the button pointer, so each later language change rewrites this button's
    // caption.
    addText(key, german, [b](const QString &t) { b->SetCaption(t); });
    return b;
}

// Builds a 100x64 button with the caption under the picture: SetAlignHorz(false), a 26 px glyph at
// top 7 and the text at top 35.
TRibbonButton *TMainForm::largeButton(QWidget *parent, const char *name, const char *key,
                                      const char *german, TGlyph glyph)
{
    auto *b = new TRibbonButton(parent);
    b->setObjectName(QLatin1String(name));
    b->resize(100, LargeHeight);
    b->SetAlignHorz(false);
    b->SetPicLeft(1);
    b->SetPicTop(7);
    b->SetTextTop(35);
    b->SetAlpha(GlyphAlpha);
    b->SetPicture(DrawGlyph(glyph, 26, GlyphAlpha));
    addText(key, german, [b](const QString &t) { b->SetCaption(t); });
    return b;
}

// The group starts with an empty title; the addText callback sets it. The returned label lets a
// caller show or hide the whole group, as the replay group does.
QLabel *TMainForm::groupLabel(TRibbonPage *page, const char *key, const char *german)
{
    QLabel *label = page->AddGroup(QString());
    addText(key, german, [label](const QString &t) { label->setText(t); });
    return label;
}

// A 100x31 check box whose text comes from addText. Its width is what statusFrame copies for the
// frame.
QCheckBox *TMainForm::checkBox(QWidget *parent, const char *name, const char *key,
                               const char *german)
{
    auto *c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->resize(100, SmallHeight);
    addText(key, german, [c](const QString &t) { c->setText(t); });
    return c;
}

// Moves the check box into a new frame with 3/2 px margins. The frame takes the box's width and
// the small height. Because setAutoFillBackground is on, the frame paints its palette background,
// so a colour set on its palette elsewhere appears around the box.
QWidget *TMainForm::statusFrame(QWidget *parent, const char *name, QCheckBox *box)
{
    // The frame shows its state colour around and through the transparent check box.
    auto *frame = new QWidget(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(3, 2, 3, 2);
    // The box is reparented before it goes into the layout, so it moves with the frame and is no
    // longer a direct child of the page.
    box->setParent(frame);
    layout->addWidget(box);
    frame->resize(box->width(), SmallHeight);
    return frame;
}

// Help memos are disabled, so the text is read-only. They use an 8 pt font at 320x66, and the text
// arrives through addText.
QPlainTextEdit *TMainForm::helpMemo(QWidget *parent, const char *name, const char *key,
                                    const char *german)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setEnabled(false);
    QFont f = m->font();
    f.setPointSize(8);
    m->setFont(f);
    m->resize(320, 66);
    addText(key, german, [m](const QString &t) { m->setPlainText(t); });
    return m;
}

// Builds one 250-wide manual-command row: a caption label, a 4 px high TSimuStrip above the line
// edit, and a 25x25 send or receive button. The receive flag picks the glyph, object names, sample
// command, stored member pointers and click slot.
QWidget *TMainForm::simulationRow(QWidget *parent, bool receive)
{
    auto *row = new QWidget(parent);
    row->resize(250, SmallHeight);
    auto *label = new QLabel(row);
    label->setGeometry(0, 6, 60, 23);
    auto *strip = new TSimuStrip(row);
    strip->setGeometry(62, 1, 150, 4);
    auto *edit = new QLineEdit(row);
    edit->setGeometry(62, 6, 150, 24);
    // The form itself filters the line edit's events, so its eventFilter sees keys typed into
    // either simulation field.
    edit->installEventFilter(this);
    auto *button = new TRibbonButton(row);
    button->setGeometry(216, 5, 25, 25);
    button->SetPicLeft(3);
    button->SetPicTop(3);
    button->SetAlpha(GlyphAlpha);
    button->SetPicture(DrawGlyph(receive ? TGlyph::SimRecv : TGlyph::SimSend, 18, GlyphAlpha));
    if (receive) {
        addText("tmainform.labelrecv.caption", "Eingang",
                [label](const QString &t) { label->setText(t); });
        strip->setObjectName(QStringLiteral("PanelRecvSimu"));
        edit->setObjectName(QStringLiteral("EditSimulateRecv"));
        // Sample text in the receive field, in the same #<channel><type>...; form as the examples
        // in the console help.
        edit->setText(QStringLiteral("#1F10;"));
        button->setObjectName(QStringLiteral("ButtonValReset1"));
        // BitBtnRecvSimuClick and the rest of the form reach the field and strip only through
        // these members.
        m_editSimulateRecv = edit;
        m_panelRecvSimu = strip;
        connect(button, &TRibbonButton::Click, this, &TMainForm::BitBtnRecvSimuClick);
    } else {
        addText("tmainform.labelsend.caption", "Ausgang",
                [label](const QString &t) { label->setText(t); });
        strip->setObjectName(QStringLiteral("PanelSendSimu"));
        edit->setObjectName(QStringLiteral("EditSimulateSend"));
        edit->setText(QStringLiteral("#25STest;"));
        button->setObjectName(QStringLiteral("ButtonValReset2"));
        m_editSimulateSend = edit;
        m_panelSendSimu = strip;
        connect(button, &TRibbonButton::Click, this, &TMainForm::BitBtnSendSimuClick);
    }
    return row;
}

void TMainForm::buildPageRun()
{
    TRibbonPage *page = addPage("PageRun");
    // Helper that connects a button's Click to any callable, including the lambdas below that call
    // handlers with no arguments.
    auto onClick = [this](TRibbonButton *b, auto f) {
        connect(b, &TRibbonButton::Click, this, f);
    };

    groupLabel(page, "tmainform.labelruninterface.caption", "Schnittstelle");
    auto *connectBtn = smallButton(page, "ButtonConnect", "ulangstrings.sbuttonconnect",
                                   "Verbinden", TGlyph::Connect);
    auto *disconnectBtn = smallButton(page, "ButtonDisconnect",
                                      "ulangstrings.sbuttondisconnect", "Trennen",
                                      TGlyph::Disconnect);
    onClick(connectBtn, [this] { ButtonConnectClick(); });
    onClick(disconnectBtn, [this] { ButtonDisconnectClick(); });
    // Connect and Disconnect get the same key from TMainKeys::Connect(), so both tooltips show
    // that one shortcut.
    addKeyTip(connectBtn, "ulangstrings.sbuttonconnect", "Verbinden", TMainKeys::Connect());
    addKeyTip(disconnectBtn, "ulangstrings.sbuttondisconnect", "Trennen", TMainKeys::Connect());
    page->AddColumn({connectBtn, disconnectBtn});

    groupLabel(page, "tmainform.labelruninstruments.caption", "Instrumente");
    auto *reset = smallButton(page, "ButtonValReset", "ulangstrings.sbuttonvalreset",
                              "Werte löschen", TGlyph::ValReset);
    onClick(reset, [this] { ButtonValResetClick(); });
    page->AddColumn({reset});

    groupLabel(page, "tmainform.labelrunmanual.caption", "Manuelle Befehle");
    // Both rows go into one 250-wide column, receive above send.
    page->AddColumn({simulationRow(page, true), simulationRow(page, false)}, 250);

    groupLabel(page, "tmainform.labelrundisplay.caption", "Anzeige");
    m_checkCompileState = checkBox(page, "CheckBoxCompileState",
                                   "tmainform.checkboxcompilestate.caption", "Kompilierstatus");
    // Checked before the toggled connection, so the start value does not reach
    // CompileStateChanged.
    m_checkCompileState->setChecked(true);
    connect(m_checkCompileState, &QCheckBox::toggled, this, &TMainForm::CompileStateChanged);
    page->AddColumn({m_checkCompileState});

    groupLabel(page, "tmainform.labelrunview.caption", "Ansicht");
    auto *fw = smallButton(page, "ButtonFullWindow", "ulangstrings.sbuttonfullwindow",
                           "Vollfenster", TGlyph::FullWindow);
    auto *fs = smallButton(page, "ButtonFullScreen", "ulangstrings.sbuttonfullscreen",
                           "Vollbild", TGlyph::FullScreen);
    onClick(fw, [this] { m_viewMode.FullWindow(); });
    onClick(fs, [this] { m_viewMode.FullScreen(); });
    page->AddColumn({fw, fs});

    // The replay group is kept so ShowReplay can find the page and hide or show the group. It
    // starts hidden below.
    m_replayGroup = groupLabel(page, "tmainform.labelrunreplay.caption", "Wiedergabe");
    m_replayPlay = smallButton(page, "ButtonReplayPlay", "tmainform.buttonreplayplay.caption",
                               "Abspielen", TGlyph::Replay);
    onClick(m_replayPlay, [this] { emit ReplayPlayPauseClick(); });
    m_replaySlider = new QSlider(Qt::Horizontal, page);
    m_replaySlider->setObjectName(QStringLiteral("SliderReplay"));
    // The slider runs 0..1000, so a value divided by 1000.0 is a fraction of the replay. For
    // example, 250 seeks to 0.25.
    m_replaySlider->setRange(0, 1000);
    m_replaySlider->resize(100, SmallHeight);
    connect(m_replaySlider, &QSlider::sliderReleased, this,
            [this] { emit ReplaySeek(m_replaySlider->value() / 1000.0); });
    // Clicks on the groove and arrow keys change the value without a release. actionTriggered
    // fires before the new value is stored, so the seek is deferred by a zero timer to read the
    // updated value. Drags (SliderMove) are skipped here because sliderReleased already seeks once
    // at the end.
    connect(m_replaySlider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this,
                               [this] { emit ReplaySeek(m_replaySlider->value() / 1000.0); });
    });
    page->AddColumn({m_replayPlay, m_replaySlider}, 100);
    // Hidden until ShowReplay(true, ...) is called. Relayout runs after this, so the hidden group
    // takes no room.
    page->SetGroupVisible(m_replayGroup, false);
    page->Relayout();
}

void TMainForm::buildPageEdit()
{
    TRibbonPage *page = addPage("PageEdit");
    groupLabel(page, "tmainform.labeleditedit.caption", "Bearbeiten");
    auto *del = largeButton(page, "ButtonDelete", "ulangstrings.sbuttondelete", "Entfernen",
                            TGlyph::Delete);
    connect(del, &TRibbonButton::Click, this, &TMainForm::DeleteMarkedClick);
    addKeyTip(del, "ulangstrings.sbuttondelete", "Entfernen", TMainKeys::Delete());
    // Picture buttons, as narrow as the arrange buttons, so the page keeps its width;
    // their names and steps are in the tooltips.
    const auto pictureButton = [this, page](const char *name, const char *key,
                                            const char *german, TGlyph glyph) {
        // Square 31x31 buttons with a 24 px glyph. The translated name goes to accessibleName,
        // which updateUndoTips uses as the tooltip when there is no step.
        auto *b = new TRibbonButton(page);
        b->setObjectName(QLatin1String(name));
        b->resize(SmallHeight, SmallHeight);
        b->SetPicLeft(3);
        b->SetPicTop(3);
        b->SetAlpha(GlyphAlpha);
        b->SetPicture(DrawGlyph(glyph, 24, GlyphAlpha));
        addText(key, german, [b](const QString &t) { b->setAccessibleName(t); });
        return b;
    };
    m_buttonUndo = pictureButton("ButtonUndo", "tmainform.buttonundo.caption", "Rückgängig",
                                 TGlyph::Undo);
    m_buttonRedo = pictureButton("ButtonRedo", "tmainform.buttonredo.caption", "Wiederholen",
                                 TGlyph::Redo);
    connect(m_buttonUndo, &TRibbonButton::Click, this, &TMainForm::UndoClick);
    connect(m_buttonRedo, &TRibbonButton::Click, this, &TMainForm::RedoClick);
    // The window's keys, wherever the focus is; a text field keeps its own undo keys.
    m_actUndo = new QAction(this);
    m_actUndo->setShortcuts(QKeySequence::Undo);
    m_actRedo = new QAction(this);
    // Redo answers both Ctrl+Shift+Z and Ctrl+Y.
    m_actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                             QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction *a : {m_actUndo, m_actRedo}) {
        // WindowShortcut makes the keys work anywhere in this window. The actions must be added to
        // the form with addAction for the shortcuts to fire.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(m_actUndo, &QAction::triggered, this, &TMainForm::UndoClick);
    connect(m_actRedo, &QAction::triggered, this, &TMainForm::RedoClick);
    // The text itself is ignored. The callback only rebuilds both tooltips, so a language change
    // also renews the undo and redo tips with the new step format.
    addText("tmainform.undostep", "Rückgängig: %1", [this](const QString &) { updateUndoTips(); });
    // Starts with nothing to undo or redo. This must come after m_buttonUndo, m_buttonRedo and
    // both actions exist, because ShowUndoState uses all four without checks.
    ShowUndoState(false, QString(), false, QString());
    page->AddColumn({del});
    page->AddColumn({m_buttonUndo, m_buttonRedo}, SmallHeight);

    groupLabel(page, "tmainform.labeleditadd.caption", "Instrumente Hinzufügen");
    struct TMenuButton
    {
        const char *Name, *Key, *German;
    };
    // The position in this table is the menu group: button i opens m_instMenus[i] and shows the
    // glyph of group i.
    const TMenuButton menus[] = {
        {"ButtonInstAD", "ulangstrings.sbuttoninstad", "Analog/Digital"},
        {"ButtonInstChart", "ulangstrings.sbuttoninstchart", "Diagramme"},
        {"ButtonInstText", "ulangstrings.sbuttoninsttext", "Textinstrumente"},
        {"ButtonInstSwitches", "ulangstrings.sbuttoninstswitches", "Schaltinstrumente"},
        {"ButtonInstOpt", "ulangstrings.sbuttoninstopt", "Optische Instr."},
        {"ButtonInstExt", "ulangstrings.sbuttoninstext", "Erweiterte Instr."},
    };
    std::vector<TRibbonButton *> buttons;
    for (size_t i = 0; i < std::size(menus); ++i) {
        const TMenuButton &m = menus[i];
        auto *b = smallButton(page, m.Name, m.Key, m.German, menuGlyph(static_cast<int>(i)));
        // m_instMenus[i] is read when the button is clicked, not now, so the menus may be built
        // after this page as long as they exist before the first click.
        connect(b, &TRibbonButton::Click, this, [this, b, i] { popupUnder(b, m_instMenus[i]); });
        buttons.push_back(b);
    }
    // Pairs the buttons into columns of two: the six menu buttons make three columns.
    for (size_t i = 0; i < buttons.size(); i += 2)
        page->AddColumn({buttons[i], buttons[i + 1]});

    groupLabel(page, "tmainform.labeledittools.caption", "Hilfsmittel");
    auto *channels = smallButton(page, "ButtonKanalliste", "ulangstrings.sbuttonkanalliste",
                                 "Kanalliste", TGlyph::ChannelList);
    auto *background = smallButton(page, "ButtonHintergrund",
                                   "ulangstrings.sbuttonhintergrund", "Hintergrund",
                                   TGlyph::Background);
    connect(channels, &TRibbonButton::Click, this, &TMainForm::ChannelTableClick);
    connect(background, &TRibbonButton::Click, this, &TMainForm::BackgroundClick);
    page->AddColumn({channels, background});

    // Square picture buttons keep the page narrow; the command is their tooltip.
    groupLabel(page, "tmainform.labeleditarrange.caption", "Anordnen");
    struct TArrangeButton
    {
        const char *Name, *Key, *German;
        TArrange Kind;
    };
    // One entry per arrange kind; each button emits ArrangeClick with its kind as an int.
    const TArrangeButton arrange[] = {
        {"ButtonAlignLeft", "tmainform.buttonalignleft.hint", "Links ausrichten", TArrange::Left},
        {"ButtonAlignRight", "tmainform.buttonalignright.hint", "Rechts ausrichten",
         TArrange::Right},
        {"ButtonAlignTop", "tmainform.buttonaligntop.hint", "Oben ausrichten", TArrange::Top},
        {"ButtonAlignBottom", "tmainform.buttonalignbottom.hint", "Unten ausrichten",
         TArrange::Bottom},
        {"ButtonCentreHorz", "tmainform.buttoncentrehorz.hint", "Horizontal zentrieren",
         TArrange::CentreHorz},
        {"ButtonCentreVert", "tmainform.buttoncentrevert.hint", "Vertikal zentrieren",
         TArrange::CentreVert},
        {"ButtonSameWidth", "tmainform.buttonsamewidth.hint", "Gleiche Breite",
         TArrange::SameWidth},
        {"ButtonSameHeight", "tmainform.buttonsameheight.hint", "Gleiche Höhe",
         TArrange::SameHeight},
        {"ButtonDistributeHorz", "tmainform.buttondistributehorz.hint", "Horizontal verteilen",
         TArrange::DistributeHorz},
        {"ButtonDistributeVert", "tmainform.buttondistributevert.hint", "Vertikal verteilen",
         TArrange::DistributeVert},
    };
    std::vector<TRibbonButton *> arrangeButtons;
    for (const TArrangeButton &a : arrange) {
        auto *b = new TRibbonButton(page);
        b->setObjectName(QLatin1String(a.Name));
        b->resize(SmallHeight, SmallHeight);
        b->SetPicLeft(3);
        b->SetPicTop(3);
        b->SetAlpha(GlyphAlpha);
        b->SetPicture(arrangeGlyph(a.Kind));
        addText(a.Key, a.German, [b](const QString &t) {
            b->setToolTip(t);
            b->setAccessibleName(t);
        });
        // The kind is captured as an int so the lambda can pass it straight to the ArrangeClick
        // signal.
        const int kind = static_cast<int>(a.Kind);
        connect(b, &TRibbonButton::Click, this, [this, kind] { emit ArrangeClick(kind); });
        // Every arrange button starts disabled. ShowMarkCount enables it once enough items are
        // marked, using the minimum stored next to it.
        b->setEnabled(false);
        m_arrangeButtons.emplace_back(b, ArrangeMinimum(a.Kind));
        arrangeButtons.push_back(b);
    }
    // The ten arrange buttons form five square columns of two.
    for (size_t i = 0; i < arrangeButtons.size(); i += 2)
        page->AddColumn({arrangeButtons[i], arrangeButtons[i + 1]}, SmallHeight);

    m_checkGrid = checkBox(page, "CheckBoxGrid", "tmainform.checkboxgrid.caption", "Raster");
    m_spinGrid = new QSpinBox(page);
    m_spinGrid->setObjectName(QStringLiteral("SpinGridSize"));
    // The grid size is limited to MinGridSize..MaxGridSize and starts at 10 px. It is set before
    // the connections, so no GridChanged is emitted during the build.
    m_spinGrid->setRange(MinGridSize, MaxGridSize);
    m_spinGrid->setValue(10);
    m_spinGrid->setSuffix(QStringLiteral(" px"));
    m_spinGrid->resize(80, SmallHeight - 4);
    // Both controls emit the same signal with the current check state and size, so the receiver
    // always gets the full grid setting whichever control changed.
    auto gridChanged = [this] { emit GridChanged(m_checkGrid->isChecked(), m_spinGrid->value()); };
    connect(m_checkGrid, &QCheckBox::toggled, this, gridChanged);
    connect(m_spinGrid, &QSpinBox::valueChanged, this, gridChanged);
    page->AddColumn({m_checkGrid, m_spinGrid}, 90);
    page->Relayout();
}

// Stores the step names for updateUndoTips, then enables or disables each button together with its
// keyboard action, so a disabled button's shortcut does nothing either.
void TMainForm::ShowUndoState(bool canUndo, const QString &undoStep, bool canRedo,
                              const QString &redoStep)
{
    m_undoStep = undoStep;
    m_redoStep = redoStep;
    m_buttonUndo->setEnabled(canUndo);
    m_buttonRedo->setEnabled(canRedo);
    m_actUndo->setEnabled(canUndo);
    m_actRedo->setEnabled(canRedo);
    updateUndoTips();
}

void TMainForm::updateUndoTips()
{
    // addText may call this before the undo buttons exist, so it does nothing until they are
    // built.
    if (!m_buttonUndo)
        return;
    // "Rückgängig: Verschieben (Ctrl+Z)"; without a step only the button's name.
    const auto tip = [](const TRibbonButton *button, const char *key, const char *german,
                        const QString &step, const QAction *action) {
        // An empty step falls back to the button's accessible name. Otherwise the translated
        // format gets the step through arg(%1). Either way the action's first shortcut is added by
        // WithKeys.
        return TMainKeys::WithKeys(step.isEmpty() ? button->accessibleName()
                                                  : QResStr(key, german).arg(step),
                                   action->shortcut());
    };
    m_buttonUndo->setToolTip(
        tip(m_buttonUndo, "tmainform.undostep", "Rückgängig: %1", m_undoStep, m_actUndo));
    m_buttonRedo->setToolTip(
        tip(m_buttonRedo, "tmainform.redostep", "Wiederholen: %1", m_redoStep, m_actRedo));
}

// Each arrange button is enabled only when at least its minimum number of items is marked. For
// example, a minimum of 3 with 2 marked leaves it disabled, and 0 marked disables all of them.
void TMainForm::ShowMarkCount(int marked)
{
    for (const auto &[button, needs] : m_arrangeButtons)
        button->setEnabled(marked >= needs);
}

void TMainForm::buildPageConsole()
{
    TRibbonPage *page = addPage("PageConsole");
    groupLabel(page, "tmainform.labelconsaction.caption", "Aktion");
    m_checkConsActive = checkBox(page, "CheckBoxConsActive",
                                 "tmainform.checkboxconsactive.caption", "Konsole aktiv");
    connect(m_checkConsActive, &QCheckBox::toggled, this, &TMainForm::ConsoleActiveChanged);
    // The console check box now lives inside StatusFrame1, and that frame, not the box, goes into
    // the column.
    m_statusFrame1 = statusFrame(page, "StatusFrame1", m_checkConsActive);
    auto *clear = smallButton(page, "ButtonClear1", "ulangstrings.sbuttonclear",
                              "Anzeige Löschen", TGlyph::Clear);
    connect(clear, &TRibbonButton::Click, this, &TMainForm::ConsoleClearClick);
    page->AddColumn({m_statusFrame1, clear});

    groupLabel(page, "tmainform.labelconsinterface.caption", "Schnittstelle");
    auto *con = smallButton(page, "ButtonConnect2", "ulangstrings.sbuttonconnect", "Verbinden",
                            TGlyph::Connect);
    auto *dis = smallButton(page, "ButtonDisconnect2", "ulangstrings.sbuttondisconnect",
                            "Trennen", TGlyph::Disconnect);
    // These buttons share the run page's connect and disconnect handlers and shortcut, so all
    // three pages act the same way.
    connect(con, &TRibbonButton::Click, this, [this] { ButtonConnectClick(); });
    connect(dis, &TRibbonButton::Click, this, [this] { ButtonDisconnectClick(); });
    addKeyTip(con, "ulangstrings.sbuttonconnect", "Verbinden", TMainKeys::Connect());
    addKeyTip(dis, "ulangstrings.sbuttondisconnect", "Trennen", TMainKeys::Connect());
    page->AddColumn({con, dis});

    groupLabel(page, "tmainform.labelconsoptions.caption", "Optionen");
    // A free-form panel in which the children are placed by absolute geometry: the colour fields
    // at x=84 and 118, and the icon buttons at x=152 in the top (y=0) or bottom (y=34) row.
    auto *options = new QWidget(page);
    options->resize(220, LargeHeight);
    auto *fontLabel = new QLabel(options);
    fontLabel->setGeometry(0, 0, 80, 30);
    addText("tmainform.labelconsfont.caption", "Schriftart",
            [fontLabel](const QString &t) { fontLabel->setText(t); });
    // A colour field is a 30x30 TShapePanel filled with the given colour and outlined in
    // FieldOutline. Its outline turns to FieldOutlineHover while the mouse is over it. The
    // translated text becomes its tooltip.
    auto colourField = [this, options](const char *name, int x, const char *key,
                                       const char *german, uint32_t bgr) {
        auto *field = new TShapePanel(options);
        field->setObjectName(QLatin1String(name));
        field->setGeometry(x, 0, 30, 30);
        field->SetBrushColor(bgr);
        field->SetPenColor(FieldOutline);
        // The connection's context is the field itself, so it ends when the field is destroyed.
        connect(field, &TShapePanel::Hovered, field, [field](bool over) {
            field->SetPenColor(over ? FieldOutlineHover : FieldOutline);
        });
        addText(key, german, [field](const QString &t) { field->setToolTip(t); });
        return field;
    };
    m_consFontColor = colourField("ConsFontColor", 84, "tmainform.consfontcolor.hint",
                                  "Textfarbe", 0x000000);
    m_consBackColor = colourField("ConsBackColor", 118, "tmainform.consbackcolor.hint",
                                  "Hintergrundfarbe", 0xFFFFFF);
    connect(m_consFontColor, &TShapePanel::Click, this, &TMainForm::ConsoleFontColorClick);
    connect(m_consBackColor, &TShapePanel::Click, this, &TMainForm::ConsoleBackColorClick);
    // Square 30x30 icon buttons in the right column of the options panel. Their translated text is
    // only a tooltip.
    auto iconButton = [this, options](const char *name, int y, TGlyph glyph, const char *key,
                                      const char *german) {
        auto *b = new TRibbonButton(options);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(152, y, 30, 30);
        b->SetPicLeft(3);
        b->SetPicTop(3);
        b->SetAlpha(GlyphAlpha);
        b->SetPicture(DrawGlyph(glyph, 24, GlyphAlpha));
        addText(key, german, [b](const QString &t) { b->setToolTip(t); });
        return b;
    };
    auto *fontBtn = iconButton("ButtonConsFont", 0, TGlyph::Font, "tmainform.buttonconsfont.hint",
                               "Schriftart wählen");
    connect(fontBtn, &TRibbonButton::Click, this, &TMainForm::ConsoleFontClick);
    m_checkConsRec = checkBox(options, "CheckBoxConsRec", "tmainform.checkboxconsrec.caption",
                              "Dateiaufzeichnung");
    connect(m_checkConsRec, &QCheckBox::toggled, this, &TMainForm::ConsoleRecordingChanged);
    m_statusFrameConsRec = statusFrame(options, "StatusFrameConsRec", m_checkConsRec);
    // Overrides the size statusFrame gave, placing the recording frame in the lower row, 150 wide,
    // left of the file button.
    m_statusFrameConsRec->setGeometry(0, 34, 150, 30);
    auto *fileBtn = iconButton("ButtonConsFile", 34, TGlyph::File, "tmainform.buttonconsfile.hint",
                               "Aufzeichnungsdatei wählen");
    connect(fileBtn, &TRibbonButton::Click, this, &TMainForm::ConsoleFileClick);
    page->AddColumn({options}, 190);

    groupLabel(page, "tmainform.labelconshelp.caption", "Hilfe");
    page->AddColumn({helpMemo(page, "MemoHelpCons", "ulangstrings.shelpcons", HelpCons)}, 320);
    page->Relayout();
}

void TMainForm::buildPageTerm()
{
    TRibbonPage *page = addPage("PageTerm");
    groupLabel(page, "tmainform.labeltermaction.caption", "Aktion");
    // Same pattern as the console page: the check box is wrapped in a status frame, and the frame
    // goes into the column.
    m_checkTermActive = checkBox(page, "CheckBox1", "tmainform.checkbox1.caption",
                                 "Terminal aktiv");
    connect(m_checkTermActive, &QCheckBox::toggled, this, &TMainForm::TerminalActiveChanged);
    m_statusFrame = statusFrame(page, "StatusFrame", m_checkTermActive);
    auto *clear = smallButton(page, "ButtonClear", "ulangstrings.sbuttonclear",
                              "Anzeige Löschen", TGlyph::Clear);
    connect(clear, &TRibbonButton::Click, this, &TMainForm::TerminalClearClick);
    page->AddColumn({m_statusFrame, clear});

    groupLabel(page, "tmainform.labelterminterface.caption", "Schnittstelle");
    auto *con = smallButton(page, "ButtonConnect3", "ulangstrings.sbuttonconnect", "Verbinden",
                            TGlyph::Connect);
    auto *dis = smallButton(page, "ButtonDisconnect3", "ulangstrings.sbuttondisconnect",
                            "Trennen", TGlyph::Disconnect);
    connect(con, &TRibbonButton::Click, this, [this] { ButtonConnectClick(); });
    connect(dis, &TRibbonButton::Click, this, [this] { ButtonDisconnectClick(); });
    addKeyTip(con, "ulangstrings.sbuttonconnect", "Verbinden", TMainKeys::Connect());
    addKeyTip(dis, "ulangstrings.sbuttondisconnect", "Trennen", TMainKeys::Connect());
    page->AddColumn({con, dis});

    groupLabel(page, "tmainform.labeltermchoice.caption", "Auswahl");
    auto *label = new QLabel(page);
    label->resize(160, SmallHeight);
    addText("tmainform.labeltermport.caption", "Terminalschnittstelle:",
            [label](const QString &t) { label->setText(t); });
    m_comboPortChoice = new QComboBox(page);
    m_comboPortChoice->setObjectName(QStringLiteral("ComboPortChoice"));
    m_comboPortChoice->resize(160, 26);
    // activated fires only when the user picks an entry, not when the list or index is changed in
    // code, so filling the combo does not call TerminalPortChosen.
    connect(m_comboPortChoice, &QComboBox::activated, this, &TMainForm::TerminalPortChosen);
    page->AddColumn({label, m_comboPortChoice}, 180);

    groupLabel(page, "tmainform.labeltermhelp.caption", "Hilfe");
    page->AddColumn({helpMemo(page, "MemoHelpTerm", "ulangstrings.shelpterm", HelpTerm)}, 320);
    page->Relayout();
}

void TMainForm::buildPageInterface()
{
    TRibbonPage *page = addPage("PageInterface");
    groupLabel(page, "tmainform.labelinterfedit.caption", "Bearbeiten");
    auto *remove = largeButton(page, "BitBtnEntf", "ulangstrings.sbitbtnentf", "Entfernen",
                               TGlyph::Remove);
    connect(remove, &TRibbonButton::Click, this, &TMainForm::PortRemoveClick);
    page->AddColumn({remove});

    groupLabel(page, "tmainform.labelinterfadd.caption", "Schnittstelle Hinzufügen");
    auto *com = largeButton(page, "BitBtnCom", "ulangstrings.sbitbtncom", "Serielle",
                            TGlyph::Serial);
    auto *udp = largeButton(page, "BitBtnUDP", "ulangstrings.sbitbtnudp", "UDP-Verbindung",
                            TGlyph::UDP);
    auto *url = largeButton(page, "BitBtnURL", "tmainform.bitbtnurl.caption", "URL-Anfrage",
                            TGlyph::URL);
    auto *mqtt = largeButton(page, "BitBtnMQTT", "tmainform.bitbtnmqtt.caption", "MQTT-Broker",
                             TGlyph::MQTT);
    auto *modbus = largeButton(page, "BitBtnModbus", "tmainform.bitbtnmodbus.caption",
                               "Modbus-Gerät", TGlyph::Modbus);
    auto *replay = largeButton(page, "BitBtnReplay", "tmainform.bitbtnreplay.caption",
                               "Wiedergabe", TGlyph::Replay);
    // Every add button goes through addPort with the matching member function, instead of calling
    // that function directly.
    auto adds = [this](TRibbonButton *b, void (TMainForm::*added)()) {
        connect(b, &TRibbonButton::Click, this, [this, added] { addPort(added); });
    };
    adds(com, &TMainForm::PortAddSerialClick);
    adds(udp, &TMainForm::PortAddUDPClick);
    adds(url, &TMainForm::PortAddURLClick);
    adds(mqtt, &TMainForm::PortAddMQTTClick);
    adds(modbus, &TMainForm::PortAddModbusClick);
    adds(replay, &TMainForm::PortAddReplayClick);
    page->AddColumn({com});
    page->AddColumn({udp});
    page->AddColumn({url});
    page->AddColumn({mqtt});
    page->AddColumn({modbus});
    page->AddColumn({replay});

    groupLabel(page, "tmainform.labelinterftools.caption", "Hilfsmittel");
    auto *test = smallButton(page, "ButtonTest", "ulangstrings.sbuttontest", "Verbindungstest",
                             TGlyph::Test);
    connect(test, &TRibbonButton::Click, this, &TMainForm::ConnectionTestClick);
    page->AddColumn({test});

    groupLabel(page, "tmainform.labelinterfhelp.caption", "Hilfe");
    // Narrower than the other pages' help, so that the six port kinds still fit the
    // window's design width.
    page->AddColumn({helpMemo(page, "MemoHelpInterf", "ulangstrings.shelpinterf", HelpInterf)},
                    140);
    page->Relayout();
}

// Creates the menus first, then adds each class, in ZDClassesInMenuOrder() order, to the menu its
// Menu.Group selects. A group value must lie inside m_instMenus, because it is used as a direct
// index.
void TMainForm::buildInstrumentMenus()
{
    for (size_t i = 0; i < m_instMenus.size(); ++i) {
        m_instMenus[i] = new QMenu(this);
        m_instMenus[i]->setObjectName(QStringLiteral("PopupMenuInst%1").arg(i));
    }
    for (const TZDClassInfo *c : ZDClassesInMenuOrder()) {
        QAction *a = m_instMenus[static_cast<size_t>(c->Menu.Group)]->addAction(QString());
        a->setObjectName(QLatin1String(c->ClassName));
        // Each instrument entry starts disabled and stays that way until SetInstrumentAvailable
        // enables it by class name.
        a->setEnabled(false);
        addText(c->Menu.CaptionKey, c->Menu.Caption, [a](const QString &t) { a->setText(t); });
        const QString cls = QLatin1String(c->ClassName);
        // The class name is copied into a QString so the lambda owns it when AddInstrument is
        // emitted later.
        connect(a, &QAction::triggered, this, [this, cls] { emit AddInstrument(cls); });
        // Keyed by class name, for SetInstrumentAvailable and InstrumentAction.
        m_instActions[c->ClassName] = a;
    }
}

// An unknown class name is ignored.
void TMainForm::SetInstrumentAvailable(const std::string &className, bool available)
{
    const auto it = m_instActions.find(className);
    if (it != m_instActions.end())
        it->second->setEnabled(available);
}

// Returns nullptr when no menu entry was made for the class name.
QAction *TMainForm::InstrumentAction(const std::string &className) const
{
    const auto it = m_instActions.find(className);
    return it == m_instActions.end() ? nullptr : it->second;
}

void TMainForm::buildExtrasMenu()
{
    m_extrasMenu = new QMenu(this);
    m_extrasMenu->setObjectName(QStringLiteral("PopupMenuExtras"));
    // A Language submenu with an empty title; addText gives it its translated title.
    QMenu *language = m_extrasMenu->addMenu(QString());
    language->setObjectName(QStringLiteral("MenuItem_Language"));
    addText("tmainform.menuitem_language.caption", "Sprache",
            [language](const QString &t) { language->setTitle(t); });
    struct TLang
    {
        const char *Name, *Key, *Caption, *Code;
    };
    const TLang langs[] = {
        {"MenuItem_de", "tmainform.menuitem_de.caption", "Deutsch", "de"},
        {"MenuItem_en", "tmainform.menuitem_en.caption", "English", "en"},
        {"MenuItem_zh", "tmainform.menuitem_zh.caption", "中文", "zh"},
    };
    // Each language entry emits LanguageChosen with its short code; switching the language itself
    // is left to the receiver.
    for (const TLang &l : langs) {
        QAction *a = language->addAction(QString());
        a->setObjectName(QLatin1String(l.Name));
        addText(l.Key, l.Caption, [a](const QString &t) { a->setText(t); });
        const QString code = QLatin1String(l.Code);
        connect(a, &QAction::triggered, this, [this, code] { emit LanguageChosen(code); });
    }
    QAction *about = m_extrasMenu->addAction(QString());
    about->setObjectName(QStringLiteral("MenuItem_About"));
    addText("tmainform.menuitem_about.caption", "Über Zandrel",
            [about](const QString &t) { about->setText(t); });
    // show() opens the about window, and raise() brings it to the front if it is already open
    // behind others.
    connect(about, &QAction::triggered, this, [this] {
        m_about->show();
        m_about->raise();
    });
}

void TMainForm::ShowReplay(bool visible, bool playing, double position)
{
    // The replay group's parent is the run page, because groupLabel created it through that page's
    // AddGroup.
    auto *page = static_cast<TRibbonPage *>(m_replayGroup->parentWidget());
    // The group's visibility changes only when it differs from the request: visible=true while
    // hidden, or visible=false while shown. Repeated calls with the same state therefore do not
    // redo the page layout.
    if (visible == m_replayGroup->isHidden())
        page->SetGroupVisible(m_replayGroup, visible);
    if (!visible)
        return;
    // Nothing below runs while hidden, so the stored play state, caption and slider keep their
    // last values.
    m_replayPlaying = playing;
    const QString caption =
        playing ? QStr(ResStr("tmainform.buttonreplaypause.caption", "Anhalten"))
                : QStr(ResStr("tmainform.buttonreplayplay.caption", "Abspielen"));
    // The caption is chosen from the play state and set only when it changed. Playing shows the
    // pause text, and stopped shows the play text.
    if (m_replayPlay->Caption() != caption)
        m_replayPlay->SetCaption(caption);
    // While the user holds the slider, the position from the caller is ignored so the thumb does
    // not jump under the mouse. Otherwise a position of 0.4, for example, sets the value to 400.
    if (!m_replaySlider->isSliderDown())
        m_replaySlider->setValue(static_cast<int>(position * 1000));
}
