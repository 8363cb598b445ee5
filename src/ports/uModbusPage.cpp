// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uModbusPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "core/uFrames.h"
#include "ports/uInterfaceRules.h"
#include "ports/uModbusPort.h"
#include "ports/uPortBox.h"

namespace
{

// Builds the Modbus settings page. The left panel switches between TCP host and port fields and
// serial line fields. The side panel holds the unit id, poll and timeout edits and an editable
// register-map table. loadFields fills the widgets from a port while m_loading is set, so the
// change signals it causes write nothing back. The edit handlers then parse the widgets into the
// edited port and refresh the box text. Each table row goes through readRow and NormaliseRow:
// accepted rows are rewritten in their normalised form and stored, and rejected rows are tinted
// and left out of the port's map.
constexpr int FieldX = 84;
constexpr int FieldW = 148;
constexpr int RowH = 24;
// The side panel starts 8 pixels right of the base page's panel.
constexpr int MapX = TSettingsPage::PanelWidth + 8;

// Pairs of resource key and German fallback for the base page's channel-filter captions.
const TSettingsPage::TFilterTexts ModbusFilterTexts = {
    {"tinterfacesheet.labelmodbusfilter.caption", "Kanalfilter"},
    {"tinterfacesheet.checkboxmodbusfilter.caption", "aktiv"},
    {"tinterfacesheet.labelmodbusrange1.caption", "Bereich 1"},
    {"tinterfacesheet.labelmodbusbis1.caption", "bis"},
    {"tinterfacesheet.labelmodbusrange2.caption", "Bereich 2"},
    {"tinterfacesheet.labelmodbusbis2.caption", "bis"}};

// A resource key with its German fallback, as QResStr takes them.
struct TKeyed {
    const char *Key;
    const char *German;
};
// In the order of TModbusArea.
constexpr TKeyed AreaTexts[] = {
    {"umodbusport.scoil", "Spule"},
    {"umodbusport.sdiscrete", "Digitaleingang"},
    {"umodbusport.sinput", "Eingangsregister"},
    {"umodbusport.sholding", "Halteregister"},
};
// The protocol's serial lines know these three parities.
constexpr TKeyed ParityTexts[] = {
    {"uinterfacesheet.sintfparnone", "Keine"},
    {"uinterfacesheet.sintfpareven", "Gerade"},
    {"uinterfacesheet.sintfparodd", "Ungerade"},
};
// Index-aligned with ParityTexts and the parity combo. loadFields maps a letter to an index, and
// ParamsModbusPortEditingDone maps the index back.
constexpr char ParityLetters[] = {'N', 'E', 'O'};
constexpr TKeyed ColumnTexts[] = {
    {"tinterfacesheet.smodbuscolchannel", "Kanal"},
    {"tinterfacesheet.smodbuscolarea", "Bereich"},
    {"tinterfacesheet.smodbuscoladdress", "Adresse"},
    {"tinterfacesheet.smodbuscoltype", "Typ"},
    {"tinterfacesheet.smodbuscolorder", "Reihenfolge"},
    {"tinterfacesheet.smodbuscolscale", "Faktor"},
    {"tinterfacesheet.smodbuscoloffset", "Offset"},
    {"tinterfacesheet.smodbuscolwrite", "Schreiben"},
};
// Pixel widths in the order of ColumnTexts. The last column also stretches to fill the table.
constexpr int ColumnWidths[] = {48, 118, 58, 70, 88, 60, 60, 70};

// Sets ok to false when the text is not an integer.
int toInt(const QString &text, bool &ok)
{
    return text.trimmed().toInt(&ok);
}

// Scale and offset cells are formatted with "." as the decimal mark, which is the form readRow
// parses.
QString numberText(double v)
{
    return QStr(FormatGeneral(v, '.'));
}

} // namespace

// Every widget is created with fixed geometry. Handlers are wired only after all widgets exist,
// and LangUpdate runs before showTransportFields, so the items created empty get their texts
// first.
TModbusSettingsPage::TModbusSettingsPage(QWidget *parent)
    : TSettingsPage(QStringLiteral("PageModbusPort"), QStringLiteral("PanelModbus"),
                    QStringLiteral("Modbus"), ModbusFilterTexts, parent)
{
    setMinimumWidth(MapX + MapPanelWidth);
    QFrame *p = Panel();
    caption("LabelModbusCaption", "tinterfacesheet.labelmodbuscaption.caption", "Modbus");
    label(p, "LabelModbusTransport", "tinterfacesheet.labelmodbustransport.caption",
          "Übertragung", 8, 34);
    m_transport = comboBox(p, "ComboBoxModbusTransport", false, FieldX, 34, FieldW);
    // The second item's text is set by LangUpdate. Index 1 means RTU in showTransportFields,
    // loadFields and ParamsModbusPortEditingDone.
    m_transport->addItems({QStringLiteral("TCP"), QString()});

    // The TCP and RTU field lists share the rows at y 62 and 90, so showTransportFields keeps
    // exactly one set visible.
    m_tcpFields = {label(p, "LabelModbusHost", "tinterfacesheet.labelmodbushost.caption",
                         "Adresse", 8, 62)};
    m_host = lineEdit(p, "EditModbusHost", FieldX, 62, FieldW);
    m_tcpFields.push_back(m_host);
    m_tcpFields.push_back(
        label(p, "LabelModbusPort", "tinterfacesheet.labelmodbusport.caption", "Port", 8, 90));
    m_port = lineEdit(p, "EditModbusPort", FieldX, 90, 64);
    m_tcpFields.push_back(m_port);

    m_rtuFields = {label(p, "LabelModbusDevice", "tinterfacesheet.labelmodbusdevice.caption",
                         "Gerät", 8, 62)};
    // Editable, so a device name missing from the list offered by SetDeviceChoices can still be
    // typed.
    m_device = comboBox(p, "ComboBoxModbusDevice", true, FieldX, 62, FieldW);
    m_rtuFields.push_back(m_device);
    m_rtuFields.push_back(label(p, "LabelModbusBaud", "tinterfacesheet.labelmodbusbaud.caption",
                                "Baudrate", 8, 90));
    // The common rates are offered, but the combo is editable, so any typed number is accepted
    // through ConvertAbsInteger.
    m_baud = comboBox(p, "ComboBoxModbusBaudrate", true, FieldX, 90, FieldW);
    for (const char *b : {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        m_baud->addItem(QLatin1String(b));
    m_rtuFields.push_back(m_baud);
    m_rtuFields.push_back(label(p, "LabelModbusParity",
                                "tinterfacesheet.labelmodbusparity.caption", "Parität", 8, 118));
    m_parity = comboBox(p, "ComboBoxModbusParity", false, FieldX, 118, FieldW);
    // Three empty items, named by LangUpdate in the order of ParityLetters.
    for (int i = 0; i < 3; ++i) m_parity->addItem(QString());
    m_rtuFields.push_back(m_parity);
    m_rtuFields.push_back(label(p, "LabelModbusDatenbit",
                                "tinterfacesheet.labelmodbusdatenbit.caption", "Datenbit", 8,
                                146));
    m_dataBits = comboBox(p, "ComboBoxModbusDatenbit", false, FieldX, 146, 56);
    // Index 0 is 7 data bits and index 1 is 8.
    m_dataBits->addItems({QStringLiteral("7"), QStringLiteral("8")});
    m_rtuFields.push_back(m_dataBits);
    m_rtuFields.push_back(label(p, "LabelModbusStoppbit",
                                "tinterfacesheet.labelmodbusstoppbit.caption", "Stoppbit", 8,
                                174));
    m_stopBits = comboBox(p, "ComboBoxModbusStoppbit", false, FieldX, 174, 56);
    // Index 0 shows "1" stop bit and index 1 shows "2".
    m_stopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    m_rtuFields.push_back(m_stopBits);

    // Beside it: the device's address, timing and the register map.
    auto *side = new QFrame(this);
    side->setObjectName(QStringLiteral("PanelModbusMap"));
    side->setFrameShape(QFrame::StyledPanel);
    side->setGeometry(MapX, 0, MapPanelWidth, FilterOnHeight);
    label(side, "LabelModbusUnit", "tinterfacesheet.labelmodbusunit.caption", "Geräteadresse",
          8, 6, 96);
    m_unit = lineEdit(side, "EditModbusUnit", 106, 6, 40);
    label(side, "LabelModbusPoll", "tinterfacesheet.labelmodbuspoll.caption", "Abfrage", 160, 6,
          60);
    m_poll = lineEdit(side, "EditModbusPoll", 222, 6, 60);
    label(side, "LabelModbusPollUnit", "tinterfacesheet.labelmodbuspollunit.caption", "ms", 286,
          6, 24);
    label(side, "LabelModbusTimeout", "tinterfacesheet.labelmodbustimeout.caption", "Timeout",
          320, 6, 60);
    m_timeout = lineEdit(side, "EditModbusTimeout", 382, 6, 60);
    label(side, "LabelModbusTimeoutUnit", "tinterfacesheet.labelmodbustimeoutunit.caption", "ms",
          446, 6, 24);
    label(side, "LabelModbusMap", "tinterfacesheet.labelmodbusmap.caption",
          "Registerzuordnung", 8, 38, 200);
    m_addRow = new QPushButton(side);
    m_addRow->setObjectName(QStringLiteral("ButtonModbusAddRow"));
    m_addRow->setGeometry(MapPanelWidth - 248, 36, 120, 28);
    // Registers the key, fallback and setter, so each language change re-applies the caption.
    m_texts.Add("tinterfacesheet.buttonmodbusaddrow.caption", "Zeile hinzufügen",
                [b = m_addRow](const QString &t) { b->setText(t); });
    m_removeRow = new QPushButton(side);
    m_removeRow->setObjectName(QStringLiteral("ButtonModbusRemoveRow"));
    m_removeRow->setGeometry(MapPanelWidth - 124, 36, 116, 28);
    m_texts.Add("tinterfacesheet.buttonmodbusremoverow.caption", "Zeile entfernen",
                [b = m_removeRow](const QString &t) { b->setText(t); });
    m_map = new QTableWidget(0, ColumnCount, side);
    m_map->setObjectName(QStringLiteral("GridModbusMap"));
    m_map->verticalHeader()->hide();
    m_map->verticalHeader()->setDefaultSectionSize(24);
    m_map->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row at a time, so the remove button acts on a single row.
    m_map->setSelectionMode(QAbstractItemView::SingleSelection);
    m_map->setGeometry(8, 70, MapPanelWidth - 16, FilterOnHeight - 78);
    for (int c = 0; c < ColumnCount; ++c) m_map->setColumnWidth(c, ColumnWidths[c]);
    m_map->horizontalHeader()->setStretchLastSection(true);

    // Each field's editing-done handler re-reads every parameter field, not just the one that
    // changed.
    for (QLineEdit *e : {m_host, m_port, m_unit, m_poll, m_timeout})
        onEditingDone(e, [this] { ParamsModbusPortEditingDone(); });
    for (QComboBox *c : {m_device, m_baud, m_parity, m_dataBits, m_stopBits})
        onEditingDone(c, [this] { ParamsModbusPortEditingDone(); });
    // The transport handler swaps the visible fields before storing, so the other set's values are
    // read from widgets that stay filled.
    onEditingDone(m_transport, [this] {
        showTransportFields();
        ParamsModbusPortEditingDone();
    });
    // itemChanged covers typed cells and toggles of the Write checkbox. Combo cells are wired in
    // setRow, because cell widgets do not raise itemChanged.
    connect(m_map, &QTableWidget::itemChanged, this, [this] { MapEditingDone(); });
    connect(m_addRow, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(m_removeRow, &QPushButton::clicked, this, [this] { RemoveRow(); });
    LangUpdate();
    showTransportFields();
}

// Re-applies texts for items created without one. Area combos already in the table are renamed in
// place, which keeps their selected index. Rows added later get current texts from setRow.
void TModbusSettingsPage::LangUpdate()
{
    TSettingsPage::LangUpdate();
    m_transport->setItemText(1, QResStr("tinterfacesheet.smodbusrtu", "RTU (seriell)"));
    for (int i = 0; i < 3; ++i)
        m_parity->setItemText(i, QResStr(ParityTexts[i].Key, ParityTexts[i].German));
    QStringList heads;
    for (const TKeyed &t : ColumnTexts) heads << QResStr(t.Key, t.German);
    m_map->setHorizontalHeaderLabels(heads);
    for (int r = 0; r < m_map->rowCount(); ++r)
        if (QComboBox *area = cellCombo(r, ColArea))
            for (int i = 0; i < 4; ++i)
                area->setItemText(i, QResStr(AreaTexts[i].Key, AreaTexts[i].German));
}

// clear() would drop the typed text, so it is saved and restored, and a device name survives a new
// list.
void TModbusSettingsPage::SetDeviceChoices(const std::vector<std::string> &names)
{
    const QString current = m_device->currentText();
    m_device->clear();
    for (const std::string &n : names) m_device->addItem(QStr(n));
    m_device->setEditText(current);
}

void TModbusSettingsPage::showTransportFields()
{
    const bool rtu = m_transport->currentIndex() == 1;
    for (QWidget *w : m_tcpFields) w->setVisible(!rtu);
    for (QWidget *w : m_rtuFields) w->setVisible(rtu);
}

// Null when the cell has no widget or a widget that is not a combo box.
QComboBox *TModbusSettingsPage::cellCombo(int r, int c) const
{
    return qobject_cast<QComboBox *>(m_map->cellWidget(r, c));
}

void TModbusSettingsPage::setRow(int r, const TModbusRow &row)
{
    // The flag is restored rather than cleared, because loadFields calls this while it is itself
    // loading.
    const bool wasLoading = m_loading;
    m_loading = true;
    // A missing item is created, and the background is reset, so a row that becomes valid loses
    // its red tint.
    auto text = [&](int c, const QString &t) {
        QTableWidgetItem *item = m_map->item(r, c);
        if (!item) m_map->setItem(r, c, item = new QTableWidgetItem);
        item->setText(t);
        item->setData(Qt::BackgroundRole, QVariant());
    };
    // The combo is created and wired only once per cell; later calls only move its index. The item
    // lists are therefore used just for new cells.
    auto combo = [&](int c, const QStringList &items, int index) {
        QComboBox *box = cellCombo(r, c);
        if (!box) {
            box = new QComboBox;
            box->addItems(items);
            m_map->setCellWidget(r, c, box);
            connect(box, &QComboBox::activated, this, [this] { MapEditingDone(); });
        }
        box->setCurrentIndex(index);
    };
    QStringList areas, types, orders;
    for (const TKeyed &t : AreaTexts) areas << QResStr(t.Key, t.German);
    for (int i = 0; i <= static_cast<int>(TModbusType::Float32); ++i)
        types << QLatin1String(TypeName(static_cast<TModbusType>(i)));
    for (int i = 0; i <= static_cast<int>(TModbusOrder::DCBA); ++i)
        orders << QLatin1String(OrderName(static_cast<TModbusOrder>(i)));
    text(ColChannel, QString::number(row.Channel));
    combo(ColArea, areas, static_cast<int>(row.Area));
    text(ColAddress, QString::number(row.Address));
    combo(ColType, types, static_cast<int>(row.Type));
    combo(ColOrder, orders, static_cast<int>(row.Order));
    text(ColScale, numberText(row.Scale));
    text(ColOffset, numberText(row.Offset));
    QTableWidgetItem *write = m_map->item(r, ColWrite);
    if (!write) m_map->setItem(r, ColWrite, write = new QTableWidgetItem);
    // The checkbox is checkable only for coils and holding registers, the same rule NormaliseRow
    // applies to Writable.
    write->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable
                    | (IsWritableArea(row.Area) ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    write->setCheckState(row.Writable ? Qt::Checked : Qt::Unchecked);
    m_loading = wasLoading;
}

// A missing cell reads as empty text and so fails to parse. Combo indices are cast straight to the
// enums, which works because the combos list names in enum order. A scale of 0 is rejected here,
// so it is flagged rather than silently turned into 1 by NormaliseRow.
bool TModbusSettingsPage::readRow(int r, TModbusRow &row) const
{
    auto cell = [&](int c) {
        const QTableWidgetItem *item = m_map->item(r, c);
        return item ? item->text() : QString();
    };
    bool okChannel = false, okAddress = false;
    row.Channel = toInt(cell(ColChannel), okChannel);
    row.Address = toInt(cell(ColAddress), okAddress);
    const bool okScale = ParseRealText(StdStr(cell(ColScale).trimmed()), row.Scale);
    const bool okOffset = ParseRealText(StdStr(cell(ColOffset).trimmed()), row.Offset);
    if (QComboBox *c = cellCombo(r, ColArea)) row.Area = static_cast<TModbusArea>(c->currentIndex());
    if (QComboBox *c = cellCombo(r, ColType)) row.Type = static_cast<TModbusType>(c->currentIndex());
    if (QComboBox *c = cellCombo(r, ColOrder))
        row.Order = static_cast<TModbusOrder>(c->currentIndex());
    const QTableWidgetItem *write = m_map->item(r, ColWrite);
    row.Writable = write && write->checkState() == Qt::Checked;
    return okChannel && okAddress && okScale && okOffset && row.Scale != 0 && NormaliseRow(row);
}

// Rebuilds the port's whole map from the table on every change. Only valid rows are stored, so the
// port's map indices differ from table rows whenever rows are invalid. m_invalidRows counts the
// rows left out.
void TModbusSettingsPage::MapEditingDone()
{
    if (m_loading) return;
    auto *modbus = dynamic_cast<TModbusPort *>(editedPort());
    if (!modbus) return;
    hideStatus();
    std::vector<TModbusRow> map;
    m_invalidRows = 0;
    for (int r = 0; r < m_map->rowCount(); ++r) {
        TModbusRow row;
        if (readRow(r, row)) {
            map.push_back(row);
            // Show what the rules made of it (a coil is a bool, inputs are read-only).
            setRow(r, row);
            continue;
        }
        ++m_invalidRows;
        // setData raises itemChanged too, so the flag keeps the tinting from calling this method
        // again.
        m_loading = true;
        for (int c : {ColChannel, ColAddress, ColScale, ColOffset})
            if (QTableWidgetItem *item = m_map->item(r, c))
                item->setData(Qt::BackgroundRole, QColor(0xFF, 0xC8, 0xC8));
        m_loading = false;
    }
    modbus->Map = std::move(map);
    updateBoxText();
}

// A new row copies the last valid row with the next channel and the address after that row's
// registers. For example, channel 3 and float32 at 100 give channel 4 at 102. Without a valid last
// row it takes the defaults: channel 1, holding register 0, uint16.
void TModbusSettingsPage::AddRow()
{
    TModbusRow row;
    TModbusRow last;
    const int n = m_map->rowCount();
    if (n > 0 && readRow(n - 1, last)) {
        row = last;
        row.Channel = std::min(last.Channel + 1, ChannelCount - 1);
        row.Address = std::min(last.Address + RegisterCount(last.Type), 65535);
        // The clamping can still leave an unsound row, such as a float32 at 65535. Its result is
        // not used here, and MapEditingDone then marks the row invalid.
        NormaliseRow(row);
    }
    m_map->insertRow(n);
    setRow(n, row);
    m_map->selectRow(n);
    MapEditingDone();
}

void TModbusSettingsPage::RemoveRow()
{
    const int r = m_map->currentRow();
    // Does nothing when no row is current.
    if (r < 0) return;
    m_map->removeRow(r);
    MapEditingDone();
}

// Ignores ports that are not Modbus ports. The loaded map is shown as it stands, so m_invalidRows
// starts at zero.
void TModbusSettingsPage::loadFields(TZDPort &port)
{
    auto *modbus = dynamic_cast<TModbusPort *>(&port);
    if (!modbus) return;
    m_loading = true;
    m_transport->setCurrentIndex(modbus->Transport == TModbusTransport::RTU ? 1 : 0);
    m_host->setText(QStr(modbus->Host));
    m_port->setText(QString::number(modbus->TcpPort));
    m_device->setEditText(QStr(modbus->Line.DeviceName));
    m_baud->setEditText(QString::number(modbus->Line.BaudRate));
    const char *letter = std::find(std::begin(ParityLetters), std::end(ParityLetters),
                                   modbus->Line.Parity);
    // An unknown parity letter shows as index 1, the even parity entry.
    m_parity->setCurrentIndex(letter == std::end(ParityLetters)
                                  ? 1
                                  : static_cast<int>(letter - std::begin(ParityLetters)));
    // Any data-bit count other than 7 shows as 8, and any stop-bit count other than 2 shows as 1.
    m_dataBits->setCurrentIndex(modbus->Line.DataBits == 7 ? 0 : 1);
    m_stopBits->setCurrentIndex(modbus->Line.StopBits == 2 ? 1 : 0);
    m_unit->setText(QString::number(modbus->UnitId));
    m_poll->setText(QString::number(modbus->PollMs));
    m_timeout->setText(QString::number(modbus->TimeoutMs));
    // Setting the count to zero first drops every old item and combo, so setRow builds fresh cells
    // for the loaded map.
    m_map->setRowCount(0);
    m_map->setRowCount(static_cast<int>(modbus->Map.size()));
    for (size_t i = 0; i < modbus->Map.size(); ++i) setRow(static_cast<int>(i), modbus->Map[i]);
    m_invalidRows = 0;
    m_loading = false;
    // Called explicitly, because the transport index set above came in while loading.
    showTransportFields();
}

void TModbusSettingsPage::ParamsModbusPortEditingDone()
{
    auto *modbus = dynamic_cast<TModbusPort *>(editedPort());
    if (!modbus || m_loading) return;
    hideStatus();
    modbus->Transport =
        m_transport->currentIndex() == 1 ? TModbusTransport::RTU : TModbusTransport::TCP;
    modbus->Host = StdStr(m_host->text().trimmed());
    // Numbers as on the other pages: a minus sign is dropped, letters keep the old value.
    auto number = [](QLineEdit *edit, int &field) {
        const TAbsIntegerText v = ConvertAbsInteger(StdStr(edit->text()));
        if (v.Rewrite) edit->setText(QString::number(v.Value));
        if (v.Valid) field = v.Value;
    };
    number(m_port, modbus->TcpPort);
    number(m_unit, modbus->UnitId);
    number(m_poll, modbus->PollMs);
    number(m_timeout, modbus->TimeoutMs);
    modbus->Line.DeviceName = StdStr(m_device->currentText().trimmed());
    const TAbsIntegerText baud = ConvertAbsInteger(StdStr(m_baud->currentText()));
    if (baud.Rewrite) m_baud->setEditText(QString::number(baud.Value));
    if (baud.Valid) modbus->Line.BaudRate = baud.Value;
    // The clamp maps an index of -1, from a combo with no current item, to 'N'.
    modbus->Line.Parity = ParityLetters[std::clamp(m_parity->currentIndex(), 0, 2)];
    modbus->Line.DataBits = m_dataBits->currentIndex() == 0 ? 7 : 8;
    modbus->Line.StopBits = m_stopBits->currentIndex() == 1 ? 2 : 0;
    updateBoxText();
}
