// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uReplayPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>

#include "core/uResStrings.h"
#include "ports/uPortBox.h"
#include "ports/uReplayPort.h"

namespace
{

// Horizontal position and width of the input fields, right of the labels that start at x 8; the
// loop check box and the map grid share the same left edge.
constexpr int FieldX = 84;
constexpr int FieldW = 148;

// Resource keys, each with its fallback caption, for the channel filter controls that the base
// page builds.
const TSettingsPage::TFilterTexts ReplayFilterTexts = {
    {"tinterfacesheet.labelreplayfilter.caption", "Kanalfilter"},
    {"tinterfacesheet.checkboxreplayfilter.caption", "aktiv"},
    {"tinterfacesheet.labelreplayrange1.caption", "Bereich 1"},
    {"tinterfacesheet.labelreplaybis1.caption", "bis"},
    {"tinterfacesheet.labelreplayrange2.caption", "Bereich 2"},
    {"tinterfacesheet.labelreplaybis2.caption", "bis"}};

} // namespace

const std::vector<double> &ReplaySpeeds()
{
    // The combo box keeps each of these values as item data, so loading and saving work on the
    // number and never parse the shown text.
    static const std::vector<double> speeds{0.1, 0.25, 0.5, 1, 2, 5, 10, 100, 0};
    return speeds;
}

QString ReplaySpeedText(double speed)
{
    // Zero, or anything below it, means "as fast as possible" and shows the localized "max" text.
    if (speed <= 0)
        return QStr(ResStr("ureplayport.sfastest", "max"));
    // Up to three significant digits with the locale's decimal sign, so 0.25 gives "0.25x" and 0.5
    // in a German locale gives "0,5x".
    return QLocale().toString(speed, 'g', 3) + QLatin1Char('x');
}

TReplaySettingsPage::TReplaySettingsPage(QWidget *parent)
    : TSettingsPage(QStringLiteral("PageReplayPort"), QStringLiteral("PanelReplay"),
                    QStringLiteral("Replay"), ReplayFilterTexts, parent)
{
    QFrame *p = Panel();
    caption("LabelReplayCaption", "tinterfacesheet.labelreplaycaption.caption", "Wiedergabe");
    label(p, "LabelReplayFile", "tinterfacesheet.labelreplayfile.caption", "Datei", 8, 34);
    m_file = lineEdit(p, "EditReplayFile", FieldX, 34, FieldW);
    label(p, "LabelReplaySpeed", "tinterfacesheet.labelreplayspeed.caption", "Tempo", 8, 66);
    m_speed = comboBox(p, "ComboBoxReplaySpeed", false, FieldX, 66, 80);
    for (const double s : ReplaySpeeds())
        m_speed->addItem(ReplaySpeedText(s), s);
    m_loop = new QCheckBox(p);
    m_loop->setObjectName(QStringLiteral("CheckBoxReplayLoop"));
    m_loop->setGeometry(FieldX, 98, FieldW, 24);
    m_texts.Add("tinterfacesheet.checkboxreplayloop.caption", "in Schleife",
                [this](const QString &t) { m_loop->setText(t); });

    label(p, "LabelReplayMap", "tinterfacesheet.labelreplaymap.caption",
          "Rekorder-Spalte → Kanal", 8, 128, PanelWidth - 16);
    m_map = new QTableWidget(MapRows, 1, p);
    m_map->setObjectName(QStringLiteral("GridReplayMap"));
    m_map->setGeometry(FieldX, 154, 110, 76);
    m_map->horizontalHeader()->hide();
    m_map->verticalHeader()->setDefaultSectionSize(20);
    m_map->horizontalHeader()->setStretchLastSection(true);
    // Each row starts out with its own number, the plain column k to channel k order, under a row
    // header counting 1 to MapRows.
    for (int r = 0; r < MapRows; ++r) {
        m_map->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        m_map->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    }

    onEditingDone(m_file, [this] { ParamsReplayEditingDone(); });
    connect(m_speed, &QComboBox::activated, this, [this] { ParamsReplayEditingDone(); });
    connect(m_loop, &QCheckBox::toggled, this, [this] { ParamsReplayEditingDone(); });
    // Setting cell texts in loadFields also emits itemChanged; m_loading keeps those programmatic
    // changes from being written back into the port.
    connect(m_map, &QTableWidget::itemChanged, this, [this] {
        if (!m_loading)
            ParamsReplayEditingDone();
    });
    LangUpdate();
}

void TReplaySettingsPage::LangUpdate()
{
    TSettingsPage::LangUpdate();
    // Texts are rebuilt from the stored speeds, so the decimal sign and the "max" text follow a
    // change of language.
    for (int i = 0; i < m_speed->count(); ++i)
        m_speed->setItemText(i, ReplaySpeedText(m_speed->itemData(i).toDouble()));
}

void TReplaySettingsPage::loadFields(TZDPort &port)
{
    auto *replay = dynamic_cast<TReplayPort *>(&port);
    if (!replay)
        return;
    m_loading = true;
    m_file->setText(QStr(replay->FileName));
    // If the port's speed equals none of the offered values exactly, the first entry is selected;
    // with several equal values, the last one wins.
    int best = 0;
    for (int i = 0; i < m_speed->count(); ++i)
        if (m_speed->itemData(i).toDouble() == replay->PlaySpeed)
            best = i;
    {
        // Toggled is blocked, so setting the check box does not count as an edit.
        const QSignalBlocker block(m_loop);
        m_loop->setChecked(replay->Loop);
    }
    m_speed->setCurrentIndex(best);
    // With no map, rows show 1 to 10. A parsed map of {3, 5} shows 3 and 5 in rows 1 and 2 and
    // leaves rows 3 to 10 blank.
    const std::vector<int> map = TReplayReader::ParseMap(replay->Map);
    for (int r = 0; r < MapRows; ++r) {
        const int ch = map.empty() ? r + 1
                       : static_cast<size_t>(r) < map.size() ? map[static_cast<size_t>(r)]
                                                              : -1;
        m_map->item(r, 0)->setText(ch < 0 ? QString() : QString::number(ch));
    }
    m_loading = false;
}

void TReplaySettingsPage::ParamsReplayEditingDone()
{
    auto *replay = dynamic_cast<TReplayPort *>(editedPort());
    if (!replay || m_loading)
        return;
    // Any edit hides the status mark and forgets the failure it showed before the fields change.
    hideStatus();
    replay->FileName = StdStr(m_file->text().trimmed());
    replay->PlaySpeed = m_speed->currentData().toDouble();
    replay->Loop = m_loop->isChecked();
    // The plain order k -> k is kept as no map, so that further columns follow it too.
    std::vector<int> map;
    bool plain = true;
    // Non-numeric, blank, negative or out-of-range cells become -1. Rows holding 1 to 10 store an
    // empty Map, while 7 in row 2 stores all ten entries.
    for (int r = 0; r < MapRows; ++r) {
        bool ok = false;
        const int ch = m_map->item(r, 0)->text().trimmed().toInt(&ok);
        map.push_back(ok && ch >= 0 && ch < ChannelCount ? ch : -1);
        plain = plain && map.back() == r + 1;
    }
    replay->Map = plain ? std::string() : TReplayReader::MapToText(map);
    // The box's summary is refreshed from the fields that were just written.
    updateBoxText();
}
