#include "app/uInit.h"

#include <QApplication>
#include <QDir>
#include <atomic>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "formula/UCalculate.h"
#include "app/uCmdArgs.h"
#include "ports/uComPort.h"
#include "views/uConsoleSheet.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "formula/UFunctions.h"
#include "formula/uFormulaEngine.h"
#include "ports/uInterfaceSheet.h"
#include "app/uMain.h"
#include "formula/uMemFunctions.h"
#include "ports/uPortRecords.h"
#include "ports/uPorts.h"
#include "core/uResStrings.h"
#include "sheets/uRunSheet.h"
#include "app/uSettings.h"
#include "sheets/uSheet.h"
#include "sheets/uSheetSelect.h"
#include "sheets/uEditMode.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyForm.h"
#include "core/uFilePaths.h"
#include "app/uTabBar.h"
#include "sheets/uTabLeiste.h"
#include "views/uTermSheet.h"
#include "core/uTerminal.h"
#include "core/uVirtualTickCount64.h"
#include "instruments/uZDClasses.h"

namespace {

// The objects start-up creates; they live until the program ends.
struct TAppParts
{
    TRunSheet *RunSheet = nullptr;
    TInterfaceSheet *Interface = nullptr;
    TTerm *Term = nullptr;
    TPropertyForm *Properties = nullptr;
    TCons *Cons = nullptr;
    TConsoleSheet *ConsoleSheet = nullptr;
    TSettings *Settings = nullptr;
    TFileHandling *Files = nullptr;
    bool ClosingWithoutQuestion = false;
};
TAppParts g_parts;

// The formula function sheet: it may run on a receive thread under HubLock, so it
// only records the wish and lets the GUI thread switch the tab. The sheet count
// changes only in edit mode, when no frame is computed.
class TSheetSwitcher final : public ISheetSwitcher
{
public:
    int ActivateSheet(long long index) override
    {
        if (index < 0 || index >= m_count.load())
            return m_active.load();
        const int i = static_cast<int>(index);
        m_active.store(i);
        QMetaObject::invokeMethod(
            qApp,
            [i] {
                if (TabLeiste() && i < static_cast<int>(Sheets().SheetList.size()))
                    TabLeiste()->SelectTab(i);
            },
            Qt::QueuedConnection);
        return i;
    }
    // GUI thread, whenever the sheets may have changed.
    void Update()
    {
        const auto &list = Sheets().SheetList;
        m_count.store(static_cast<int>(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == Sheets().ActiveSheet)
                m_active.store(static_cast<int>(i));
    }

private:
    std::atomic<int> m_count{1};
    std::atomic<int> m_active{0};
};
TSheetSwitcher g_sheetSwitcher;

// The main window's views for the mode switch's views.
TWorkView workViewOf(TModeView view)
{
    switch (view) {
    case wvConsole:
        return TWorkView::Console;
    case wvTerminal:
        return TWorkView::Terminal;
    case wvInterface:
        return TWorkView::Interface;
    case wvSheets:
        break;
    }
    return TWorkView::RunSheet;
}

void wireModeSwitch(TMainForm &form)
{
    TPropertyForm *props = g_parts.Properties;
    TSheetSelectHooks &h = SheetSelectHooks();
    h.ShowWorkView = [&form](TModeView view) { form.ShowView(workViewOf(view)); };
    h.ShowListing = [props](TZDElement *el) { props->ShowListing(el); };
    h.HideListing = [props] { props->HideListing(); };
    h.HideChannelTable = [&form] { form.ShowChannelArea(false); };
    h.ScrollConsoleToEnd = [] { g_parts.ConsoleSheet->ScrollToEnd(); };
    h.RebuildTerminalPorts = [] { g_parts.Term->RebuildPortChoice(); };
    h.RedrawPortBoxes = [] { g_parts.Interface->PageShown(); };
    InitSheetSelect();
    SheetHooks().HidePropertyPanel = [props] { props->HideListing(); };
    SheetHooks().SaveProject = [] { g_parts.Files->SaveCurrent(); };
    SheetHooks().OpenProject = [] { g_parts.Files->OpenProject(); };
}

// A new project gets one serial port: the first device present, else the usual
// first USB adapter.
void addDefaultSerialPort()
{
    auto *port = static_cast<TComPort *>(PortList().NewPort(TPortKind::Com));
    if (!port)
        return;
    const std::vector<std::string> devices = SerialDeviceList();
    port->DeviceName = (!devices.empty() && devices.front() != "-") ? devices.front()
                                                                      : "/dev/ttyUSB0";
    port->BaudRate = 115200;
}

void wireMainForm(TMainForm &form)
{
    TMainFormHooks &h = form.Hooks;
    TFileHandling *files = g_parts.Files;
    h.NewProject = [files] {
        files->NewProject();
    };
    h.OpenProject = [files] { files->OpenProject(); };
    h.SaveProjectAs = [files] { files->SaveProjectAs(); };
    h.SaveProject = [files] { files->SaveCurrent(); };
    h.CloseQuery = [files] { return g_parts.ClosingWithoutQuestion || files->MayDiscardProject(); };
    h.ModeChange = [](int tab) {
        g_sheetSwitcher.Update();
        SheetSelect().ModeChange(tab);
        g_sheetSwitcher.Update();
    };
    h.DeleteMarked = [] { DeleteMarkedInstruments(); };
    h.Background = [&form] {
        form.ShowChannelArea(false);
        g_parts.Properties->ShowBackgroundListing(Sheets().ActiveSheet);
    };
    h.ResetInstruments = [] { TSheet::ForAllInstruments([](TZDElement *el) { el->ResetValue(); }); };
    h.ResetMemory = [] {
        std::lock_guard lock(Terminal().HubLock);
        TMemFunction::ResetAll();
    };
    h.CompileStateChanged = [](bool show) {
        SetCompileStateEnabled(show);
        if (show)
            ShowCompileStateAll();
        else
            HideCompileStateAll();
    };
    TInterfaceSheet *iface = g_parts.Interface;
    h.PortRemove = [iface] { iface->DeleteMarked(); };
    h.PortAddSerial = [iface] { iface->AddPort(TPortKind::Com); };
    h.PortAddUDP = [iface] { iface->AddPort(TPortKind::UDP); };
    h.PortAddURL = [iface] { iface->AddPort(TPortKind::URL); };
    h.ConnectionTest = [iface] { iface->TestConnection(); };

    for (const TZDClassInfo &c : ZDClasses()) {
        auto create = c.Create;
        form.SetInstrumentFactory(c.ClassName, [create] { create(); });
    }

    TConsCommandWidgets cw;
    cw.CheckBoxConsActive = form.CheckBoxConsActive();
    cw.CheckBoxConsRec = form.CheckBoxConsRec();
    cw.ButtonClear1 = form.findChild<QPushButton *>(QStringLiteral("ButtonClear1"));
    cw.ButtonConsFont = form.findChild<QPushButton *>(QStringLiteral("ButtonConsFont"));
    cw.ButtonConsFile = form.findChild<QPushButton *>(QStringLiteral("ButtonConsFile"));
    cw.ShowColors = [&form](uint32_t text, uint32_t back) { form.SetConsoleColors(text, back); };
    BindConsCommands(*g_parts.Cons, cw);

    TTermCommandWidgets tw;
    tw.CheckBox1 = form.CheckBoxTermActive();
    tw.ButtonClear = form.findChild<QPushButton *>(QStringLiteral("ButtonClear"));
    tw.ComboPortChoice = form.ComboPortChoice();
    BindTermCommands(*g_parts.Term, tw);
}

} // namespace

void InitApplication(TMainForm &form)
{
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    form.setFont(font);
    form.setWindowTitle(QString::fromStdString(ResStr("ufilehandling.swindowtitle", "Zandrel")));

    // The 32-bit tick wraps after 49 days; reading it often enough keeps the count.
    auto *wrapTimer = new QTimer(&form);
    wrapTimer->setInterval(TVirtualTickcount64::WrapTimerInterval);
    QObject::connect(wrapTimer, &QTimer::timeout, [] { VirtualTickcount().GetTickCount64(); });
    wrapTimer->start();

    // Sheets, tab strip and the background listing; this defines ZDSHEET first.
    g_parts.RunSheet = InitSheets(form.Panel1());
    form.SetView(TWorkView::RunSheet, g_parts.RunSheet);

    g_parts.Properties = new TPropertyForm(form.PanelProperties());
    form.SetPropertyContent(g_parts.Properties);
    TPropertyForm::THooks propHooks;
    propHooks.ShowPanel = [&form](bool on) { form.ShowPropertyPanel(on); };
    propHooks.ClientWidth = [&form] { return form.width(); };
    g_parts.Properties->SetHooks(propHooks);
    TPropertyEditor::ProjectPath = [] { return ProjectPath(); };
    TPropertyEditor::MakeRelative = [](const std::string &name) { return MakeRelative(name); };

    g_parts.Interface = new TInterfaceSheet(PortList(), form.Panel1());
    form.SetView(TWorkView::Interface, g_parts.Interface);
    g_parts.Term = new TTerm(Terminal(), PortList(), &form);
    form.SetView(TWorkView::Terminal, new TTerminalSheet(*g_parts.Term, form.Panel1()));
    g_parts.Cons = new TCons(Terminal(), &form);
    g_parts.ConsoleSheet = new TConsoleSheet(*g_parts.Cons, form.Panel1());
    form.SetView(TWorkView::Console, g_parts.ConsoleSheet);

    // Record sets in the order tags are matched: ZDSHEET (above), ZDGENERAL, ports.
    g_parts.Settings = new TSettings(*g_parts.Cons, form.CheckBoxCompileState());
    SetGeneralRecord(&TSettings::InitRecord(g_parts.Settings), g_parts.Settings);
    DefinePortRecords();

    InitFormulaEngine();
    SetSheetSwitcher(&g_sheetSwitcher);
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
    Terminal().SetLinks(links);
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

    const QString point = QLocale::system().decimalPoint();
    SetDecimalSeparator(point.size() == 1 && point[0] == QLatin1Char('.') ? '.' : ',');
    SetCompileStateEnabled(true);
    addDefaultSerialPort();
    wireMainForm(form);
    wireModeSwitch(form);

    form.TabBar()->SetItemIndex(1);
    g_parts.Files->MarkUnmodified();
}

void SecondInit(TMainForm &form, const QStringList &args)
{
    std::vector<std::string> list;
    for (const QString &a : args)
        list.push_back(a.toStdString());
    const TCmdPlan plan = TCmdArgs::Parse(list, QDir::currentPath().toStdString());
    if (plan.FullScreen)
        form.ViewMode().FullScreen();
    if (plan.FullWindow)
        form.ViewMode().FullWindow();
    if (plan.LoadProject && !g_parts.Files->OpenFile(plan.ProjectFile, plan.ProjectPath)) {
        QMessageBox::warning(&form, form.windowTitle(),
                             QString::fromStdString(ResStr("ucmdargs.sopenerror",
                                                           "Fehler beim Öffnen der Datei \""))
                                 + QString::fromStdString(plan.ProjectFile) + QLatin1Char('"'));
    }
    if (plan.RunMode || plan.Connect)
        form.TabBar()->SetItemIndex(0);
    if (plan.Connect)
        Terminal().Connect();
}

void ShutdownApplication()
{
    // The property form is destroyed with the window and may still ask it to hide
    // its panel; by then the window is no longer whole.
    if (g_parts.Properties)
        g_parts.Properties->SetHooks({});
    SheetSelectHooks() = TSheetSelectHooks{};
}

void CloseWithoutQuestion(TMainForm &form)
{
    g_parts.ClosingWithoutQuestion = true;
    form.close();
}
