// SPDX-License-Identifier: GPL-3.0-or-later
// zandrel-gallery: opens a project in the real main window, connects it, lets the
// values flow for a while and saves pictures: the window on each sheet
// (run-mode-1.png, ...), each instrument kind once (the first instance found) and, in
// edit mode, the property panel of that instance (<kind>-properties.png), and the
// interface page with the first port's settings open (ports.png).
// Run it beside zandrel-sim under a display (tools/screenshots.sh uses Xvfb) so that
// the pictures show live values.
//   zandrel-gallery PROJECT OUTDIR [SECONDS]
// With a language switch (-lang=en, -lang=zh, ...) it takes one picture instead: the
// window in that language in edit mode with the first instrument's property panel,
// as OUTDIR/ui-<language>.png.
//   zandrel-gallery PROJECT OUTDIR SECONDS -lang=en
// With -formula-error it takes the property panel of a numeric display whose formula
// does not compile, as OUTDIR/formula-error.png (no project needed: PROJECT may be -).
//   zandrel-gallery - OUTDIR 0 -formula-error

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <set>

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/uZDControls.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPortBox.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyEntries.h"
#include "properties/uPropertyForm.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace {

bool save(QWidget *w, const QString &file)
{
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

QString kindName(const TZDElement *e)
{
    return QString::fromStdString(e->TypeString);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: zandrel-gallery PROJECT OUTDIR [SECONDS [-lang=xx]]\n");
        return 2;
    }
    const QString outDir = args[2];
    const double seconds = args.size() > 3 ? args[3].toDouble() : 4.0;
    QDir().mkpath(outDir);

    TMainForm form;
    InitApplication(form);
    form.resize(1280, 800);
    form.show();
    if (args.size() > 4 && args[4] == QStringLiteral("-formula-error")) {
        form.TabBar()->SetItemIndex(1);
        form.InstrumentAction("TZDNumericDisp")->trigger();
        TZDElement *el = Sheets().ActiveSheet->Instruments.back();
        el->SetDenom("Temperatur");
        PropertyForm()->ShowListing(el);
        QApplication::processEvents();
        bool ok = false;
        if (TEEListing *listing = TPropertyEditor::CurrentListing)
            for (TEEEintrag *e : listing->Entries)
                if (e->FormulaCheck) {
                    e->FormulaCheck->Edit()->setText(QStringLiteral("(#5-32)*5/9 #6"));
                    e->FormulaCheck->Check();
                    QApplication::processEvents();
                    ok = save(form.PanelProperties(), outDir + QStringLiteral("/formula-error.png"));
                    break;
                }
        PropertyForm()->HideListing();
        CloseWithoutQuestion(form);
        ShutdownApplication();
        return ok ? 0 : 1;
    }
    const QString lang = args.size() > 4 && args[4].startsWith(QStringLiteral("-lang="))
                             ? args[4].mid(6)
                             : QString();
    QStringList cmdLine{args[1], QStringLiteral("-connect")};
    if (!lang.isEmpty())
        cmdLine << args[4];
    SecondInit(form, cmdLine);

    auto runFor = [](double s) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < s * 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    runFor(seconds);

    if (!lang.isEmpty()) {
        // Edit mode shows the most of the interface's texts: ribbon, tabs and panel.
        form.TabBar()->SetItemIndex(1);
        TabLeiste()->SelectTab(0);
        runFor(0.5);
        const std::vector<TZDElement *> &first = Sheets().SheetList.front()->Instruments;
        if (!first.empty())
            PropertyForm()->ShowListing(first.front());
        runFor(0.5);
        const bool ok = save(&form, outDir + QStringLiteral("/ui-%1.png").arg(lang));
        PropertyForm()->HideListing();
        CloseWithoutQuestion(form);
        ShutdownApplication();
        return ok ? 0 : 1;
    }

    bool ok = true;
    std::set<std::string> seen;
    std::vector<std::pair<size_t, TZDElement *>> firstOfKind; // with its sheet's index
    const std::vector<TSheet *> sheets = Sheets().SheetList;
    for (size_t i = 0; i < sheets.size(); ++i) {
        TabLeiste()->SelectTab(static_cast<int>(i));
        runFor(1.0); // charts and bars catch up with the values of the shown sheet
        ok = save(&form, outDir + QStringLiteral("/run-mode-%1.png").arg(i + 1)) && ok;
        for (TZDElement *e : sheets[i]->Instruments)
            if (seen.insert(e->TypeString).second) {
                firstOfKind.emplace_back(i, e);
                ok = save(e, outDir + QStringLiteral("/%1.png").arg(kindName(e))) && ok;
            }
    }

    form.TabBar()->SetItemIndex(1); // "Bearbeiten": the property panel belongs to edit mode
    runFor(0.5);
    for (const auto &[sheet, e] : firstOfKind) {
        TabLeiste()->SelectTab(static_cast<int>(sheet));
        PropertyForm()->ShowListing(e);
        runFor(0.3);
        ok = save(form.PanelProperties(),
                  outDir + QStringLiteral("/%1-properties.png").arg(kindName(e)))
             && ok;
    }
    PropertyForm()->HideListing();

    // Settings open only while disconnected.
    Terminal().Disconnect();
    form.TabBar()->SetItemIndex(4);
    runFor(0.5);
    if (auto *page = qobject_cast<TInterfaceSheet *>(form.View(TWorkView::Interface));
        page && !page->PortBoxList().empty()) {
        TPortBox *box = page->PortBoxList().front();
        emit box->Clicked(box);
        runFor(0.5);
        ok = save(&form, outDir + QStringLiteral("/ports.png")) && ok;
    }
    CloseWithoutQuestion(form);
    ShutdownApplication();
    return ok ? 0 : 1;
}
