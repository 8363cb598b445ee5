// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: program name, version and architecture of this build, date, the
// libraries linked and the licence; created once and only shown or hidden.
class TFormAbout final : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr);

    // Sets every text again from the resource strings (after a language switch).
    void FillTexts();

    static constexpr const char *DateText = "04.12.2016";
    static constexpr const char *LicenceText = "GPL-3.0-or-later";

    // "V" and the project version of the build.
    static QString VersionText();
    // " (Linux <target processor>)" of the build.
    static QString PlatformText();
    // "Qt 6.4.2, QCustomPlot 2.1.0, ..." as found at run time.
    static QString LibrariesText();

    QString VersionLine() const;
    QString DateLine() const;
    QString LibrariesLine() const;
    QString LicenceLine() const;
    QPushButton *ButtonClose() const { return m_buttonClose; }

private:
    QLabel *m_labelName = nullptr;
    QLabel *m_labelDescription = nullptr;
    QLabel *m_labelVersion = nullptr;
    QLabel *m_labelDate = nullptr;
    QLabel *m_labelLibraries = nullptr;
    QLabel *m_labelLicence = nullptr;
    QLabel *m_labelCredits = nullptr;
    QPushButton *m_buttonClose = nullptr;
};
