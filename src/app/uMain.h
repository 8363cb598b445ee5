// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/uViewMode.h"
#include "core/uHubInterfaces.h"

class QAction;
class QCheckBox;
class QSlider;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class TFormAbout;
class TIconButton;
class TRibbonButton;
class QSpinBox;
class TRibbonPage;
class TTabBar;
enum class TGlyph;

// A filled rectangle with an optional one-pixel outline, like a shape control; reports
// clicks and whether the mouse is over it.
class TShapePanel final : public QWidget
{
    Q_OBJECT
public:
    explicit TShapePanel(QWidget *parent = nullptr);

    uint32_t BrushColor() const { return m_brush; }
    void SetBrushColor(uint32_t bgr);
    // Outline colour, or no outline.
    void SetPenColor(uint32_t bgr);
    void ClearPen();
    bool HasPen() const { return m_hasPen; }
    uint32_t PenColor() const { return m_pen; }

signals:
    void Click();
    void Hovered(bool over);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    uint32_t m_brush = 0xFFFFFF;
    uint32_t m_pen = 0;
    bool m_hasPen = false;
};

// The 4-pixel strip above a simulation field: a short coloured bar runs along it to
// tell whether the simulated frame went through (1 green, 2 yellow, 3 red).
class TSimuStrip final : public QWidget
{
    Q_OBJECT
public:
    explicit TSimuStrip(QWidget *parent = nullptr);

    void Flash(int kind);
    // Kind of the newest bar still running, 0 when none runs.
    int Kind() const { return m_bars.empty() ? 0 : m_bars.back().Kind; }

    static uint32_t KindColor(int kind);
    static constexpr int BarWidth = 40;
    static constexpr int Steps = 6;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    struct TBar
    {
        int Kind = 0;
        int Left = 0;
        int Steps = 0;
    };
    std::vector<TBar> m_bars;
    QTimer m_timer;
};

// The keys of the window's commands. They work wherever the focus is in the window,
// except that a text field being typed in keeps the keys it uses itself.
struct TMainKeys
{
    static QKeySequence New();
    static QKeySequence Open();
    static QKeySequence Save();
    static QKeySequence SaveAs();
    static QKeySequence Quit();
    static QKeySequence Delete();
    static QKeySequence MarkAll();
    static QKeySequence Connect();
    // "Speichern (Ctrl+S)": a button's hint with its key, written the same in every
    // language (the menus write it the platform's way, in German "Strg+S").
    static QString WithKeys(const QString &text, const QKeySequence &keys);
};

// The four views of the work area; exactly one is visible.
enum class TWorkView { RunSheet = 0, Interface = 1, Terminal = 2, Console = 3 };

// Asked by the main window before it closes; the window cannot know whether the
// project has unsaved changes.
class IMainFormOwner
{
public:
    virtual ~IMainFormOwner() = default;
    // False keeps the window open.
    virtual bool MayClose() = 0;
};

// The main window: the command area with file buttons, mode tabs, connection status and
// one ribbon page per mode; the work area with its four views and the two side panels;
// the floating menus of the full-window and full-screen views.
class TMainForm final : public QMainWindow, public IHubWindow, private IWorkAreaLayout
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Asked before the window closes; must be set before the window can be closed.
    void SetOwner(IMainFormOwner *owner) { m_owner = owner; }

    // A menu entry offers its instrument class only once the class can be created;
    // choosing it emits AddInstrument.
    void SetInstrumentAvailable(const std::string &className, bool available);
    QAction *InstrumentAction(const std::string &className) const;
    QMenu *InstrumentMenu(int index) const { return m_instMenus.at(static_cast<size_t>(index)); }
    QMenu *ExtrasMenu() const { return m_extrasMenu; }
    // The file menu of the command area: the project commands with their keys and the
    // projects used last.
    QMenu *FileMenu() const { return m_fileMenu; }
    QMenu *RecentMenu() const { return m_recentMenu; }
    // The list "Zuletzt geöffnet" shows, most recent first; a file that is gone is
    // shown but cannot be chosen.
    void SetRecentProjects(const QStringList &files);

    // Work area and side panels.
    void SetView(TWorkView view, QWidget *widget);
    QWidget *View(TWorkView view) const { return m_views.at(static_cast<size_t>(view)); }
    void ShowView(TWorkView view);
    TWorkView CurrentView() const;
    void SetPropertyContent(QWidget *widget);
    void ShowPropertyPanel(bool show);
    void SetChannelTableContent(QWidget *widget);
    void ShowChannelArea(bool show);
    QWidget *PanelProperties() const { return m_panelProperties; }
    QWidget *PanelChannelArea() const { return m_panelChannelArea; }
    QWidget *Panel1() const { return m_panel1; }
    QWidget *Menue() const { return m_menue; }

    TTabBar *TabBar() const { return m_tabBar; }
    QStackedWidget *MenueBar() const { return m_menueBar; }
    TViewMode &ViewMode() { return m_viewMode; }
    // The width of the connection status box showing the text: 100, or more when the
    // text needs it.
    int StatusBoxWidth(const QString &text) const;
    TFormAbout *FormAbout() const { return m_about; }
    QCheckBox *CheckBoxCompileState() const { return m_checkCompileState; }
    // The grid of edit mode on the edit page.
    QCheckBox *CheckBoxGrid() const { return m_checkGrid; }
    QSpinBox *SpinGridSize() const { return m_spinGrid; }
    // Enables the arrange buttons that have enough marked instruments to act on.
    void ShowMarkCount(int marked);
    // The run page's group "Wiedergabe": shown while a replay port is connected, with
    // its state and position (0..1).
    void ShowReplay(bool visible, bool playing, double position);
    QSlider *ReplaySlider() const { return m_replaySlider; }
    QCheckBox *CheckBoxConsActive() const { return m_checkConsActive; }
    QCheckBox *CheckBoxConsRec() const { return m_checkConsRec; }
    QCheckBox *CheckBoxTermActive() const { return m_checkTermActive; }
    QComboBox *ComboPortChoice() const { return m_comboPortChoice; }
    // The frames behind "Terminal aktiv", "Konsole aktiv" and "Dateiaufzeichnung"; the
    // views colour them by state.
    QWidget *StatusFrame() const { return m_statusFrame; }
    QWidget *StatusFrame1() const { return m_statusFrame1; }
    QWidget *StatusFrameConsRec() const { return m_statusFrameConsRec; }
    void SetConsoleColors(uint32_t fontBgr, uint32_t backBgr);

    // Sets every text of the window again from the resource strings.
    void MenueLangUpdate();
    // The edit page's undo and redo buttons: whether there is a step, and its name for
    // the tooltip.
    void ShowUndoState(bool canUndo, const QString &undoStep, bool canRedo,
                       const QString &redoStep);
    QAction *UndoAction() const { return m_actUndo; }
    QAction *RedoAction() const { return m_actRedo; }

    // The commands of the ribbon, also reachable from the start-up code.
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    void ButtonFWConnectClick();
    // F5: connects from any tab (leaving edit mode for run mode first), or disconnects.
    void ConnectKeyPress();
    void ButtonValResetClick();
    void BitBtnRecvSimuClick();
    void BitBtnSendSimuClick();

    // IHubWindow
    void ShowConnectState(TConnectState state) override;
    void ShowAlive(bool visible, bool white) override;
    void ShowInterfacePage() override;

    static constexpr int CommandAreaHeight = 120;
    static constexpr int SidePanelWidth = 400;
    // Room left for the work area at the window's minimum size.
    static constexpr int MinWorkAreaHeight = 200;

signals:
    // File buttons and their keys.
    void NewProjectClick();
    void OpenProjectClick();
    void SaveProjectAsClick();
    void SaveProjectClick();
    // The mode switch, after the ribbon page of the new tab is shown.
    void ModeChange(int tab);
    void DeleteMarkedClick();
    // Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y, or the edit page's buttons.
    void UndoClick();
    void RedoClick();
    // Ctrl+A in edit mode.
    void MarkAllClick();
    // An entry of "Zuletzt geöffnet" chosen, removed from the list, or the list cleared.
    void RecentProjectChosen(const QString &file);
    void RecentProjectRemoveClick(const QString &file);
    void RecentProjectsClearClick();
    void ChannelTableClick();
    void BackgroundClick();
    void AddInstrument(const QString &className);
    // An arrange button of the edit page (a TArrange value).
    void ArrangeClick(int kind);
    void GridChanged(bool on, int size);
    // Reset values, after the channels: every instrument's ResetValue, then all memory
    // functions.
    void ResetInstruments();
    void ResetMemory();
    void CompileStateChanged(bool show);
    void LanguageChosen(const QString &code);
    // Console page.
    void ConsoleActiveChanged(bool on);
    void ConsoleRecordingChanged(bool on);
    void ConsoleClearClick();
    void ConsoleFontColorClick();
    void ConsoleBackColorClick();
    void ConsoleFontClick();
    void ConsoleFileClick();
    // Terminal page.
    void TerminalActiveChanged(bool on);
    void TerminalClearClick();
    void TerminalPortChosen(int index);
    // Interface page; adding a port is only offered while disconnected.
    void PortRemoveClick();
    void PortAddSerialClick();
    void PortAddUDPClick();
    void PortAddURLClick();
    void PortAddMQTTClick();
    void PortAddModbusClick();
    void PortAddReplayClick();
    void ReplayPlayPauseClick();
    // The position slider of the run page was moved to this share of the file.
    void ReplaySeek(double position);
    void ConnectionTestClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TText
    {
        const char *Key;
        const char *German;
        std::function<void(const QString &)> Set;
    };

    void buildCommandArea();
    void buildWorkArea();
    void buildFloatingMenus();
    void buildPageRun();
    void buildPageEdit();
    void buildPageConsole();
    void buildPageTerm();
    void buildPageInterface();
    void buildInstrumentMenus();
    void buildExtrasMenu();
    void buildFileMenu();
    void fillRecentMenu();
    void addKeyTip(QWidget *w, const char *key, const char *german, const QKeySequence &keys);
    QAction *menuAction(QMenu *menu, const char *name, const char *key, const char *german,
                        const QKeySequence &keys);
    int tabsRight() const;
    TRibbonPage *addPage(const char *name);
    TRibbonButton *smallButton(QWidget *parent, const char *name, const char *key,
                               const char *german, TGlyph glyph);
    TRibbonButton *largeButton(QWidget *parent, const char *name, const char *key,
                               const char *german, TGlyph glyph);
    QLabel *groupLabel(TRibbonPage *page, const char *key, const char *german);
    QCheckBox *checkBox(QWidget *parent, const char *name, const char *key, const char *german);
    QPlainTextEdit *helpMemo(QWidget *parent, const char *name, const char *key,
                             const char *german);
    QWidget *simulationRow(QWidget *parent, bool receive);
    void addText(const char *key, const char *german, std::function<void(const QString &)> set);
    void layoutClient();
    void PlaceWorkArea() override { layoutClient(); }
    void updateMinimumSize();
    void placeStatusBox();
    void tabChanged(int index);
    void popupUnder(QWidget *button, QMenu *menu);
    QWidget *statusFrame(QWidget *parent, const char *name, QCheckBox *box);
    void addPort(void (TMainForm::*added)());

    QWidget *m_client = nullptr;
    QWidget *m_menue = nullptr;
    TTabBar *m_tabBar = nullptr;
    TShapePanel *m_connectStatus3 = nullptr;
    QLabel *m_statusLabel = nullptr;
    TShapePanel *m_alive = nullptr;
    TIconButton *m_iconExtras = nullptr;
    QStackedWidget *m_menueBar = nullptr;
    std::vector<TRibbonPage *> m_pages;
    QWidget *m_panel1 = nullptr;
    QStackedLayout *m_viewStack = nullptr;
    std::array<QWidget *, 4> m_views{};
    std::array<QWidget *, 4> m_placeholders{};
    QWidget *m_panelProperties = nullptr;
    QWidget *m_panelChannelArea = nullptr;
    QScrollArea *m_channelScroll = nullptr;
    QWidget *m_fullWindowMenu = nullptr;
    QWidget *m_fullScreenMenu = nullptr;

    QLineEdit *m_editSimulateRecv = nullptr;
    QLineEdit *m_editSimulateSend = nullptr;
    TSimuStrip *m_panelRecvSimu = nullptr;
    TSimuStrip *m_panelSendSimu = nullptr;
    QCheckBox *m_checkCompileState = nullptr;
    QLabel *m_replayGroup = nullptr;
    QCheckBox *m_checkGrid = nullptr;
    QSpinBox *m_spinGrid = nullptr;
    std::vector<std::pair<TRibbonButton *, int>> m_arrangeButtons; // with the marks each needs
    TRibbonButton *m_replayPlay = nullptr;
    QSlider *m_replaySlider = nullptr;
    bool m_replayPlaying = false;
    QCheckBox *m_checkConsActive = nullptr;
    QCheckBox *m_checkConsRec = nullptr;
    QCheckBox *m_checkTermActive = nullptr;
    QComboBox *m_comboPortChoice = nullptr;
    TShapePanel *m_consFontColor = nullptr;
    TShapePanel *m_consBackColor = nullptr;
    QWidget *m_statusFrame = nullptr;
    QWidget *m_statusFrame1 = nullptr;
    QWidget *m_statusFrameConsRec = nullptr;
    IMainFormOwner *m_owner = nullptr;

    std::array<QMenu *, 6> m_instMenus{};
    std::map<std::string, QAction *> m_instActions;
    QMenu *m_extrasMenu = nullptr;
    TIconButton *m_iconFile = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QStringList m_recentFiles;
    QAction *m_actDelete = nullptr;
    QAction *m_actMarkAll = nullptr;
    TFormAbout *m_about = nullptr;

    std::vector<TText> m_texts;
    void updateUndoTips();
    TRibbonButton *m_buttonUndo = nullptr;
    TRibbonButton *m_buttonRedo = nullptr;
    QAction *m_actUndo = nullptr;
    QAction *m_actRedo = nullptr;
    QString m_undoStep;
    QString m_redoStep;
    TViewMode m_viewMode;
};
