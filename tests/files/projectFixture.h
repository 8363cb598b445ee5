// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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
#include "ports/uPortRecords.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

// Reads the whole file in binary mode, so CR LF bytes come back as they were written; a file that
// cannot be opened gives an empty string.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sheet area as at start-up, the record sets in start-up order, and a file
// handling whose dialogs answer from the test.
class ProjectFixture : public ::testing::Test, public IProjectDialogs
{
protected:
    // Builds the shared window, sheet area, record sets and file handling once for the whole
    // suite; each test then starts from a new project in SetUp instead of a new window.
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
    // The answer is set to Discard first, so that NewProject drops whatever an earlier test left
    // without saving it. It then falls back to Cancel, so a test that forgets to choose an answer
    // saves nothing. The question counter is cleared only after this, so that question is not
    // counted.
    void SetUp() override
    {
        files->SetDialogs(this);
        answer = TFileHandling::TSaveAnswer::Discard; // whatever an earlier test left
        files->NewProject();
        answer = TFileHandling::TSaveAnswer::Cancel;
        questions = 0;
        ASSERT_TRUE(dir.isValid());
        // Clears the project directory so that relative names do not resolve into a folder an
        // earlier test saved to.
        SetProjectPath("");
    }

    void TearDown() override { files->SetDialogs(nullptr); }

    // The dialogs answer from the fixture and count how often they were asked.
    std::string AskOpenFile() override { return openName; }
    // An empty saveName stands for a cancelled save dialog; the counter lets a test prove whether
    // saving had to ask for a name.
    std::string AskSaveFile() override
    {
        ++saveDialogs;
        return saveName;
    }
    TSaveAnswer AskSaveChanges() override
    {
        ++questions;
        return answer;
    }
    void ShowError(const QString &text) override { errors.push_back(text.toStdString()); }

    TZDNumericDisp *addDisplay(const std::string &source, int x)
    {
        // The display is placed on the active sheet, so after TSheet::NewSheet it lands on the new
        // sheet.
        auto *d = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
        d->SetSource(source);
        d->SetLeft(x);
        return d;
    }
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    static inline QWidget *window = nullptr;
    static inline TFileHandling *files = nullptr;
    // Each test gets its own temporary directory, which path() builds file names in.
    QTemporaryDir dir;
    TFileHandling::TSaveAnswer answer = TFileHandling::TSaveAnswer::Cancel;
    int questions = 0;
    int saveDialogs = 0;
    std::string saveName, openName;
    std::vector<std::string> errors;
};
