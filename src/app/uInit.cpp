// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uInit.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

#include "app/uCmdArgs.h"
#include "app/uEditUndo.h"
#include "app/uLangUpdate.h"
#include "app/uMain.h"
#include "app/uModeSwitch.h"
#include "app/uQtDialogs.h"
#include "app/uSettings.h"
#include "app/uTabBar.h"
#include "core/uFilePaths.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "core/uVirtualTickCount64.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "formula/UCalculate.h"
#include "formula/uFormulaEngine.h"
#include "formula/UFunctions.h"
#include "formula/uMemFunctions.h"
#include "instruments/uZDClasses.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPortRecords.h"
#include "ports/uReplayPort.h"
#include "ports/uPorts.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyForm.h"
#include "qtedge/uPacer.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uChannelTable.h"
#include "sheets/uCopyPaste.h"
#include "sheets/uEditMode.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "views/uConsoleSheet.h"
#include "views/uTermSheet.h"

namespace {


// The formula function sheet: it may run on a receive thread under HubLock, so it
// only records the wish and lets the GUI thread switch the tab. A flood of values
// would otherwise queue one switch per evaluation and keep the GUI thread busy with
// switches long overtaken: only the newest wish waits, behind at most one queued
// call. The sheet count changes only in edit mode, when no frame is computed.
class TSheetSwitcher final : public ISheetSwitcher
{
public:
    // Called by the formula engine's sheet function. For a valid index it returns that index at
    // once, before the tab has changed, and leaves the switch itself to applyWish on the GUI
    // thread.
    int ActivateSheet(long long index) override
    {
        // Any index outside the known sheet count, negative ones included, changes nothing. For
        // example, with 3 sheets, index 3 or -1 returns the index already held as active.
        if (index < 0 || index >= m_count.load())
            return m_active.load();
        const int i = static_cast<int>(index);
        // Stored at once so that a later out-of-range call in the same run of values reports this
        // sheet, even though the GUI thread has not switched yet.
        m_active.store(i);
        // Overwrites any wish not yet applied, so only the newest index is carried out.
        m_wanted.store(i);
        // Stored before the flag is tested: a wake-up already queued, or one the GUI
        // thread is just starting, takes this wish with it.
        if (!m_wakeUpPosted.exchange(true))
            QMetaObject::invokeMethod(qApp, [this] { applyWish(); }, Qt::QueuedConnection);
        return i;
    }
    // GUI thread, whenever the sheets may have changed.
    void Update()
    {
        // Takes the count and the active index from the sheet list as it is now. If the active
        // sheet is not in the list, m_active keeps its old value.
        const auto &list = Sheets().SheetList;
        m_count.store(static_cast<int>(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == Sheets().ActiveSheet)
                m_active.store(static_cast<int>(i));
    }

private:
    // GUI thread: one switch per wake-up, to the newest wish.
    void applyWish()
    {
        // Cleared before the wish is taken, so a wish stored after this point
        // queues a wake-up of its own.
        m_wakeUpPosted.store(false);
        // Taking the wish and clearing it in one step means a wake-up that finds no wish does
        // nothing. The index is checked again against the list as it stands now, and nothing
        // happens while there is no tab strip.
        const int i = m_wanted.exchange(NoWish);
        if (i != NoWish && TabLeiste() && i < static_cast<int>(Sheets().SheetList.size()))
            TabLeiste()->SelectTab(i);
    }

    // Marks "no wish pending"; it can never collide with a real wish, because ActivateSheet stores
    // only indices of 0 and above.
    static constexpr int NoWish = -1;
    // Until the first Update, one sheet is assumed, so only index 0 is accepted.
    std::atomic<int> m_count{1};
    // The index ActivateSheet reports for an invalid request. It is set by both threads: by
    // ActivateSheet on a wish, and by Update from the sheet list.
    std::atomic<int> m_active{0};
    std::atomic<int> m_wanted{NoWish};
    // True from the moment a wake-up is queued until applyWish begins; while it is true, new
    // wishes ride on the queued call.
    std::atomic<bool> m_wakeUpPosted{false};
};

// Asked before the window closes: unsaved changes may keep it open.
class TFormOwner final : public IMainFormOwner
{
public:
    // False keeps the window open.
    bool MayClose() override;
};

// The objects start-up creates; they live until the program ends.
struct TAppParts
{
    // Raw pointers: the objects are parented to the window or its panels, or deleted in
    // ShutdownApplication, as CopyPaste is.
    TRunSheet *RunSheet = nullptr;
    TInterfaceSheet *Interface = nullptr;
    TTerm *Term = nullptr;
    TCaptureControl *Capture = nullptr;
    TTerminalSheet *TermSheet = nullptr;
    TPropertyForm *Properties = nullptr;
    TCons *Cons = nullptr;
    TConsoleSheet *ConsoleSheet = nullptr;
    TSettings *Settings = nullptr;
    TFileHandling *Files = nullptr;
    TRecentProjects *Recent = nullptr;
    TChannelTable *ChannelTable = nullptr;
    TCopyPaste *CopyPaste = nullptr;
    // Owned here; released last in ShutdownApplication, after the hub no longer uses it.
    std::unique_ptr<TPacer> Pacer;
    // Set only by CloseWithoutQuestion; it lets MayClose skip the question about unsaved changes.
    bool ClosingWithoutQuestion = false;
    // Handed to the formula engine in InitApplication and refreshed by the GUI thread whenever the
    // sheets or the mode change.
    TSheetSwitcher SheetSwitcher;
    // Made with the window, which the dialogs are modal over.
    std::optional<TQtDialogs> Dialogs;
    // Made once the window's parts exist; gone once they are being torn down.
    std::optional<TModeSwitch> ModeSwitch;
    TFormOwner FormOwner;
    // Handed to the property form in InitApplication.
    TPropertyHistory PropertyHistory;
};
// The single instance that start-up fills and ShutdownApplication partly empties. Every function
// below reads its parts from here.
TAppParts g_parts;

// Needs Files to exist, so a close before InitApplication has created it must not reach this.
bool TFormOwner::MayClose()
{
    return g_parts.ClosingWithoutQuestion || g_parts.Files->MayDiscardProject();
}

// A new project gets one serial port: the first device present, else the usual
// first USB adapter.
void addDefaultSerialPort()
{
    // NewPort is cast to TComPort only because it was asked for the Com kind. A null result leaves
    // the project without a default port.
    auto *port = static_cast<TComPort *>(PortList().NewPort(TPortKind::Com));
    if (!port)
        return;
    const std::vector<std::string> devices = SerialDeviceList();
    // A list whose first entry is "-" counts as no device found. For example, {"/dev/ttyACM0"}
    // gives that device, while {} or {"-"} gives /dev/ttyUSB0.
    port->Line.DeviceName = (!devices.empty() && devices.front() != "-") ? devices.front()
                                                                      : "/dev/ttyUSB0";
    // 115200 baud is the default rate of the new port.
    port->Line.BaudRate = 115200;
}

// Connects the window's commands to the file handling, the sheets, the ports and the panels. It
// reads g_parts.Files, Interface, RunSheet, ChannelTable, Properties and Settings, so
// InitApplication calls it only after all of these exist.
void wireMainForm(TMainForm &form)
{
    form.SetOwner(&g_parts.FormOwner);
    TFileHandling *files = g_parts.Files;
    QObject::connect(&form, &TMainForm::NewProjectClick, files, &TFileHandling::NewProject);
    QObject::connect(&form, &TMainForm::OpenProjectClick, files, &TFileHandling::OpenProject);
    QObject::connect(&form, &TMainForm::SaveProjectAsClick, files,
                     &TFileHandling::SaveProjectAs);
    QObject::connect(&form, &TMainForm::SaveProjectClick, files, &TFileHandling::SaveCurrent);
    // Ignored until ModeSwitch exists, that is, during start-up. The switcher is refreshed on both
    // sides of the change, because leaving or entering edit mode may change the sheet list it
    // checks indices against.
    QObject::connect(&form, &TMainForm::ModeChange, &form, [](int tab) {
        if (!g_parts.ModeSwitch)
            return;
        g_parts.SheetSwitcher.Update();
        g_parts.ModeSwitch->ModeChange(tab);
        g_parts.SheetSwitcher.Update();
    });
    QObject::connect(&form, &TMainForm::DeleteMarkedClick, &form,
                     [] { DeleteMarkedInstruments(); });
    QObject::connect(&form, &TMainForm::MarkAllClick, &form, [] { MarkAllOnActiveSheet(); });

    // The projects used last, as the settings file kept them from the last run.
    TRecentProjects *recent = g_parts.Recent = new TRecentProjects(&form);
    // Connected before Load, so a Changed emitted while loading already fills the form's menu.
    QObject::connect(recent, &TRecentProjects::Changed, &form,
                     [&form, recent] { form.SetRecentProjects(recent->Entries()); });
    recent->Load();
    // Every project file the file handling opens or saves moves into the recent list.
    QObject::connect(files, &TFileHandling::ProjectFileUsed, recent, &TRecentProjects::Add);
    QObject::connect(&form, &TMainForm::RecentProjectChosen, files,
                     [files](const QString &file) { files->OpenNamedProject(file.toStdString()); });
    QObject::connect(&form, &TMainForm::RecentProjectRemoveClick, recent,
                     &TRecentProjects::Remove);
    QObject::connect(&form, &TMainForm::RecentProjectsClearClick, recent,
                     &TRecentProjects::Clear);
    // The background listing and the channel table share the same area on the right, so each of
    // these commands hides the other one first.
    QObject::connect(&form, &TMainForm::BackgroundClick, &form, [] {
        g_parts.ChannelTable->HideTable();
        g_parts.Properties->ShowBackgroundListing(Sheets().ActiveSheet);
    });
    QObject::connect(&form, &TMainForm::ChannelTableClick, &form, [] {
        g_parts.Properties->HideListing();
        g_parts.ChannelTable->ShowTable();
    });
    QObject::connect(g_parts.ChannelTable, &TChannelTable::AreaWanted, &form,
                     &TMainForm::ShowChannelArea);
    QObject::connect(&form, &TMainForm::ResetInstruments, &form, [] {
        TSheet::ForAllInstruments([](TZDElement *el) { el->ResetValues(); });
    });
    // The hub lock keeps a receive thread from evaluating memory functions while they are reset.
    QObject::connect(&form, &TMainForm::ResetMemory, &form, [] {
        std::lock_guard lock(Terminal().HubLock);
        TMemFunction::ResetAll();
    });
    // The flag is set before the states are shown or hidden.
    QObject::connect(&form, &TMainForm::CompileStateChanged, &form, [](bool show) {
        SetCompileStateEnabled(show);
        if (show)
            ShowCompileStateAll();
        else
            HideCompileStateAll();
    });
    TInterfaceSheet *iface = g_parts.Interface;
    QObject::connect(&form, &TMainForm::PortRemoveClick, iface, &TInterfaceSheet::DeleteMarked);
    QObject::connect(&form, &TMainForm::PortAddSerialClick, iface,
                     [iface] { iface->AddPort(TPortKind::Com); });
    QObject::connect(&form, &TMainForm::PortAddUDPClick, iface,
                     [iface] { iface->AddPort(TPortKind::UDP); });
    QObject::connect(&form, &TMainForm::PortAddURLClick, iface,
                     [iface] { iface->AddPort(TPortKind::URL); });
    QObject::connect(&form, &TMainForm::PortAddMQTTClick, iface,
                     [iface] { iface->AddPort(TPortKind::MQTT); });
    QObject::connect(&form, &TMainForm::PortAddModbusClick, iface,
                     [iface] { iface->AddPort(TPortKind::Modbus); });
    QObject::connect(&form, &TMainForm::PortAddReplayClick, iface,
                     [iface] { iface->AddPort(TPortKind::Replay); });
    // The run page's player drives the first replay port while one is connected.
    auto firstReplay = []() -> TReplayPort * {
        // Skips unconnected replay ports. Only the first connected one in the list is driven.
        for (int i = 0; i < PortList().Count(); ++i)
            if (auto *r = dynamic_cast<TReplayPort *>(PortList().Items(i)); r && r->Connected())
                return r;
        return nullptr;
    };
    QObject::connect(&form, &TMainForm::ReplayPlayPauseClick, &form, [firstReplay] {
        if (TReplayPort *r = firstReplay())
            r->Playing() ? r->Pause() : r->Play();
    });
    // The share is a fraction of the whole recording. For example, a share of 0.25 with a Duration
    // of 120 seeks to 30, in the same unit as Duration.
    QObject::connect(&form, &TMainForm::ReplaySeek, &form, [firstReplay](double share) {
        if (TReplayPort *r = firstReplay())
            r->Seek(share * r->Duration());
    });
    auto *replayTimer = new QTimer(&form);
    // The player display is refreshed four times a second by polling.
    replayTimer->setInterval(250);
    QObject::connect(replayTimer, &QTimer::timeout, &form, [&form, firstReplay] {
        TReplayPort *r = firstReplay();
        // With no port, or a duration of 0, the position shown is 0, which avoids a division by
        // zero. For example, a Position of 30 in a Duration of 120 shows 0.25.
        const double duration = r ? r->Duration() : 0;
        form.ShowReplay(r != nullptr, r && r->Playing(),
                        duration > 0 ? r->Position() / duration : 0);
    });
    replayTimer->start();
    QObject::connect(&form, &TMainForm::ConnectionTestClick, iface,
                     &TInterfaceSheet::TestConnection);

    // Every registered instrument class gets its button enabled.
    for (const TZDClassInfo &c : ZDClasses())
        form.SetInstrumentAvailable(c.ClassName, true);
    // The class name from the ribbon is matched against the registered classes, and one new
    // instrument is placed per match.
    QObject::connect(&form, &TMainForm::AddInstrument, &form, [](const QString &className) {
        for (const TZDClassInfo &c : ZDClasses())
            if (className == QLatin1String(c.ClassName))
                PlaceNewInstrument(c.Create());
    });
    QObject::connect(g_parts.RunSheet, &TRunSheet::MarksChanged, &form,
                     [&form] { form.ShowMarkCount(EditState().QtyMarked()); });
    QObject::connect(&form, &TMainForm::ArrangeClick, &form,
                     [](int kind) { ArrangeMarked(static_cast<TArrange>(kind)); });
    // Skipped while Settings does not exist.
    QObject::connect(&form, &TMainForm::GridChanged, &form, [](bool on, int size) {
        if (g_parts.Settings)
            g_parts.Settings->SetGrid(on, size);
    });
}

// The requests of the sheets and edit mode for the side panels and the file handling.
void wireSheets()
{
    // Sheet requests are routed to the properties panel and the channel table. unwireSheets undoes
    // exactly these connections.
    TRunSheet *sheets = g_parts.RunSheet;
    TPropertyForm *properties = g_parts.Properties;
    QObject::connect(sheets, &TRunSheet::ListingWanted, properties,
                     &TPropertyForm::ShowListing);
    QObject::connect(sheets, &TRunSheet::ListingHideWanted, properties,
                     &TPropertyForm::HideListing);
    QObject::connect(sheets, &TRunSheet::ChannelTableHideWanted, g_parts.ChannelTable,
                     &TChannelTable::HideTable);
}

// The window's parts may still ask for the panels while they are destroyed.
void unwireSheets()
{
    TRunSheet *sheets = g_parts.RunSheet;
    // Drops every connection from the run sheet to these two receivers, including ones not made in
    // wireSheets.
    QObject::disconnect(sheets, nullptr, g_parts.Properties, nullptr);
    QObject::disconnect(sheets, nullptr, g_parts.ChannelTable, nullptr);
}

void wireConsole(TMainForm &form)
{
    TCons *cons = g_parts.Cons;
    // value() needs the dialogs that InitApplication creates first. Without them it throws.
    cons->SetDialogs(&g_parts.Dialogs.value());
    TConsCommandWidgets cw;
    cw.CheckBoxConsActive = form.CheckBoxConsActive();
    cw.CheckBoxConsRec = form.CheckBoxConsRec();
    cw.StatusFrame1 = form.StatusFrame1();
    cw.StatusFrameConsRec = form.StatusFrameConsRec();
    BindConsCommands(*cons, cw);
    QObject::connect(&form, &TMainForm::ConsoleClearClick, cons, &TCons::ClearConsole);
    QObject::connect(&form, &TMainForm::ConsoleFontClick, cons, &TCons::ButtonConsFontClick);
    QObject::connect(&form, &TMainForm::ConsoleFontColorClick, cons,
                     &TCons::ConsFontColorClick);
    QObject::connect(&form, &TMainForm::ConsoleBackColorClick, cons,
                     &TCons::ConsBackColorClick);
    QObject::connect(&form, &TMainForm::ConsoleFileClick, cons, &TCons::ChooseLogFile);
    // Called once now so the swatches are right at start, and again on each colour change.
    auto showColors = [&form, cons] {
        form.SetConsoleColors(cons->ConsoleFont().Color, cons->ConsoleBackColor());
    };
    showColors();
    QObject::connect(cons, &TCons::FontColorChanged, &form, showColors);
    QObject::connect(cons, &TCons::BackColorChanged, &form, showColors);

    TTerm *term = g_parts.Term;
    TTermCommandWidgets tw;
    tw.CheckBox1 = form.CheckBoxTermActive();
    tw.ComboPortChoice = form.ComboPortChoice();
    tw.StatusFrame = form.StatusFrame();
    BindTermCommands(*term, tw);
    QObject::connect(&form, &TMainForm::TerminalClearClick, term, &TTerm::Clear);
}

} // namespace

// The order of the steps below matters: the dialogs come first, the sheets before the record sets,
// the formula engine before the sheet switcher is handed over, the hub before the file handling,
// and the mode switch last.
void InitApplication(TMainForm &form)
{
    // Made first because Capture and the console take a pointer to these dialogs.
    g_parts.Dialogs.emplace(&form);
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    form.setFont(font);
    form.setWindowTitle(QStr(ResStr("ufilehandling.swindowtitle", "Zandrel")));

    // The 32-bit tick wraps after 49 days; reading it often enough keeps the count.
    auto *wrapTimer = new QTimer(&form);
    wrapTimer->setInterval(TVirtualTickcount64::WrapTimerInterval);
    // Reading the tick is all the timer needs to do. The call's result is not used.
    QObject::connect(wrapTimer, &QTimer::timeout, [] { VirtualTickcount().GetTickCount64(); });
    wrapTimer->start();

    // Sheets, tab strip and the background listing; this defines ZDSHEET first.
    g_parts.RunSheet = InitSheets(form.Panel1());
    // The placeholder of the run view is replaced by the run sheet.
    form.SetView(TWorkView::RunSheet, g_parts.RunSheet);
    // A tab click in run mode changes the active sheet without a mode change; the
    // sheet function must answer with it at once. Connected after the sheets' own
    // handlers, so the sheet list has changed already.
    if (TTabLeiste *strip = TabLeiste()) {
        // The same refresh is used for selecting, adding, deleting and moving sheets. Each of
        // these can change the count or the active index.
        const auto update = [] { g_parts.SheetSwitcher.Update(); };
        QObject::connect(strip, &TTabLeiste::SheetChange, &form, update);
        QObject::connect(strip, &TTabLeiste::NewSheet, &form, update);
        QObject::connect(strip, &TTabLeiste::SheetDelete, &form, update);
        QObject::connect(strip, &TTabLeiste::SheetMove, &form, update);
    }

    g_parts.Properties = new TPropertyForm(form.PanelProperties());
    form.SetPropertyContent(g_parts.Properties);
    g_parts.ChannelTable = new TChannelTable;
    form.SetChannelTableContent(g_parts.ChannelTable);
    g_parts.CopyPaste = new TCopyPaste;
    // The clipboard object is deleted in ShutdownApplication, after it has been detached from the
    // run sheet.
    g_parts.RunSheet->SetClipboard(g_parts.CopyPaste);

    g_parts.Interface = new TInterfaceSheet(PortList(), form.Panel1());
    form.SetView(TWorkView::Interface, g_parts.Interface);
    // The terminal view reports run-sheet notices.
    g_parts.Term = new TTerm(Terminal(), PortList(), &form);
    g_parts.TermSheet = new TTerminalSheet(*g_parts.Term, form.Panel1());
    QObject::connect(g_parts.RunSheet, &TRunSheet::Notice, g_parts.Term,
                     [term = g_parts.Term](const QString &text) { term->ShowNotice(text.toStdString()); });
    g_parts.Capture = new TCaptureControl(PortList(), &form);
    g_parts.Capture->SetDialogs(&g_parts.Dialogs.value());
    g_parts.TermSheet->BindCapture(*g_parts.Capture);
    form.SetView(TWorkView::Terminal, g_parts.TermSheet);
    g_parts.Cons = new TCons(Terminal(), &form);
    g_parts.ConsoleSheet = new TConsoleSheet(*g_parts.Cons, form.Panel1());
    form.SetView(TWorkView::Console, g_parts.ConsoleSheet);

    // Record sets in the order tags are matched: ZDSHEET (above), ZDGENERAL, ports.
    g_parts.Settings = new TSettings(*g_parts.Cons, form.CheckBoxCompileState());
    g_parts.Settings->SetGridControls(form.CheckBoxGrid(), form.SpinGridSize());
    // The general record set is registered after ZDSHEET and before the port records, which
    // follows the tag order named above.
    SetGeneralRecord(&TSettings::InitRecord(g_parts.Settings), g_parts.Settings);
    DefinePortRecords();

    InitFormulaEngine();
    // The switcher reaches the formula engine only after InitFormulaEngine has run.
    DynaFunctionManager().SetSheetSwitcher(&g_parts.SheetSwitcher);
    // Every class gets its listing set up before any class defines its record.
    for (const TZDClassInfo &c : ZDClasses())
        c.InitListing();
    for (const TZDClassInfo &c : ZDClasses())
        c.InitRecord();

    TTerminal::TLinks links;
    links.Ports = &PortList();
    links.Formulas = &DynaFunctionManager();
    links.Instruments = &ZDHubInstruments();
    links.TerminalView = g_parts.Term;
    links.Console = g_parts.Cons;
    links.Window = &form;
    links.Capture = &g_parts.Capture->Capture();
    // The pacer is created before InitHub, because the links hand it over.
    g_parts.Pacer = std::make_unique<TPacer>(Terminal());
    links.Pacer = g_parts.Pacer.get();
    InitHub(links);
    // Created after the hub. wireMainForm and WireEditHistory below need it.
    g_parts.Files = new TFileHandling(&form);
    QObject::connect(g_parts.Files, &TFileHandling::SelectEditTab, &form,
                     [&form] { form.TabBar()->SetItemIndex(1); });
    QObject::connect(g_parts.Files, &TFileHandling::ActivateFirstSheet, &form, [] {
        if (TabLeiste())
            TabLeiste()->SelectTab(0);
    });
    QObject::connect(g_parts.Files, &TFileHandling::SkippedRecords, &form,
                     [&form](const QStringList &skipped) {
                         QMessageBox::information(&form, form.windowTitle(),
                                                  TFileHandling::SkippedRecordsMessage(skipped));
                     });

    // Only a system decimal point of exactly "." selects '.'. Any other point, such as a German
    // ",", selects ','.
    const QString point = QLocale::system().decimalPoint();
    SetDecimalSeparator(point.size() == 1 && point[0] == QLatin1Char('.') ? '.' : ',');
    SetCompileStateEnabled(true);
    // Added before MarkUnmodified, so the start project with its port does not count as changed.
    addDefaultSerialPort();
    wireMainForm(form);
    wireConsole(form);
    wireSheets();
    g_parts.Properties->SetHistory(&g_parts.PropertyHistory);
    WireEditHistory(form, *g_parts.RunSheet->History(), *g_parts.Files);
    InitEditMode(*g_parts.RunSheet);
    // From here on the ModeChange handler in wireMainForm stops ignoring tab changes.
    g_parts.ModeSwitch.emplace(TModeSwitch::TParts{&form, g_parts.Properties, g_parts.ChannelTable,
                                             g_parts.ConsoleSheet, g_parts.Term,
                                             g_parts.Interface});

    TLanguage::TParts lang;
    lang.Form = &form;
    lang.Interface = g_parts.Interface;
    lang.Terminal = g_parts.TermSheet;
    lang.Properties = g_parts.Properties;
    lang.ChannelTable = g_parts.ChannelTable;
    lang.Files = g_parts.Files;
    TLanguage::Install(lang);
    QObject::connect(&form, &TMainForm::LanguageChosen, &form,
                     [](const QString &code) { TLanguage::SetLanguage(code); });

    // The program starts on the edit tab. Since the mode switch now exists, this goes through
    // ModeChange.
    form.TabBar()->SetItemIndex(1);
    g_parts.Files->MarkUnmodified();
    // Start-up edits such as the default port cannot be undone.
    g_parts.RunSheet->History()->Clear();
}

void SecondInit(TMainForm &form, const QStringList &args)
{
    std::vector<std::string> list;
    for (const QString &a : args)
        list.push_back(a.toStdString());
    // Relative paths on the command line are resolved against the current directory.
    const TCmdPlan plan = TCmdArgs::Parse(list, QDir::currentPath().toStdString());
    switch (plan.Language) {
    case TCmdPlan::TLanguage::German: TLanguage::SetLanguage(QStringLiteral("de")); break;
    case TCmdPlan::TLanguage::English: TLanguage::SetLanguage(QStringLiteral("en")); break;
    case TCmdPlan::TLanguage::Chinese: TLanguage::SetLanguage(QStringLiteral("zh")); break;
    case TCmdPlan::TLanguage::Unchanged: break;
    }
    // Both flags are applied when both are given, full screen first.
    if (plan.FullScreen)
        form.ViewMode().FullScreen();
    if (plan.FullWindow)
        form.ViewMode().FullWindow();
    // StartCapture is tried only when a capture file was given. On failure the message names the
    // file.
    if (!plan.CaptureFile.empty() && !g_parts.Capture->StartCapture(plan.CaptureFile))
        QMessageBox::warning(&form, form.windowTitle(),
                             QStr(ResStr("ucmdargs.scaptureerror",
                                         "Mitschnitt-Datei kann nicht angelegt werden: "))
                                 + QStr(plan.CaptureFile));
    // A failed load leaves the start project in place and only warns.
    if (plan.LoadProject && !g_parts.Files->OpenFile(plan.ProjectFile, plan.ProjectPath)) {
        QMessageBox::warning(&form, form.windowTitle(),
                             QStr(ResStr("ucmdargs.sopenerror",
                                                           "Fehler beim Öffnen der Datei \""))
                                 + QStr(plan.ProjectFile) + QLatin1Char('"'));
    }
    // The run tab is selected before Connect, so the tab change that leaves edit mode happens
    // first.
    if (plan.RunMode || plan.Connect)
        form.TabBar()->SetItemIndex(0);
    if (plan.Connect)
        Terminal().Connect();
}

// A null argument brings back the Qt dialogs held in g_parts. Both parts are skipped while they do
// not exist yet.
void UseDialogs(IDialogs *dialogs)
{
    if (g_parts.Cons)
        g_parts.Cons->SetDialogs(dialogs ? dialogs : &g_parts.Dialogs.value());
    if (g_parts.Capture)
        g_parts.Capture->SetDialogs(dialogs ? dialogs : &g_parts.Dialogs.value());
}

void ShutdownApplication()
{
    // Everything received reaches the file before the program ends (also on SIGTERM).
    Terminal().Disconnect();
    // Capture stops after the disconnect, so data received until then is still written.
    if (g_parts.Capture)
        g_parts.Capture->StopCapture();
    // The window and its views go next; the hub must not call into them meanwhile.
    ReleaseHub();
    // The mode switch goes first so that no tab change reaches the parts being taken apart.
    g_parts.ModeSwitch.reset();
    unwireSheets();
    TLanguage::Uninstall();
    // Detached before deletion, so the run sheet keeps no pointer to the deleted clipboard.
    g_parts.RunSheet->SetClipboard(nullptr);
    delete g_parts.CopyPaste;
    g_parts.CopyPaste = nullptr;
    // The hub is disconnected and released, so neither timer runs; they go with the GUI.
    g_parts.Pacer.reset();
}

// The flag is set before close(), so MayClose in closeEvent answers true. closeEvent still
// disconnects the terminal.
void CloseWithoutQuestion(TMainForm &form)
{
    g_parts.ClosingWithoutQuestion = true;
    form.close();
}
