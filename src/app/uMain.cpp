// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app/IconButton.h"
#include "app/uAbout.h"
#include "app/uGlyphs.h"
#include "app/uRibbonButton.h"
#include "app/uTabBar.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "qtedge/uQtEdge.h"

namespace {
// Colours are given in BGR order, as ZDColor takes them.
constexpr uint32_t CommandAreaColor = 0xF0F0F0;
constexpr uint32_t MenueBarColor = 0xE4E4E4;
// The status box ends this far from the right edge; it is 100 wide and grows to the
// left, over the empty end of the tab bar, when a state's text needs more.
constexpr int StatusRightMargin = 30;
// For example, a text 50 pixels wide still gets a box of 100.
constexpr int StatusMinWidth = 100;
constexpr int StatusTextPadding = 12;
// This is 135. With a window 974 wide, the tab bar starts at 120 and is 974 - 120 - 135 = 719
// wide.
constexpr int TabBarRightMargin = 255 - 120;
constexpr int StatusGapToTabs = 5;
// Extras is 29 wide, so its right edge meets the window's edge.
constexpr int ExtrasLeftFromRight = 29;
// The file menu's button stands this far right of the last mode tab and takes this
// much room there.
constexpr int FileButtonGap = 4;
// 4 of gap plus the button's 29 gives 33.
constexpr int FileButtonRoom = FileButtonGap + 29;
constexpr uint32_t TabBarColor = 0xC0C0C0;

// A file name as a menu shows it: "&" would otherwise mark the next letter.
QString menuText(const QString &file)
{
    // For example, "A&B.zdp" becomes "A&&B.zdp", which the menu shows as "A&B.zdp".
    QString text = file;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

struct TTabCaption
{
    const char *Key;
    const char *German;
};
// Listed in tab order, index 0 to 4: run, edit, console, terminal, interface. tabChanged and the
// ribbon pages rely on this order.
constexpr TTabCaption TabCaptions[] = {
    {"ulangstrings.stabrun", "Ausführen"},  {"ulangstrings.stabedit", "Bearbeiten"},
    {"ulangstrings.stabcons", "Konsole"},   {"ulangstrings.stabterm", "Terminal"},
    {"ulangstrings.stabinterf", "Schnittstelle"},
};

// Each caption is looked up anew, so MenueLangUpdate gets the current language.
QStringList tabCaptions()
{
    QStringList list;
    for (const TTabCaption &c : TabCaptions)
        list << QResStr(c.Key, c.German);
    return list;
}

// The background is painted from the palette, which needs auto-fill to take effect.
void fillWith(QWidget *w, uint32_t bgr)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ZDColor(bgr));
    w->setPalette(pal);
}
} // namespace

// ---- TMainKeys ---------------------------------------------------------------

// What desktop programs use for these commands.
QKeySequence TMainKeys::New() { return QKeySequence(Qt::CTRL | Qt::Key_N); }
QKeySequence TMainKeys::Open() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
QKeySequence TMainKeys::Save() { return QKeySequence(Qt::CTRL | Qt::Key_S); }
QKeySequence TMainKeys::SaveAs() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S); }
QKeySequence TMainKeys::Quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
QKeySequence TMainKeys::Delete() { return QKeySequence(Qt::Key_Delete); }
QKeySequence TMainKeys::MarkAll() { return QKeySequence(Qt::CTRL | Qt::Key_A); }
// F5 both connects and disconnects; see ConnectKeyPress.
QKeySequence TMainKeys::Connect() { return QKeySequence(Qt::Key_F5); }

QString TMainKeys::WithKeys(const QString &text, const QKeySequence &keys)
{
    // For example, "Neu" with Ctrl+N becomes "Neu (Ctrl+N)". The portable form does not depend on
    // the platform's key names.
    return text + QStringLiteral(" (") + keys.toString(QKeySequence::PortableText)
           + QLatin1Char(')');
}

// ---- TShapePanel -------------------------------------------------------------

TShapePanel::TShapePanel(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TShapePanel::SetBrushColor(uint32_t bgr)
{
    // Repaints only when the colour really changes.
    if (bgr == m_brush)
        return;
    m_brush = bgr;
    update();
}

void TShapePanel::SetPenColor(uint32_t bgr)
{
    // As long as no pen is set, any colour repaints, even one equal to the old m_pen.
    if (m_hasPen && bgr == m_pen)
        return;
    m_pen = bgr;
    m_hasPen = true;
    update();
}

void TShapePanel::ClearPen()
{
    m_hasPen = false;
    update();
}

void TShapePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZDColor(m_brush));
    if (m_hasPen) {
        p.setPen(ZDColor(m_pen));
        // Shrunk by one pixel so the 1-pixel outline keeps its right and bottom edges inside the
        // panel.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TShapePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click counts only if the left button is released over the panel, so pressing and then
    // moving off cancels it, as on a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

void TShapePanel::enterEvent(QEnterEvent *)
{
    emit Hovered(true);
}

void TShapePanel::leaveEvent(QEvent *)
{
    emit Hovered(false);
}

// ---- TSimuStrip --------------------------------------------------------------

TSimuStrip::TSimuStrip(QWidget *parent) : QWidget(parent)
{
    // 25 ms gives 40 steps per second.
    m_timer.setInterval(25);
    connect(&m_timer, &QTimer::timeout, this, &TSimuStrip::tick);
}

// The callers use kind 1 for success, 3 for a simulated receive that was not delivered, and 2 for
// a send that was not made. Any other kind gets the default colour.
uint32_t TSimuStrip::KindColor(int kind)
{
    switch (kind) {
    case 1:
        return 0x008000;
    case 2:
        return 0x00FFFF;
    case 3:
        return 0x0000FF;
    default:
        return 0xC0C0C0;
    }
}

void TSimuStrip::Flash(int kind)
{
    // Like an instrument's send bar: starts 80 pixels left of the right end and runs
    // 6 steps of a third of its width; several bars may overlap.
    m_bars.push_back({kind, width() - 80, 0});
    // A running timer is not restarted, so the bars already moving keep their pace.
    if (!m_timer.isActive())
        m_timer.start();
    update();
}

void TSimuStrip::tick()
{
    for (TBar &b : m_bars) {
        // Each tick moves every bar right by a third of BarWidth and counts one step. A bar lasts
        // Steps ticks of 25 ms each.
        b.Left += BarWidth / 3;
        ++b.Steps;
    }
    std::erase_if(m_bars, [](const TBar &b) { return b.Steps >= Steps; });
    // The timer runs only while bars remain.
    if (m_bars.empty())
        m_timer.stop();
    update();
}

void TSimuStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (const TBar &b : m_bars)
        p.fillRect(QRect(b.Left, 0, BarWidth, height()), ZDColor(KindColor(b.Kind)));
}

// ---- TMainForm ---------------------------------------------------------------

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    // The build order matters: buildCommandArea creates the tab bar and the alive mark, which
    // buildFileMenu and TViewMode read, and m_client must exist before any of it.
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Zandrel"));
    setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    // Client resizes arrive through eventFilter and lay out the children by hand; there is no
    // layout manager.
    m_client->installEventFilter(this);

    buildCommandArea();
    buildWorkArea();
    buildFloatingMenus();
    buildInstrumentMenus();
    buildExtrasMenu();
    buildFileMenu();
    m_about = new TFormAbout(this);
    m_about->setWindowFlag(Qt::Dialog);

    // Built after the menus and the alive mark exist, because TViewMode is handed pointers to
    // them.
    m_viewMode = TViewMode(TViewWidgets{this, m_menue, m_fullWindowMenu, m_fullScreenMenu,
                                        m_alive, this});

    ShowConnectState(TConnectState::Disconnected);
    resize(974, 509);
    // The minimum size needs the tab widths and the ribbon pages, so it is set after they are
    // built.
    updateMinimumSize();
    layoutClient();
}

TMainForm::~TMainForm() = default;

void TMainForm::addKeyTip(QWidget *w, const char *key, const char *german,
                          const QKeySequence &keys)
{
    // Without keys the tooltip is the plain text.
    if (keys.isEmpty())
        addText(key, german, [w](const QString &t) { w->setToolTip(t); });
    else
        addText(key, german,
                [w, keys](const QString &t) { w->setToolTip(TMainKeys::WithKeys(t, keys)); });
}

// The setter is applied now and kept, and MenueLangUpdate applies it again with the current
// language. Key and German are kept as pointers, so they must live as long as the form, as string
// literals do.
void TMainForm::addText(const char *key, const char *german,
                        std::function<void(const QString &)> set)
{
    set(QResStr(key, german));
    m_texts.push_back({key, german, std::move(set)});
}

void TMainForm::buildCommandArea()
{
    m_menue = new QWidget(m_client);
    m_menue->setObjectName(QStringLiteral("Menue"));
    fillWith(m_menue, CommandAreaColor);

    struct TFileButton
    {
        const char *Name, *Key, *German;
        TGlyph Glyph;
        // A pointer to one of the form's signals; the button's Click fires it.
        void (TMainForm::*Click)();
        QKeySequence Keys;
    };
    const TFileButton buttons[] = {
        {"IconButtonNeu", "tmainform.iconbuttonneu.hint", "Neu", TGlyph::New,
         &TMainForm::NewProjectClick, TMainKeys::New()},
        {"IconButtonOeffnen", "tmainform.iconbuttonoeffnen.hint", "Öffnen", TGlyph::Open,
         &TMainForm::OpenProjectClick, TMainKeys::Open()},
        {"IconButtonSaveAs", "tmainform.iconbuttonsaveas.hint", "Speichern unter...",
         TGlyph::SaveAs, &TMainForm::SaveProjectAsClick, TMainKeys::SaveAs()},
        {"IconButtonSave", "tmainform.iconbuttonsave.hint", "Speichern", TGlyph::Save,
         &TMainForm::SaveProjectClick, TMainKeys::Save()},
    };
    // Buttons are 29 wide and 30 apart, so the four end at pixel 119 and the tab bar starts at
    // 120.
    int x = 0;
    for (const TFileButton &b : buttons) {
        auto *btn = new TIconButton(m_menue);
        btn->setObjectName(QLatin1String(b.Name));
        btn->SetAlpha(CommandAreaColor);
        btn->SetNormalColor(CommandAreaColor);
        btn->SetPicture(DrawGlyph(b.Glyph, 27, CommandAreaColor));
        btn->setGeometry(x, 0, 29, 29);
        addKeyTip(btn, b.Key, b.German, b.Keys);
        connect(btn, &TIconButton::Click, this, b.Click);
        x += 30;
    }

    m_tabBar = new TTabBar(tabCaptions(), m_menue);
    m_tabBar->setObjectName(QStringLiteral("TabBar"));
    connect(m_tabBar, &TTabBar::OnChange, this, &TMainForm::tabChanged);

    // Beside the mode tabs: the four file buttons left of them keep their places.
    m_iconFile = new TIconButton(m_menue);
    m_iconFile->setObjectName(QStringLiteral("IconButtonFile"));
    m_iconFile->SetAlpha(CommandAreaColor);
    m_iconFile->SetNormalColor(TabBarColor); // it stands on the tab bar
    m_iconFile->SetPicture(DrawGlyph(TGlyph::FileMenu, 27, CommandAreaColor));
    addText("tmainform.iconbuttonfile.hint", "Datei",
            [this](const QString &t) { m_iconFile->setToolTip(t); });
    connect(m_iconFile, &TIconButton::Click, this,
            [this] { popupUnder(m_iconFile, m_fileMenu); });

    m_connectStatus3 = new TShapePanel(m_menue);
    m_connectStatus3->setObjectName(QStringLiteral("ConnectStatus3"));
    m_connectStatus3->SetPenColor(0x808080);
    m_statusLabel = new QLabel(m_menue);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);

    m_iconExtras = new TIconButton(m_menue);
    m_iconExtras->setObjectName(QStringLiteral("IconButtonExtras"));
    m_iconExtras->SetAlpha(CommandAreaColor);
    m_iconExtras->SetNormalColor(CommandAreaColor);
    m_iconExtras->SetPicture(DrawGlyph(TGlyph::Extras, 27, CommandAreaColor));
    addText("tmainform.iconbuttonextras.hint", "Extras",
            [this](const QString &t) { m_iconExtras->setToolTip(t); });
    connect(m_iconExtras, &TIconButton::Click, this,
            [this] { popupUnder(m_iconExtras, m_extrasMenu); });

    // A 4 × 4 mark, hidden until ShowAlive shows it.
    m_alive = new TShapePanel(m_menue);
    m_alive->setObjectName(QStringLiteral("Alive"));
    m_alive->SetBrushColor(0xFFFFFF);
    m_alive->resize(4, 4);
    m_alive->hide();

    // The pages are added in tab order, so a tab's index is also its page's index.
    m_menueBar = new QStackedWidget(m_menue);
    m_menueBar->setObjectName(QStringLiteral("MenueBar"));
    fillWith(m_menueBar, MenueBarColor);
    buildPageRun();
    buildPageEdit();
    buildPageConsole();
    buildPageTerm();
    buildPageInterface();
    m_menueBar->setCurrentIndex(m_tabBar->ItemIndex());
}

void TMainForm::buildWorkArea()
{
    m_panel1 = new QWidget(m_client);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_viewStack = new QStackedLayout(m_panel1);
    m_viewStack->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < m_views.size(); ++i) {
        // A placeholder for every view means every stack index already exists before SetView, and
        // index i is TWorkView i.
        m_views[i] = m_placeholders[i] = new QWidget(m_panel1);
        m_viewStack->addWidget(m_views[i]);
    }

    // SetPropertyContent later adds its widget to this layout.
    m_panelProperties = new QWidget(m_client);
    m_panelProperties->setObjectName(QStringLiteral("PanelProperties"));
    auto *propLayout = new QVBoxLayout(m_panelProperties);
    propLayout->setContentsMargins(0, 0, 0, 0);
    fillWith(m_panelProperties, CommandAreaColor);
    m_panelProperties->hide();

    m_panelChannelArea = new QWidget(m_client);
    m_panelChannelArea->setObjectName(QStringLiteral("PanelChannelArea"));
    auto *chLayout = new QVBoxLayout(m_panelChannelArea);
    chLayout->setContentsMargins(0, 0, 0, 0);
    m_channelScroll = new QScrollArea(m_panelChannelArea);
    // The channel table widget follows the scroll area's width.
    m_channelScroll->setWidgetResizable(true);
    chLayout->addWidget(m_channelScroll);
    fillWith(m_panelChannelArea, CommandAreaColor);
    m_panelChannelArea->hide();
}

void TMainForm::buildFloatingMenus()
{
    struct TFloatButton
    {
        const char *Name, *Key, *German;
        TGlyph Glyph;
        std::function<void()> Run;
        QKeySequence Keys = {};
    };
    // Same row layout as the file buttons. The widths 90 and 119 take three and four buttons,
    // whose last starts at 60 or 90.
    auto make = [this](const char *name, int width, const std::vector<TFloatButton> &buttons) {
        auto *menu = new QWidget(m_client);
        menu->setObjectName(QLatin1String(name));
        fillWith(menu, CommandAreaColor);
        int x = 0;
        for (const TFloatButton &b : buttons) {
            auto *btn = new TIconButton(menu);
            btn->setObjectName(QLatin1String(b.Name));
            btn->SetAlpha(CommandAreaColor);
            btn->SetNormalColor(CommandAreaColor);
            btn->SetPicture(DrawGlyph(b.Glyph, 27, CommandAreaColor));
            btn->setGeometry(x, 0, 29, 29);
            addKeyTip(btn, b.Key, b.German, b.Keys);
            connect(btn, &TIconButton::Click, this, b.Run);
            x += 30;
        }
        menu->resize(width, 29);
        menu->hide();
        return menu;
    };
    // Connecting from a floating menu first selects the run tab.
    const auto connectAll = [this] { ButtonFWConnectClick(); };
    const auto disconnectAll = [this] { ButtonDisconnectClick(); };
    m_fullWindowMenu = make(
        "FullWindowMenu", 90,
        {{"ButtonFWConnect", "ulangstrings.sbuttonconnect", "Verbinden", TGlyph::Connect,
          connectAll, TMainKeys::Connect()},
         {"ButtonFWDisconnect", "ulangstrings.sbuttondisconnect", "Trennen",
          TGlyph::Disconnect, disconnectAll, TMainKeys::Connect()},
         {"ButtonStopFullWindow", "tmainform.buttonstopfullwindow.hint", "Vollfenster beenden",
          TGlyph::StopFullWindow, [this] { m_viewMode.StopFullWindow(); }}});
    m_fullScreenMenu = make(
        "FullScreenMenu", 119,
        {{"ButtonFSConnect", "ulangstrings.sbuttonconnect", "Verbinden", TGlyph::Connect,
          connectAll, TMainKeys::Connect()},
         {"ButtonFSDisconnect", "ulangstrings.sbuttondisconnect", "Trennen",
          TGlyph::Disconnect, disconnectAll, TMainKeys::Connect()},
         {"ButtonStopFullScreen", "tmainform.buttonstopfullscreen.hint", "Vollbild beenden",
          TGlyph::StopFullScreen, [this] { m_viewMode.StopFullScreen(); }},
         {"ButtonFSClose", "tmainform.buttonfsclose.hint", "Programm beenden", TGlyph::Close,
          [this] { close(); }, TMainKeys::Quit()}});
}

// Called on every client resize. The side panels and floating menus overlay Panel1 and are raised
// above it; they do not take room from it.
void TMainForm::layoutClient()
{
    const int w = m_client->width();
    const int h = m_client->height();
    // The command area is hidden in full modes, and the work area then starts at the top.
    const bool commandArea = !m_menue->isHidden();
    const int top = commandArea ? CommandAreaHeight : 0;
    if (commandArea) {
        m_menue->setGeometry(0, 0, w, CommandAreaHeight);
        // For example, w = 974 gives the tab bar a width of 719. std::max keeps the width at 0 in
        // narrow windows.
        m_tabBar->setGeometry(120, 0, std::max(0, w - 120 - TabBarRightMargin), 30);
        // The file button follows the last tab, whose right end changes with the captions.
        m_iconFile->setGeometry(120 + tabsRight() + FileButtonGap, 0, 29, 29);
        m_iconFile->raise();
        placeStatusBox();
        m_iconExtras->setGeometry(w - ExtrasLeftFromRight, 0, 29, 29);
        // It is placed here only while it sits on the command area; under any other parent it
        // keeps its position.
        if (m_alive->parentWidget() == m_menue)
            m_alive->move(w - TViewMode::AliveRightOffset, TViewMode::AliveTop);
        m_menueBar->setGeometry(0, 30, w, 90);
    }
    m_panel1->setGeometry(0, top, w, std::max(0, h - top));
    m_panelProperties->setGeometry(w - SidePanelWidth, top, SidePanelWidth, std::max(0, h - top));
    m_panelChannelArea->setGeometry(w - SidePanelWidth, top, SidePanelWidth,
                                    std::max(0, h - top));
    m_panelProperties->raise();
    m_panelChannelArea->raise();
    // The floating menus always sit at the top right, whichever of them is visible.
    m_fullWindowMenu->move(w - m_fullWindowMenu->width(), 0);
    m_fullScreenMenu->move(w - m_fullScreenMenu->width(), 0);
    m_fullWindowMenu->raise();
    m_fullScreenMenu->raise();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes of the client widget are the only reason for the layout pass.
    if (watched == m_client && event->type() == QEvent::Resize) {
        layoutClient();
    } else if (event->type() == QEvent::KeyPress
               && (watched == m_editSimulateRecv || watched == m_editSimulateSend)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in a simulation field runs it; the key goes no further.
            if (watched == m_editSimulateRecv)
                BitBtnRecvSimuClick();
            else
                BitBtnSendSimuClick();
            // Returning true keeps Enter from reaching the line edit or any default button.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::updateMinimumSize()
{
    // Every mode tab must stay clear of the status box and every ribbon group must be
    // reachable; below that width the tabs from "Bearbeiten" on could not be clicked.
    int widest = 0;
    // The widest of the four state texts decides, so no state later clips a tab.
    for (TConnectState state : {TConnectState::Disconnected, TConnectState::Connecting,
                                TConnectState::Connected, TConnectState::Interrupted})
        widest = std::max(widest, StatusBoxWidth(QStr(ConnectStateText(state))));
    // 120 + tabsRight() + max(135, 33 + 5 + widest + 30). For example, widest = 100 gives 168,
    // which beats 135.
    int width = 120 + tabsRight()
                + std::max(TabBarRightMargin,
                           FileButtonRoom + StatusGapToTabs + widest + StatusRightMargin);
    // A ribbon page wider than that raises the minimum.
    for (TRibbonPage *page : m_pages)
        width = std::max(width, page->ContentWidth());
    setMinimumSize(width, CommandAreaHeight + MinWorkAreaHeight);
}

int TMainForm::tabsRight() const
{
    // Tabs start at 2, one pixel apart; the selected one stands 2 pixels out.
    int right = 2 + 2;
    // For example, widths 80 and 90 give 4 + 81 + 91 = 176.
    for (int w : m_tabBar->Widths())
        right += w + 1;
    return right;
}

int TMainForm::StatusBoxWidth(const QString &text) const
{
    const QFontMetrics metrics(m_statusLabel->font());
    // For example, a text of 150 pixels gives 162; one of 50 gives 100.
    return std::max(StatusMinWidth, metrics.horizontalAdvance(text) + StatusTextPadding);
}

void TMainForm::placeStatusBox()
{
    const int width = StatusBoxWidth(m_statusLabel->text());
    // The right edge stays 30 from the window's edge, so a longer text widens the box to the left.
    const int left = m_menue->width() - StatusRightMargin - width;
    // y 4, height 22: centred in the 30-pixel tab row.
    m_connectStatus3->setGeometry(left, 4, width, 22);
    m_statusLabel->setGeometry(left, 4, width, 22);
    m_statusLabel->raise();
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // Escape is the way out a user expects, also where the floating menu is out of reach.
    if (event->key() == Qt::Key_Escape && m_viewMode.State() != TViewMode::vmNormal) {
        // Escape leaves whichever full mode is active. In normal view it goes on to Qt.
        if (m_viewMode.State() == TViewMode::vmFullScreen)
            m_viewMode.StopFullScreen();
        else
            m_viewMode.StopFullWindow();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // An empty title is not passed on.
    if (event->type() == QEvent::WindowTitleChange && !windowTitle().isEmpty()) {
        // The desktop's task list shows the application name: it follows the project.
        QGuiApplication::setApplicationDisplayName(windowTitle());
        // The platform title was composed with the old name; compose it again.
        if (QWindow *handle = windowHandle())
            handle->setTitle(windowTitle());
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The assertion acts only in debug builds. In a release build, a form without an owner closes
    // without asking.
    Q_ASSERT_X(m_owner, "TMainForm::closeEvent", "no owner set to ask before closing");
    if (m_owner && !m_owner->MayClose()) {
        event->ignore();
        return;
    }
    // Reached only when the close is accepted; an ignored close keeps the connection.
    Terminal().Disconnect();
    event->accept();
}

// ---- views and side panels ---------------------------------------------------

void TMainForm::SetView(TWorkView view, QWidget *widget)
{
    // A null widget, or the one already installed, changes nothing.
    const auto i = static_cast<size_t>(view);
    QWidget *old = m_views[i];
    if (!widget || widget == old)
        return;
    // Taken before the swap, because removing the old widget changes the current one.
    const bool current = m_viewStack->currentWidget() == old;
    widget->setParent(m_panel1);
    // Inserted at the same index before the old one is removed, so stack index i stays view i.
    m_viewStack->insertWidget(static_cast<int>(i), widget);
    m_viewStack->removeWidget(old);
    m_views[i] = widget;
    if (current)
        m_viewStack->setCurrentWidget(widget);
    // The placeholder is ours; a view installed before stays with its owner, hidden.
    if (old == m_placeholders[i]) {
        m_placeholders[i] = nullptr;
        old->deleteLater();
    } else {
        old->hide();
    }
}

void TMainForm::ShowView(TWorkView view)
{
    m_viewStack->setCurrentWidget(m_views[static_cast<size_t>(view)]);
}

TWorkView TMainForm::CurrentView() const
{
    // Relies on stack index i being TWorkView i, which SetView keeps.
    return static_cast<TWorkView>(m_viewStack->currentIndex());
}

void TMainForm::SetPropertyContent(QWidget *widget)
{
    widget->setParent(m_panelProperties);
    m_panelProperties->layout()->addWidget(widget);
}

void TMainForm::ShowPropertyPanel(bool show)
{
    m_panelProperties->setVisible(show);
    if (show)
        m_panelProperties->raise();
}

void TMainForm::SetChannelTableContent(QWidget *widget)
{
    m_channelScroll->setWidget(widget);
}

void TMainForm::ShowChannelArea(bool show)
{
    m_panelChannelArea->setVisible(show);
    if (show)
        m_panelChannelArea->raise();
}

void TMainForm::SetConsoleColors(uint32_t fontBgr, uint32_t backBgr)
{
    m_consFontColor->SetBrushColor(fontBgr);
    m_consBackColor->SetBrushColor(backBgr);
}

// ---- commands ----------------------------------------------------------------

void TMainForm::tabChanged(int index)
{
    // The ribbon page follows the tab by index.
    m_menueBar->setCurrentIndex(index);
    // Delete and Ctrl+A act on instruments only in edit mode; elsewhere the keys stay
    // with the control that has the focus.
    if (m_actDelete) {
        m_actDelete->setEnabled(index == 1);
        m_actMarkAll->setEnabled(index == 1);
    }
    // When a mode switch listens, it chooses the views itself. The fallback below is used only
    // when no one is connected.
    if (isSignalConnected(QMetaMethod::fromSignal(&TMainForm::ModeChange))) {
        emit ModeChange(index);
        return;
    }
    // A window without a mode switch still shows the view of each tab.
    static constexpr TWorkView views[] = {TWorkView::RunSheet, TWorkView::RunSheet,
                                          TWorkView::Console, TWorkView::Terminal,
                                          TWorkView::Interface};
    // The edit tab (1) shows the run sheet too.
    ShowView(views[index]);
}

void TMainForm::popupUnder(QWidget *button, QMenu *menu)
{
    // 2 pixels below the button, mapped from its parent's coordinates, in which x() and y() are
    // given.
    const QPoint at(button->x(), button->y() + button->height() + 2);
    menu->popup(button->parentWidget()->mapToGlobal(at));
}

void TMainForm::addPort(void (TMainForm::*added)())
{
    // A port kind is added only while disconnected; otherwise the click is dropped.
    if (!Terminal().Connected())
        emit(this->*added)();
}

void TMainForm::ButtonConnectClick()
{
    Terminal().Connect();
}

void TMainForm::ButtonDisconnectClick()
{
    Terminal().Disconnect();
}

void TMainForm::ButtonFWConnectClick()
{
    // A connect from the floating menus always lands on the run tab.
    if (m_tabBar->ItemIndex() != 0)
        m_tabBar->SetItemIndex(0);
    Terminal().Connect();
}

void TMainForm::ConnectKeyPress()
{
    // Toggles: while connected, F5 disconnects.
    if (Terminal().Connected()) {
        ButtonDisconnectClick();
        return;
    }
    // Formulas are compiled on leaving edit mode; the other tabs may stay.
    if (m_tabBar->ItemIndex() == 1)
        m_tabBar->SetItemIndex(0);
    ButtonConnectClick();
}

void TMainForm::ButtonValResetClick()
{
    // The terminal is reset first, then the instruments, then the memory functions.
    Terminal().ResetValues();
    emit ResetInstruments();
    emit ResetMemory();
}

void TMainForm::BitBtnRecvSimuClick()
{
    const std::string text = m_editSimulateRecv->text().toStdString();
    const bool delivered = Terminal().SimulateReceive(text);
    // Kind 1 when delivered, kind 3 when not.
    m_panelRecvSimu->Flash(delivered ? 1 : 3);
}

void TMainForm::BitBtnSendSimuClick()
{
    // While disconnected, SimulateSend is not called and the strip flashes kind 2.
    const bool sent = Terminal().Connected()
                      && Terminal().SimulateSend(m_editSimulateSend->text().toStdString());
    m_panelSendSimu->Flash(sent ? 1 : 2);
}

// ---- IHubWindow --------------------------------------------------------------

void TMainForm::ShowConnectState(TConnectState state)
{
    m_connectStatus3->SetBrushColor(ConnectStateColor(state));
    m_statusLabel->setText(QStr(ConnectStateText(state)));
    // The box may grow or shrink with each state's text.
    placeStatusBox(); // no state's text is clipped
    if (state == TConnectState::Connecting) {
        // Opening the ports may take a moment; show the state before it starts.
        m_connectStatus3->repaint();
        m_statusLabel->repaint();
    }
}

// The mark is black or white. When it is shown, it is raised above whatever covers it.
void TMainForm::ShowAlive(bool visible, bool white)
{
    m_alive->SetBrushColor(white ? 0xFFFFFF : 0x000000);
    m_alive->setVisible(visible);
    if (visible)
        m_alive->raise();
}

void TMainForm::ShowInterfacePage()
{
    // Index 4 is the interface tab.
    m_tabBar->SetItemIndex(4);
}

void TMainForm::MenueLangUpdate()
{
    // The captions go first; their new widths feed the file button's place and updateMinimumSize
    // below.
    m_tabBar->SetCaptions(tabCaptions());
    for (const TText &t : m_texts)
        t.Set(QResStr(t.Key, t.German));
    for (TRibbonPage *page : m_pages)
        page->Relayout();
    m_about->FillTexts();
    fillRecentMenu();
    // The status text is set again in the new language.
    ShowConnectState(Terminal().State());
    updateMinimumSize();
    update();
}

// ---- file menu ---------------------------------------------------------------

QAction *TMainForm::menuAction(QMenu *menu, const char *name, const char *key,
                               const char *german, const QKeySequence &keys)
{
    // A null menu gives a window-only key; a null key gives an action without text.
    auto *a = new QAction(this);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(keys);
    // On the window, not only in the menu: the keys work while the menu is closed and
    // while the command area is hidden.
    a->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window itself, which makes the shortcut live even with no menu
    // showing.
    addAction(a);
    if (menu)
        menu->addAction(a);
    if (key)
        addText(key, german, [a](const QString &t) { a->setText(t); });
    return a;
}

void TMainForm::buildFileMenu()
{
    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("PopupMenuFile"));
    connect(menuAction(m_fileMenu, "MenuItem_New", "tmainform.menuitem_new.caption", "Neu",
                       TMainKeys::New()),
            &QAction::triggered, this, &TMainForm::NewProjectClick);
    connect(menuAction(m_fileMenu, "MenuItem_Open", "tmainform.menuitem_open.caption",
                       "Öffnen...", TMainKeys::Open()),
            &QAction::triggered, this, &TMainForm::OpenProjectClick);
    connect(menuAction(m_fileMenu, "MenuItem_Save", "tmainform.menuitem_save.caption",
                       "Speichern", TMainKeys::Save()),
            &QAction::triggered, this, &TMainForm::SaveProjectClick);
    connect(menuAction(m_fileMenu, "MenuItem_SaveAs", "tmainform.menuitem_saveas.caption",
                       "Speichern unter...", TMainKeys::SaveAs()),
            &QAction::triggered, this, &TMainForm::SaveProjectAsClick);
    m_fileMenu->addSeparator();
    // The title comes from addText, so it follows language changes.
    m_recentMenu = m_fileMenu->addMenu(QString());
    m_recentMenu->setObjectName(QStringLiteral("MenuItem_Recent"));
    addText("tmainform.menuitem_recent.caption", "Zuletzt geöffnet",
            [this](const QString &t) { m_recentMenu->setTitle(t); });
    // A file may have gone since the list was last shown.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TMainForm::fillRecentMenu);
    m_fileMenu->addSeparator();
    connect(menuAction(m_fileMenu, "MenuItem_Quit", "tmainform.menuitem_quit.caption",
                       "Beenden", TMainKeys::Quit()),
            &QAction::triggered, this, [this] { close(); });

    // Keys without a menu entry; their buttons are on the ribbon pages.
    m_actDelete = menuAction(nullptr, "ActionDelete", nullptr, nullptr, TMainKeys::Delete());
    connect(m_actDelete, &QAction::triggered, this, &TMainForm::DeleteMarkedClick);
    m_actMarkAll = menuAction(nullptr, "ActionMarkAll", nullptr, nullptr, TMainKeys::MarkAll());
    connect(m_actMarkAll, &QAction::triggered, this, &TMainForm::MarkAllClick);
    // The same rule as tabChanged, applied once for the tab selected at start.
    m_actDelete->setEnabled(m_tabBar->ItemIndex() == 1);
    m_actMarkAll->setEnabled(m_tabBar->ItemIndex() == 1);
    QAction *connectKey = menuAction(nullptr, "ActionConnect", nullptr, nullptr,
                                     TMainKeys::Connect());
    connect(connectKey, &QAction::triggered, this, &TMainForm::ConnectKeyPress);
    // Fills the submenu once at start, so its remove and clear entries exist.
    fillRecentMenu();
}

void TMainForm::SetRecentProjects(const QStringList &files)
{
    m_recentFiles = files;
    fillRecentMenu();
}

void TMainForm::fillRecentMenu()
{
    // The entry being chosen may be what refills the list: the old entries go once
    // its signal has returned.
    for (QAction *a : m_recentMenu->actions()) {
        // deleteLater rather than delete: the action being triggered may be one of these.
        m_recentMenu->removeAction(a);
        // Until it is deleted, the old action would otherwise still be found by its name.
        a->setObjectName(QString()); // found by name no more
        if (a->menu())
            a->menu()->deleteLater();
        else
            a->deleteLater();
    }
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const QString file = m_recentFiles[i];
        // Entries 1 to 9 are reached by their digit, the tenth by 0.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QAction *a = m_recentMenu->addAction(number + QStringLiteral("  ") + menuText(file));
        a->setObjectName(QStringLiteral("MenuItem_RecentFile"));
        a->setData(file);
        // A missing file stays listed, but disabled.
        a->setEnabled(QFileInfo::exists(file));
        // The file is captured by value, so the entry still knows its file after m_recentFiles
        // changes.
        connect(a, &QAction::triggered, this, [this, file] { emit RecentProjectChosen(file); });
    }
    if (!m_recentFiles.isEmpty())
        m_recentMenu->addSeparator();
    QMenu *remove = m_recentMenu->addMenu(
        QResStr("tmainform.menuitem_recentremove.caption", "Aus der Liste entfernen"));
    remove->setObjectName(QStringLiteral("MenuItem_RecentRemove"));
    // The remove submenu is always present, but disabled while the list is empty.
    remove->setEnabled(!m_recentFiles.isEmpty());
    for (const QString &file : m_recentFiles) {
        QAction *a = remove->addAction(menuText(file));
        a->setObjectName(QStringLiteral("MenuItem_RecentRemoveFile"));
        a->setData(file);
        connect(a, &QAction::triggered, this,
                [this, file] { emit RecentProjectRemoveClick(file); });
    }
    QAction *clear = m_recentMenu->addAction(
        QResStr("tmainform.menuitem_recentclear.caption", "Liste leeren"));
    clear->setObjectName(QStringLiteral("MenuItem_RecentClear"));
    // Clearing is disabled on an empty list.
    clear->setEnabled(!m_recentFiles.isEmpty());
    connect(clear, &QAction::triggered, this, &TMainForm::RecentProjectsClearClick);
}
