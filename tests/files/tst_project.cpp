// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/uFileLoader.h"
#include "core/uFilePaths.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "formula/UCalculate.h"
#include "instruments/uZDNumericDisp.h"
#include "ports/uMQTTCredentials.h"
#include "ports/uPortRecords.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"
#include "scratchConfig.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

#include "projectFixture.h"

using Project = ProjectFixture;

// A two-sheet project with displays and a UDP port is saved, cleared and opened again. The file,
// the rebuilt text, the sheet count and the window title must all match.
TEST_F(Project, SavedProjectReadsBackTheSame)
{
    addDisplay("#5*2", 40)->SetUnit("bar");
    TSheet::NewSheet();
    addDisplay("#6", 80);
    auto *udp = static_cast<TUDPPort *>(PortList().NewPort(TPortKind::UDP));
    udp->ClientPort = "15099";
    const std::string before = ProjectText();
    EXPECT_NE(before.find("ZDUDPPORT"), std::string::npos);
    // find and rfind differ only if ZDSHEET occurs at least twice, once for each of the two
    // sheets.
    EXPECT_LT(before.find("ZDSHEET"), before.rfind("ZDSHEET")); // one record per sheet

    saveName = path("anlage.zand");
    // ProjectFile is still empty after SetUp, so this goes through AskSaveFile and takes saveName.
    files->SaveCurrent(); // no file yet: asks for one
    EXPECT_EQ(ProjectFile(), saveName);
    EXPECT_EQ(readFile(saveName), before);
    EXPECT_FALSE(files->IsModified());

    // Nothing has changed since the save, so no question is asked and the Cancel answer is never
    // used.
    files->NewProject();
    EXPECT_EQ(Sheets().SheetList.size(), 1u);
    EXPECT_TRUE(Sheets().SheetList[0]->Instruments.empty());
    EXPECT_EQ(PortList().Count(), 0);
    EXPECT_EQ(window->windowTitle().toStdString(), "Zandrel");

    openName = saveName;
    files->OpenProject();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ProjectText(), before);
    EXPECT_EQ(Sheets().SheetList.size(), 2u);
    EXPECT_EQ(window->windowTitle().toStdString(), "anlage - Zandrel");
    EXPECT_FALSE(files->IsModified());
}

TEST_F(Project, AnOlderFilesURLPasswordMovesToTheCredentialFileOnSave)
{
    ScratchConfig config;
    const std::string name = path("alt.zand");
    {
        std::ofstream old(name, std::ios::binary);
        // The stream is binary, so the CR LF endings of the older file reach the loader unchanged.
        old << "ZDURLPORT\r\n"
               "url \"http://127.0.0.1:8080/zd\"\r\n"
               "timeout 5000\r\n"
               "username \"anna\"\r\n"
               "passwort \"ge heim\"\r\n";
    }
    openName = name;
    files->OpenProject();
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(PortList().Count(), 1);
    auto *url = dynamic_cast<TURLPort *>(PortList().Items(0));
    ASSERT_NE(url, nullptr);
    // Until a save, the password read from the file stays on the port itself.
    EXPECT_EQ(url->Password, "ge heim"); // still read

    files->SaveCurrent();
    const std::string saved = readFile(name);
    EXPECT_NE(saved.find("username \"anna\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("passwort"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("ge heim"), std::string::npos) << saved;
    EXPECT_EQ(LoadPortPassword("http://127.0.0.1:8080/zd", "anna"), "ge heim");
    struct stat st {};
    // The credential file must exist, and only its owner may read and write it.
    ASSERT_EQ(stat(MQTTCredentialsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The saved project finds its password again in the credential file.
    files->NewProject();
    // openName still names the file just saved, so it is opened again.
    files->OpenProject();
    url = dynamic_cast<TURLPort *>(PortList().Items(0));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->Password, "");
    EXPECT_EQ(url->EffectivePassword(), "ge heim");
    files->NewProject();
}

TEST_F(Project, OpenAndSaveDialogsStartInTheProjectsFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("anlage")));
    const QString folder = QDir(dir.filePath(QStringLiteral("anlage"))).absolutePath();
    saveName = path("anlage/halle.zand");
    // Saving into the subfolder makes it the project's folder, which both dialogs must then start
    // in.
    files->SaveProjectAs();
    ASSERT_EQ(ProjectFile(), saveName);

    // Qt's own dialogs from here on; each is cancelled as soon as it shows.
    files->SetDialogs(nullptr);
    struct Shown {
        QString Folder, Title;
        QStringList Selected;
    };
    // The poll timer fires inside the modal dialog's own event loop while command() blocks. It
    // records the first file dialog it sees and rejects it, so command() returns. shown and poll
    // live in this lambda, and so outlast the call.
    auto nextDialog = [](const std::function<void()> &command) {
        Shown shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d) return;
            shown = {d->directory().absolutePath(), d->windowTitle(), d->selectedFiles()};
            d->reject();
            poll.stop();
        });
        poll.start(10);
        command();
        return shown;
    };
    const Shown open = nextDialog([&] { files->OpenProject(); });
    EXPECT_EQ(open.Title, QStringLiteral("Öffnen"));
    EXPECT_EQ(open.Folder, folder);
    const Shown save = nextDialog([&] { files->SaveProjectAs(); });
    EXPECT_EQ(save.Title, QStringLiteral("Speichern unter"));
    EXPECT_EQ(save.Folder, folder);
    ASSERT_EQ(save.Selected.size(), 1);
    // The save dialog preselects the current project file inside that folder.
    EXPECT_EQ(save.Selected[0], folder + QStringLiteral("/halle.zand"));
    // "Neu" forgets the file but not its folder.
    files->NewProject();
    EXPECT_EQ(nextDialog([&] { files->OpenProject(); }).Folder, folder);
    files->SetDialogs(this);
}

// The sequence runs: Cancel keeps the work for both NewProject and OpenProject. Save writes to the
// name from the dialog before clearing, and Discard clears without writing. A project with no
// changes is cleared without a question.
TEST_F(Project, UnsavedChangesAreAskedAbout)
{
    addDisplay("#1", 10);
    EXPECT_TRUE(files->IsModified());

    answer = TFileHandling::TSaveAnswer::Cancel;
    files->NewProject();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u); // nothing lost

    openName = path("other.zand");
    // OpenProject also asks first; with Cancel the file is never read, so the missing other.zand
    // gives no error.
    files->OpenProject();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u);

    answer = TFileHandling::TSaveAnswer::Save;
    saveName = path("kept.zand");
    files->NewProject();
    EXPECT_EQ(questions, 3);
    EXPECT_NE(readFile(saveName).find("ZDNUMERICDISP"), std::string::npos);
    EXPECT_TRUE(Sheets().SheetList[0]->Instruments.empty());

    addDisplay("#2", 10);
    answer = TFileHandling::TSaveAnswer::Discard;
    files->NewProject();
    EXPECT_EQ(questions, 4);
    EXPECT_TRUE(Sheets().SheetList[0]->Instruments.empty());

    files->NewProject(); // nothing changed since: no question
    EXPECT_EQ(questions, 4);
}

// Answering Save and then cancelling the save dialog aborts NewProject as well, so the display
// stays.
TEST_F(Project, SaveCancelledInTheDialogKeepsTheProject)
{
    addDisplay("#1", 10);
    answer = TFileHandling::TSaveAnswer::Save;
    saveName = ""; // the save dialog is cancelled
    files->NewProject();
    EXPECT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u);
}

// A save into a directory that does not exist must report one error, leave the earlier file byte
// for byte, and keep the modified flag set.
TEST_F(Project, FailedSaveKeepsTheOldFileAndSaysSo)
{
    saveName = path("p.zand");
    files->SaveProjectAs();
    const std::string old = readFile(saveName);
    ASSERT_FALSE(old.empty());
    addDisplay("#3", 10);
    saveName = path("missing/p.zand");
    files->SaveProjectAs();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Fehler beim Speichern: Datei kann nicht geöffnet werden.");
    EXPECT_TRUE(files->IsModified());
    EXPECT_EQ(readFile(path("p.zand")), old);
}

// The project name Heizungssteuerung_Erdgeschoss_Nord has 34 characters; the title shows the first
// 32, ending in "No".
TEST_F(Project, OpenErrorAndTitleRules)
{
    openName = path("nichtda.zand");
    files->OpenProject();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Fehler beim Öffnen der Datei.");
    EXPECT_TRUE(Sheets().SheetList[0]->Instruments.empty());

    SetProjectPath(dir.path().toStdString() + "/");
    SetProjectFile(path("Heizungssteuerung_Erdgeschoss_Nord.zand"));
    files->UpdateTitle(true);
    EXPECT_EQ(window->windowTitle().toStdString(), "Heizungssteuerung_Erdgeschoss_No - Zandrel");
}

TEST_F(Project, LoadingReadsCrLfFilesAndIgnoresUnknownLines)
{
    const std::string file = path("hand.zand");
    // The first line comes before any record and "unbekannt" is not a known keyword; both are
    // ignored while the display's fields are read.
    std::ofstream(file) << "Kommentar\r\nZDSHEET\r\nZDNUMERICDISP\r\nsource \"#7\"\r\n"
                           "position x=40 y=16\r\nunbekannt 1\r\n";
    openName = file;
    files->OpenProject();
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u);
    TZDElement *el = Sheets().SheetList[0]->Instruments[0];
    EXPECT_EQ(el->Source, "#7");
    EXPECT_EQ(el->x(), 40);
    EXPECT_EQ(el->y(), 16);
}

// Only a regular file of a project's size is read; anything else would block or eat
// memory. Each is reported like an unreadable file and leaves an unnamed project.
TEST_F(Project, OnlyRegularFilesOfAProjectsSizeAreOpened)
{
    const std::string fifo = path("fifo.zand");
    // Opening a FIFO for reading would block until some writer appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = path("huge.zand");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sparse: no disk space, but a size beyond the limit.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(MaxProjectFileSize) + 1), 0);
        ::close(fd);
    }
    const std::string dirName = path("ordner.zand");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dirName)));
    // The cases are a FIFO, an endless device, a directory, a file one byte over the limit, and a
    // file that does not exist.
    const std::string cases[] = {fifo, "/dev/zero", dirName, huge, path("nichtda.zand")};
    for (const std::string &name : cases) {
        errors.clear();
        saveDialogs = 0;
        openName = name;
        files->OpenProject();
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_EQ(errors[0], "Fehler beim Öffnen der Datei.") << name;
        EXPECT_TRUE(Sheets().SheetList[0]->Instruments.empty()) << name;
        // The file was not read: it is not the current project, and saving asks.
        EXPECT_EQ(ProjectFile(), "") << name;
        EXPECT_EQ(window->windowTitle().toStdString(), "Zandrel") << name;
        saveName = "";
        // With saveName empty the dialog counts as cancelled; one save dialog proves the project
        // still has no file name.
        files->SaveCurrent();
        EXPECT_EQ(saveDialogs, 1) << name;
    }
    // A file of exactly the limit is still read.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(MaxProjectFileSize)), 0);
    errors.clear();
    openName = huge;
    files->OpenProject();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ProjectFile(), huge);
}

// Saving through a symbolic link replaces the file it names; the link stays a link.
TEST_F(Project, SavingThroughALinkReplacesItsTarget)
{
    namespace fs = std::filesystem;
    const fs::path real = fs::path(path("echt")) / "anlage.zand";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "alt\n";
    const fs::path link = path("verweis.zand");
    // A relative link target resolves against the link's own directory, here the temporary
    // directory.
    fs::create_symlink(fs::path("echt") / "anlage.zand", link); // relative, as users make them
    addDisplay("#4", 20);

    saveName = link.string();
    files->SaveProjectAs();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    // The new project text lands in the target, while the link itself stays a link.
    EXPECT_EQ(readFile(real.string()), ProjectText());
    EXPECT_FALSE(files->IsModified());
    // No temporary file is left next to the link or the target.
    for (const fs::path &d : {link.parent_path(), real.parent_path()}) {
        // Any name containing ".zand." counts as a leftover temporary file.
        for (const auto &e : fs::directory_iterator(d))
            EXPECT_EQ(e.path().filename().string().find(".zand."), std::string::npos)
                << e.path();
    }
}

// A file or directory the user may not write is reported and left as it was.
TEST_F(Project, UnwritableFilesAreReportedAndKept)
{
    // For root the permission bits would not stop the write, so the test could not fail as
    // intended.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes regardless of permission bits";
    namespace fs = std::filesystem;
    struct Case {
        const char *name;
        fs::perms filePerms, dirPerms;
    };
    // The first case forbids writing the file itself. The second leaves the file writable but
    // forbids creating or renaming entries in its directory.
    const Case cases[] = {
        {"read-only file in a writable directory", fs::perms::owner_read, fs::perms::owner_all},
        {"read-only directory", fs::perms::owner_read | fs::perms::owner_write,
         fs::perms::owner_read | fs::perms::owner_exec},
    };
    // The display is added once; because every save fails, the project stays modified through all
    // cases.
    addDisplay("#5", 30);
    for (const Case &c : cases) {
        const fs::path d = path(c.name);
        fs::create_directories(d);
        const fs::path file = d / "p.zand";
        std::ofstream(file) << "alt\n";
        fs::permissions(file, c.filePerms);
        fs::permissions(d, c.dirPerms);
        errors.clear();
        saveName = file.string();
        files->SaveProjectAs();
        // Permissions are restored before any assertion, so that an early return still lets the
        // temporary directory be deleted.
        fs::permissions(d, fs::perms::owner_all);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0], "Fehler beim Speichern: Datei kann nicht geöffnet werden.")
            << c.name;
        EXPECT_EQ(readFile(file.string()), "alt\n") << c.name;
        EXPECT_TRUE(files->IsModified()) << c.name;
    }
}

// Records this version does not know are lost by saving again: the user is told
// once after the load, through the signal the application turns into a message box.
TEST_F(Project, SkippedRecordsAreReportedOnceAfterLoading)
{
    const std::string file = path("neuer.zand");
    // ZDGAUGE is unknown here; the source line after it belongs to the skipped record, so only the
    // numeric display is loaded.
    std::ofstream(file) << "ZDSHEET\nZDGAUGE\nsource \"#7\"\nZDNUMERICDISP\nsource \"#7\"\n";
    QSignalSpy spy(files, &TFileHandling::SkippedRecords);
    openName = file;
    files->OpenProject();
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(spy.count(), 1);
    // The signal's first argument lists the names of the skipped records.
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("ZDGAUGE")});
    EXPECT_EQ(files->LastSkippedRecords(), QStringList{QStringLiteral("ZDGAUGE")});
    EXPECT_EQ(TFileHandling::SkippedRecordsMessage(files->LastSkippedRecords()).toStdString(),
              "Die Projektdatei enthält Einträge, die diese Version nicht kennt: ZDGAUGE. "
              "Sie wurden übersprungen und gehen beim Speichern verloren.");
    EXPECT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u);

    // A file this version wrote itself skips nothing and says nothing.
    saveName = path("eigen.zand");
    files->SaveProjectAs();
    openName = saveName;
    files->OpenProject();
    // Opening a file this version wrote emits no second signal and clears the list from the
    // earlier load.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(files->LastSkippedRecords().isEmpty());
}
