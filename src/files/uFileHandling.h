// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

class QWidget;

// The dialogs of the project commands. The file handling opens Qt's own unless
// another implementation is installed (tests answer without blocking).
class IProjectDialogs
{
public:
    enum class TSaveAnswer { Save, Discard, Cancel };
    virtual ~IProjectDialogs() = default;
    // Empty answers mean "cancelled".
    virtual std::string AskOpenFile() = 0;
    virtual std::string AskSaveFile() = 0;
    virtual TSaveAnswer AskSaveChanges() = 0;
    virtual void ShowError(const QString &text) = 0;
};

// The project commands New, Open, Save and Save as, the window title, and the
// question before unsaved changes would be lost.
class TFileHandling final : public QObject
{
    Q_OBJECT
public:
    using TSaveAnswer = IProjectDialogs::TSaveAnswer;

    explicit TFileHandling(QWidget *window);
    ~TFileHandling() override;
    // The dialogs in use; nullptr installs Qt's.
    void SetDialogs(IProjectDialogs *dialogs);

    void NewProject();
    void OpenProject();
    void SaveProjectAs();
    void SaveCurrent();
    // Loads a named project as the command line does; false when it cannot be opened.
    bool OpenFile(const std::string &file, const std::string &path);
    // Opens a project the user picked by name (the recent list) after the question
    // about unsaved changes; says so when it cannot be opened.
    void OpenNamedProject(const std::string &file);
    void UpdateTitle(bool projectShown);
    void UpdateLanguage();

    // Whether the project differs from what was last loaded, saved or started.
    bool IsModified() const;
    void MarkUnmodified();
    // Asks whether to save unsaved changes; false when the user cancels (or saving
    // failed), so the caller must not go on.
    bool MayDiscardProject();

    // What the last loaded file held that this version does not know and that
    // saving will drop (record tags, or tag and key), in file order.
    const QStringList &LastSkippedRecords() const { return m_skipped; }
    // The message telling the user about them.
    static QString SkippedRecordsMessage(const QStringList &skipped);

signals:
    // The application's parts the commands reach: select the edit tab, make the
    // first sheet active, close the property panel.
    void SelectEditTab();
    void ActivateFirstSheet();
    void HidePropertyPanel();
    // Once after a load that skipped records; the application shows
    // SkippedRecordsMessage.
    void SkippedRecords(const QStringList &skipped);
    // Another project is shown (new or opened), or the shown one was saved.
    void ProjectReplaced();
    void ProjectSaved();
    // A project file was opened or saved successfully (for the recent list).
    void ProjectFileUsed(const QString &file);

private:
    void clearProject();
    bool saveTo(const std::string &file);

    QWidget *m_window;
    std::unique_ptr<IProjectDialogs> m_qtDialogs;
    IProjectDialogs *m_dialogs = nullptr;
    std::string m_savedText;
    QStringList m_skipped;
};

// The file handling of this program run (created at start-up).
TFileHandling *FileHandling();
