// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/uResStrings.h"
#include "instruments/uInstrumentLibraries.h"
#include "ports/uPortLibraries.h"
#include "qtedge/uQtEdge.h"

#ifndef ZD_VERSION
#error "the build passes ZD_VERSION (the project version)"
#endif
#ifndef ZD_ARCH
#error "the build passes ZD_ARCH (the target processor)"
#endif


// The labels are stacked in the order of the list below, with the close button right-aligned under
// them. Close only hides the dialog, so the same instance is shown again later. FillTexts runs
// last because it needs every label to exist.
TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_labelName = new QLabel(this);
    QFont big = font();
    big.setPointSize(16);
    big.setBold(true);
    m_labelName->setFont(big);
    m_labelDescription = new QLabel(this);
    m_labelDescription->setWordWrap(true);
    m_labelVersion = new QLabel(this);
    m_labelDate = new QLabel(this);
    m_labelLibraries = new QLabel(this);
    m_labelLibraries->setWordWrap(true);
    m_labelLicence = new QLabel(this);
    m_labelLicence->setWordWrap(true);
    m_labelCredits = new QLabel(this);
    QFont small = font();
    small.setPointSize(7);
    m_labelCredits->setFont(small);
    m_buttonClose = new QPushButton(this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_labelName, m_labelDescription,
                                                       m_labelVersion, m_labelDate,
                                                       m_labelLibraries, m_labelLicence,
                                                       m_labelCredits})
        layout->addWidget(w);
    layout->addWidget(m_buttonClose, 0, Qt::AlignRight);
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::hide);
    setFixedWidth(360);
    FillTexts();
}

QString TFormAbout::VersionText()
{
    // ZD_VERSION is joined to "V" by literal concatenation at compile time, so the build must pass
    // it as a string literal; a version "2.1" gives "V2.1".
    return QStringLiteral("V" ZD_VERSION);
}

QString TFormAbout::PlatformText()
{
    // ZD_ARCH is joined the same way; "x86_64" gives " (Linux x86_64)".
    return QStringLiteral(" (Linux " ZD_ARCH ")");
}

QString TFormAbout::LibrariesText()
{
    // Qt comes first with the version found at run time, then the instrument libraries, then the
    // port libraries, and the text keeps that order.
    TLibraryList list{{"Qt", qVersion()}};
    for (const TLibraryList &more : {InstrumentLibraries(), PortLibraries()})
        list.insert(list.end(), more.begin(), more.end());
    QStringList names;
    for (const TLibraryVersion &lib : list)
        names << (lib.Version.empty() ? QStr(lib.Name) : QStr(lib.Name + " " + lib.Version));
    return names.join(QStringLiteral(", "));
}

QString TFormAbout::VersionLine() const
{
    // Each line is a label from the resource strings followed by a value fixed by the build. A
    // language switch therefore changes only the label.
    return QResStr("uabout.sversion", "Version: ") + VersionText() + PlatformText();
}

QString TFormAbout::LibrariesLine() const
{
    return QResStr("uabout.slibraries", "Bibliotheken: ") + LibrariesText();
}

QString TFormAbout::LicenceLine() const
{
    return QResStr("uabout.slicence", "Lizenz: ") + QLatin1String(LicenceText)
           + QResStr("uabout.slicencenote",
                     " (GNU General Public License, Version 3 oder neuer). Ohne jede Gewähr.");
}

QString TFormAbout::DateLine() const
{
    return QResStr("uabout.sdate", "Datum: ") + QLatin1String(DateText);
}

void TFormAbout::FillTexts()
{
    // The program name is set as a fixed literal and is not looked up in the resource strings, so
    // it reads the same in every language.
    setWindowTitle(QResStr("tformabout.caption", "Über Zandrel"));
    m_labelName->setText(QStringLiteral("Zandrel"));
    m_labelDescription->setText(
        QResStr("uabout.sdescription",
            "Visualisierung und Bedienung kleiner Mess- und Steuerungsaufbauten über "
            "serielle Schnittstellen, UDP und HTTP."));
    // Version, date, libraries and licence go through their line methods, so these labels read the
    // same as what those methods return.
    m_labelVersion->setText(VersionLine());
    m_labelDate->setText(DateLine());
    m_labelLibraries->setText(LibrariesLine());
    m_labelLicence->setText(LicenceLine());
    m_labelCredits->setText(QResStr("uabout.scredits", "Erstellt mit C++ und Qt."));
    m_buttonClose->setText(QResStr("tformabout.buttonclose.caption", "Schließen"));
}
