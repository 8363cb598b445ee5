// zandrel-gallery: opens a project in the real main window, connects it, lets the
// values flow for a while and saves pictures: the window on each sheet
// (run-mode-1.png, ...) and each instrument kind once (the first instance found).
// Run it beside zandrel-sim under a display (tools/screenshots.sh uses Xvfb) so that
// the pictures show live values.
//   zandrel-gallery PROJECT OUTDIR [SECONDS]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <set>

#include "app/uInit.h"
#include "app/uMain.h"
#include "instruments/uZDControls.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace {

bool save(QWidget *w, const QString &file)
{
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: zandrel-gallery PROJECT OUTDIR [SECONDS]\n");
        return 2;
    }
    const QString outDir = args[2];
    const double seconds = args.size() > 3 ? args[3].toDouble() : 4.0;
    QDir().mkpath(outDir);

    TMainForm form;
    InitApplication(form);
    form.resize(1280, 800);
    form.show();
    SecondInit(form, {args[1], QStringLiteral("-connect")});

    auto runFor = [](double s) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < s * 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    runFor(seconds);

    bool ok = true;
    std::set<std::string> seen;
    const std::vector<TSheet *> sheets = Sheets().SheetList;
    for (size_t i = 0; i < sheets.size(); ++i) {
        TabLeiste()->SelectTab(static_cast<int>(i));
        runFor(1.0); // charts and bars catch up with the values of the shown sheet
        ok = save(&form, outDir + QStringLiteral("/run-mode-%1.png").arg(i + 1)) && ok;
        for (TZDElement *e : sheets[i]->Instruments)
            // Attached parts (an in/out's output, a chart's curves) have no picture of
            // their own.
            if (!e->Attached && seen.insert(e->TypeString).second)
                ok = save(e, outDir + QStringLiteral("/%1.png").arg(
                                          QString::fromStdString(e->TypeString)))
                     && ok;
    }
    CloseWithoutQuestion(form);
    ShutdownApplication();
    return ok ? 0 : 1;
}
