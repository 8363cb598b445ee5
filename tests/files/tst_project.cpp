#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "formula/UCalculate.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "core/uFilePaths.h"
#include "ports/uPortRecords.h"
#include "ports/uPorts.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "core/uTerminal.h"
#include "ports/uUDPPort.h"
#include "instruments/uZDNumericDisp.h"

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sheet area as at start-up, the record sets in start-up order, and a file
// handling whose dialogs answer from the test.
class Project : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetDecimalSeparator(',');
        window = new QWidget;
        window->resize(800, 600);
        InitSheets(window);
        DefinePortRecords();
        TZDNumericDisp::InitListing();
        TZDNumericDisp::InitRecord();
        files = new TFileHandling(window);
    }
    static void TearDownTestSuite()
    {
        PortList().FreeAll();
        delete window;
        window = nullptr;
        files = nullptr;
    }
    void SetUp() override
    {
        files->AskSaveChanges = [this] {
            ++questions;
            return answer;
        };
        files->AskSaveFile = [this] { return saveName; };
        files->AskOpenFile = [this] { return openName; };
        files->ShowError = [this](const QString &text) { errors.push_back(text.toStdString()); };
        answer = TFileHandling::TSaveAnswer::Discard; // whatever an earlier test left
        files->NewProject();
        answer = TFileHandling::TSaveAnswer::Cancel;
        questions = 0;
        ASSERT_TRUE(dir.isValid());
        SetProjectPath("");
    }

    TZDNumericDisp *addDisplay(const std::string &source, int x)
    {
        auto *d = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
        d->SetSource(source);
        d->SetLeft(x);
        return d;
    }
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    static QWidget *window;
    static TFileHandling *files;
    QTemporaryDir dir;
    TFileHandling::TSaveAnswer answer = TFileHandling::TSaveAnswer::Cancel;
    int questions = 0;
    std::string saveName, openName;
    std::vector<std::string> errors;
};
QWidget *Project::window = nullptr;
TFileHandling *Project::files = nullptr;

} // namespace

TEST_F(Project, SavedProjectReadsBackTheSame)
{
    addDisplay("#5*2", 40)->SetUnit("bar");
    TSheet::NewSheet();
    addDisplay("#6", 80);
    auto *udp = static_cast<TUDPPort *>(PortList().NewPort(TPortKind::UDP));
    udp->ClientPort = "15099";
    const std::string before = ProjectText();
    EXPECT_NE(before.find("ZDUDPPORT"), std::string::npos);
    EXPECT_LT(before.find("ZDSHEET"), before.rfind("ZDSHEET")); // one record per sheet

    saveName = path("anlage.zand");
    files->SaveCurrent(); // no file yet: asks for one
    EXPECT_EQ(ProjectFile(), saveName);
    EXPECT_EQ(readFile(saveName), before);
    EXPECT_FALSE(files->IsModified());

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

TEST_F(Project, UnsavedChangesAreAskedAbout)
{
    addDisplay("#1", 10);
    EXPECT_TRUE(files->IsModified());

    answer = TFileHandling::TSaveAnswer::Cancel;
    files->NewProject();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u); // nothing lost

    openName = path("other.zand");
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

TEST_F(Project, SaveCancelledInTheDialogKeepsTheProject)
{
    addDisplay("#1", 10);
    answer = TFileHandling::TSaveAnswer::Save;
    saveName = ""; // the save dialog is cancelled
    files->NewProject();
    EXPECT_EQ(Sheets().SheetList[0]->Instruments.size(), 1u);
}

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
