#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

// The project commands New, Open, Save and Save as, the window title, and the
// question before unsaved changes would be lost.
class TFileHandling final : public QObject
{
    Q_OBJECT
public:
    enum class TSaveAnswer { Save, Discard, Cancel };

    explicit TFileHandling(QWidget *window);

    void NewProject();
    void OpenProject();
    void SaveProjectAs();
    void SaveCurrent();
    // Loads a named project as the command line does; false when it cannot be opened.
    bool OpenFile(const std::string &file, const std::string &path);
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

    // Dialogs, replaceable for tests. Empty answers mean "cancelled".
    std::function<std::string()> AskOpenFile;
    std::function<std::string()> AskSaveFile;
    std::function<TSaveAnswer()> AskSaveChanges;
    std::function<void(const QString &)> ShowError;

signals:
    // The application's parts the commands reach: select the edit tab, make the
    // first sheet active, close the property panel.
    void SelectEditTab();
    void ActivateFirstSheet();
    void HidePropertyPanel();
    // Once after a load that skipped records; the application shows
    // SkippedRecordsMessage.
    void SkippedRecords(const QStringList &skipped);

private:
    void clearProject();
    bool saveTo(const std::string &file);

    QWidget *m_window;
    std::string m_savedText;
    QStringList m_skipped;
};

// The file handling of this program run (created at start-up).
TFileHandling *FileHandling();
