// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/uFileHandling.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

#include "core/uFilePaths.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "files/uFileLoaderProject.h"
#include "ports/uPorts.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uSheet.h"

namespace {
// Carries out the project commands New, Open, Save and Save as and keeps the window title up to
// date. A project counts as modified when ProjectText(false) differs from m_savedText, the
// snapshot taken after each new project, load or successful save. All questions go through
// m_dialogs, which points either to an installed IProjectDialogs or to the Qt dialogs the object
// owns. Commands that replace the project first call MayDiscardProject, then clearProject and the
// load, and then emit signals so that the rest of the application follows. The constructor stores
// the instance here, and FileHandling returns it.
TFileHandling *g_fileHandling = nullptr;

QString titleText()
{
    // The text is looked up on every call, so UpdateLanguage picks up a changed language.
    return QResStr("ufilehandling.swindowtitle", "Zandrel");
}
} // namespace

TFileHandling *FileHandling()
{
    return g_fileHandling;
}

namespace {
// Qt's file dialogs and message boxes, over the program window.
class TQtProjectDialogs final : public IProjectDialogs
{
public:
    explicit TQtProjectDialogs(QWidget *window) : m_window(window) {}

    std::string AskOpenFile() override
    {
        // A cancelled dialog yields an empty name, which callers treat as "cancelled".
        return StdStr(QFileDialog::getOpenFileName(m_window,
                                                   QResStr("ufilehandling.sfileopen", "Öffnen"),
                                                   projectFolder(),
                                                   QStringLiteral("Zandrel Projekt (*.zand)")));
    }
    std::string AskSaveFile() override
    {
        QFileDialog dialog(m_window, QResStr("ufilehandling.sfilesave", "Speichern unter"),
                           projectFolder());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The current project's file is preselected when there is one.
        if (!ProjectFile().empty())
            dialog.selectFile(QStr(ProjectFile()));
        dialog.setNameFilter(QStringLiteral("Zandrel Projekt (*.zand)"));
        // A name typed without an extension gets ".zand".
        dialog.setDefaultSuffix(QStringLiteral("zand"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return StdStr(dialog.selectedFiles().front());
    }
    TSaveAnswer AskSaveChanges() override
    {
        // Save is the default button; any answer other than Save or Discard, such as closing the
        // box, counts as Cancel below.
        const auto answer = QMessageBox::question(
            m_window, titleText(),
            QResStr("ufilehandling.sfilemsgunsaved",
                    "Das Projekt wurde geändert. Sollen die Änderungen gespeichert werden?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Save)
            return TSaveAnswer::Save;
        if (answer == QMessageBox::Discard)
            return TSaveAnswer::Discard;
        return TSaveAnswer::Cancel;
    }
    void ShowError(const QString &text) override
    {
        QMessageBox::warning(m_window, titleText(), text);
    }

private:
    // Where the user last opened or saved a project (kept after "Neu"); the process's
    // working directory before that.
    static QString projectFolder() { return QStr(ProjectPath()); }

    QWidget *m_window;
};
} // namespace

// The window is the QObject parent, so Qt destroys this object together with the window.
TFileHandling::TFileHandling(QWidget *window)
    : QObject(window), m_window(window),
      m_qtDialogs(std::make_unique<TQtProjectDialogs>(window)), m_dialogs(m_qtDialogs.get())
{
    g_fileHandling = this;
}

TFileHandling::~TFileHandling() = default;

void TFileHandling::SetDialogs(IProjectDialogs *dialogs)
{
    // Passing nullptr returns to the owned Qt dialogs, so m_dialogs is never null.
    m_dialogs = dialogs ? dialogs : m_qtDialogs.get();
}

bool TFileHandling::IsModified() const
{
    // Typing into an instrument in run mode operates it; it does not change the project.
    return ProjectText(false) != m_savedText;
}

void TFileHandling::MarkUnmodified()
{
    m_savedText = ProjectText(false);
}

bool TFileHandling::MayDiscardProject()
{
    if (!IsModified())
        return true;
    switch (m_dialogs->AskSaveChanges()) {
    case TSaveAnswer::Discard:
        return true;
    case TSaveAnswer::Cancel:
        return false;
    case TSaveAnswer::Save:
        break;
    }
    // Saving may end in a cancelled Save as dialog or a failed write; the project then still
    // differs from the snapshot, and false stops the caller.
    SaveCurrent();
    return !IsModified();
}

void TFileHandling::clearProject()
{
    // Leaves one sheet, no ports and no project file name; the project path is not cleared.
    Terminal().Disconnect();
    PortList().FreeAll();
    TSheet::ResetToOneSheet();
    SetProjectFile({});
}

void TFileHandling::NewProject()
{
    if (!MayDiscardProject())
        return;
    clearProject();
    emit SelectEditTab();
    UpdateTitle(false);
    // The snapshot is taken after clearing, so a fresh empty project counts as unmodified.
    MarkUnmodified();
    emit ProjectReplaced();
}

bool TFileHandling::OpenFile(const std::string &file, const std::string &path)
{
    // Does not ask about unsaved changes; OpenProject and OpenNamedProject ask before they call
    // this.
    clearProject();
    m_skipped.clear();
    // Kept so that a failed load can put the previous folder back.
    const std::string previousPath = ProjectPath();
    // Set before loading: instruments resolve their file names against the path.
    SetProjectFile(file);
    SetProjectPath(path);
    std::vector<std::string> skipped;
    const bool ok = LoadProject(file, &skipped);
    if (!ok) {
        // The file was never read: the empty project must not be saved over it.
        SetProjectFile({});
        SetProjectPath(previousPath);
    }
    emit SelectEditTab();
    emit ActivateFirstSheet();
    UpdateTitle(ok);
    // The snapshot is taken even after a failed load, so the empty project left behind is not
    // reported as changed.
    MarkUnmodified();
    emit ProjectReplaced();
    // m_skipped was cleared at the start, so it holds only this load's entries and is empty after
    // a failure.
    for (const std::string &s : skipped)
        m_skipped.push_back(QStr(s));
    if (!m_skipped.isEmpty())
        emit SkippedRecords(m_skipped);
    if (ok)
        emit ProjectFileUsed(QStr(file));
    return ok;
}

QString TFileHandling::SkippedRecordsMessage(const QStringList &skipped)
{
    return QResStr("ufilehandling.sskippedrecords",
                   "Die Projektdatei enthält Einträge, die diese Version nicht kennt: %1. "
                   "Sie wurden übersprungen und gehen beim Speichern verloren.")
        .arg(skipped.join(QStringLiteral(", ")));
}

void TFileHandling::OpenProject()
{
    if (!MayDiscardProject())
        return;
    const std::string file = m_dialogs->AskOpenFile();
    if (file.empty())
        return;
    if (!OpenFile(file, ExtractPath(file)))
        m_dialogs->ShowError(
            QResStr("ufilehandling.sfilemsgopenerror", "Fehler beim Öffnen der Datei."));
}

void TFileHandling::OpenNamedProject(const std::string &file)
{
    // An empty name returns before the question about unsaved changes.
    if (file.empty() || !MayDiscardProject())
        return;
    if (!OpenFile(file, ExtractPath(file)))
        m_dialogs->ShowError(
            QResStr("ufilehandling.sfilemsgopenerror", "Fehler beim Öffnen der Datei."));
}

bool TFileHandling::saveTo(const std::string &file)
{
    const bool ok = SaveProject(file);
    // The title is refreshed whether or not the write succeeded.
    UpdateTitle(true);
    if (ok) {
        // The snapshot is taken only on success, so after a failed save the project still counts
        // as modified.
        MarkUnmodified();
        emit ProjectSaved();
        emit ProjectFileUsed(QStr(file));
    } else {
        m_dialogs->ShowError(QResStr("ufilehandling.sfilemsgsaveerror",
                                     "Fehler beim Speichern: Datei kann nicht geöffnet werden."));
    }
    emit HidePropertyPanel();
    return ok;
}

void TFileHandling::SaveProjectAs()
{
    const std::string file = m_dialogs->AskSaveFile();
    // When the dialog is cancelled, the project file and path stay unchanged.
    if (file.empty()) {
        emit HidePropertyPanel();
        return;
    }
    SetProjectFile(file);
    SetProjectPath(ExtractPath(file));
    saveTo(file);
}

void TFileHandling::SaveCurrent()
{
    // A project without a file name goes through Save as.
    if (ProjectFile().empty())
        SaveProjectAs();
    else
        saveTo(ProjectFile());
}

void TFileHandling::UpdateTitle(bool projectShown)
{
    const QString title = titleText();
    if (!projectShown) {
        m_window->setWindowTitle(title);
        return;
    }
    // The extension after the last dot is removed: "demo.zand" is shown as "demo".
    std::string name = MakeRelative(ProjectFile());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // Cut by characters, not bytes, so a UTF-8 name is never split inside a letter.
    QString shown = QStr(name);
    // Long names are limited to 32 QString units before " - " and the program title are appended.
    if (shown.size() > 32)
        shown.truncate(32);
    m_window->setWindowTitle(shown + QStringLiteral(" - ") + title);
}

void TFileHandling::UpdateLanguage()
{
    if (!ProjectFile().empty())
        UpdateTitle(true);
    else
        UpdateTitle(false);
}
