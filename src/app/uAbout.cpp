#include "app/uAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/uResStrings.h"
#include "qtedge/uQtEdge.h"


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
    m_labelCredits = new QLabel(this);
    QFont small = font();
    small.setPointSize(7);
    m_labelCredits->setFont(small);
    m_buttonClose = new QPushButton(this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_labelName, m_labelDescription,
                                                       m_labelVersion, m_labelDate,
                                                       m_labelCredits})
        layout->addWidget(w);
    layout->addWidget(m_buttonClose, 0, Qt::AlignRight);
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::hide);
    setFixedWidth(360);
    FillTexts();
}

QString TFormAbout::VersionLine() const
{
    return QResStr("uabout.sversion", "Version: ") + QLatin1String(VersionText)
           + QLatin1String(PlatformText);
}

QString TFormAbout::DateLine() const
{
    return QResStr("uabout.sdate", "Datum: ") + QLatin1String(DateText);
}

void TFormAbout::FillTexts()
{
    setWindowTitle(QResStr("tformabout.caption", "Über Zandrel"));
    m_labelName->setText(QStringLiteral("Zandrel"));
    m_labelDescription->setText(
        QResStr("uabout.sdescription",
            "Visualisierung und Bedienung kleiner Mess- und Steuerungsaufbauten über "
            "serielle Schnittstellen, UDP und HTTP."));
    m_labelVersion->setText(VersionLine());
    m_labelDate->setText(DateLine());
    m_labelCredits->setText(QResStr("uabout.scredits", "Erstellt mit C++ und Qt."));
    m_buttonClose->setText(QResStr("tformabout.buttonclose.caption", "Schließen"));
}
