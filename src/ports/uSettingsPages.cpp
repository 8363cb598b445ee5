// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uSettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

#include "ports/uComPort.h"
#include "ports/uInterfaceRules.h"
#include "ports/uMQTTCredentials.h"
#include "ports/uMQTTPort.h"
#include "ports/uPortBox.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"

namespace
{

// Labels start at x 8 and are 72 wide, so they end at 80; input fields start 4 pixels later, and a
// FieldW field ends at 232.
constexpr int FieldX = 84;
constexpr int FieldW = 148;
constexpr int RowH = 24;
// The side panel sits 8 pixels to the right of the settings panel, at the same top.
constexpr int SideX = TSettingsPage::PanelWidth + 8;

// The filter area sits below FilterOffHeight, so a panel of that height hides it.
constexpr int FilterHeadY = 236;
// The two range rows lie 40 and 72 pixels below the filter heading, each RowH high.
constexpr int Range1Y = 276;
constexpr int Range2Y = 308;

// Pairs a translation key with the German text used when the key has no translation.
struct TParityText {
    const char *Key;
    const char *German;
};
// The parity combo box holds these in this order, so item i is always ParityTexts[i]; LangUpdate
// relies on that when it rewrites the items.
constexpr TParityText ParityTexts[] = {
    {"uinterfacesheet.sintfparnone", "Keine"},
    {"uinterfacesheet.sintfpareven", "Gerade"},
    {"uinterfacesheet.sintfparodd", "Ungerade"},
    {"uinterfacesheet.sintfparmark", "Markierung"},
    {"uinterfacesheet.sintfparspace", "Leerzeichen"},
};

// The filter area's texts of each page, keyed by its controls.
const TSettingsPage::TFilterTexts ComFilterTexts = {
    {"tinterfacesheet.labelcomfilter.caption", "Kanalfilter"},
    {"tinterfacesheet.checkboxcomfilter.caption", "aktiv"},
    {"tinterfacesheet.labelcomrange1.caption", "Bereich 1"},
    {"tinterfacesheet.labelcombis1.caption", "bis"},
    {"tinterfacesheet.labelcomrange2.caption", "Bereich 2"},
    {"tinterfacesheet.labelcombis2.caption", "bis"}};

// The same six captions as the COM page, under the UDP page's own keys.
const TSettingsPage::TFilterTexts UDPFilterTexts = {
    {"tinterfacesheet.labeludpfilter.caption", "Kanalfilter"},
    {"tinterfacesheet.checkboxudpfilter.caption", "aktiv"},
    {"tinterfacesheet.labeludprange1.caption", "Bereich 1"},
    {"tinterfacesheet.labeludpbis1.caption", "bis"},
    {"tinterfacesheet.labeludprange2.caption", "Bereich 2"},
    {"tinterfacesheet.labeludpbis2.caption", "bis"}};

// The same six captions, under the URL page's keys.
const TSettingsPage::TFilterTexts URLFilterTexts = {
    {"tinterfacesheet.labelurlfilter.caption", "Kanalfilter"},
    {"tinterfacesheet.checkboxurlfilter.caption", "aktiv"},
    {"tinterfacesheet.labelurlrange1.caption", "Bereich 1"},
    {"tinterfacesheet.labelurlbis1.caption", "bis"},
    {"tinterfacesheet.labelurlrange2.caption", "Bereich 2"},
    {"tinterfacesheet.labelurlbis2.caption", "bis"}};

// The same six captions, under the MQTT page's keys.
const TSettingsPage::TFilterTexts MQTTFilterTexts = {
    {"tinterfacesheet.labelmqttfilter.caption", "Kanalfilter"},
    {"tinterfacesheet.checkboxmqttfilter.caption", "aktiv"},
    {"tinterfacesheet.labelmqttrange1.caption", "Bereich 1"},
    {"tinterfacesheet.labelmqttbis1.caption", "bis"},
    {"tinterfacesheet.labelmqttrange2.caption", "Bereich 2"},
    {"tinterfacesheet.labelmqttbis2.caption", "bis"}};

// Builds a framed panel at the top edge of parent (y 0) with the given x, width and height; parent
// takes ownership.
QFrame *panel(QWidget *parent, const QString &name, int x, int w, int h)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setGeometry(x, 0, w, h);
    return f;
}

} // namespace

// The settings panel starts at full filter height. The derived constructors then add their fields
// to Panel(), and Load later shrinks the panel to match the port's filter flag.
TSettingsPage::TSettingsPage(const QString &name, const QString &panelName, const QString &prefix,
                             const TFilterTexts &texts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    // FilterOnHeight keeps the filter area visible until CheckBoxFilterChange picks the real
    // height.
    m_panel = panel(this, panelName, 0, PanelWidth, FilterOnHeight);
    buildFilterArea(prefix, texts);
}

void TSettingsPage::buildFilterArea(const QString &prefix, const TFilterTexts &texts)
{
    const QString p = prefix;
    // Names the widget and hands its text setter to m_texts under the key, with the German text as
    // fallback. LangUpdate later reruns the setter through m_texts.Apply.
    auto text = [&](QWidget *w, const QString &name, const TKeyedText &t, auto set) {
        w->setObjectName(name);
        m_texts.Add(t.Key, t.German, set);
    };
    // Every filter label is one row high, and its parent is the settings panel, not the page.
    auto addLabel = [&](const QString &name, const TKeyedText &t, int x, int y, int w) {
        auto *l = new QLabel(m_panel);
        l->setGeometry(x, y, w, RowH);
        text(l, name, t, [l](const QString &s) { l->setText(s); });
        return l;
    };
    // Edits carry a value, not a caption, so they get no entry in m_texts.
    auto addEdit = [&](const QString &name, const QString &initial, int x, int y) {
        auto *e = new QLineEdit(initial, m_panel);
        e->setObjectName(name);
        e->setGeometry(x, y, 56, RowH);
        return e;
    };

    addLabel("Label" + p + "Filter", texts.Filter, 8, FilterHeadY, 72);
    m_filterCheck = new QCheckBox(m_panel);
    m_filterCheck->setGeometry(FieldX, FilterHeadY, FieldW, RowH);
    text(m_filterCheck, "CheckBox" + p + "Filter", texts.Active,
         [c = m_filterCheck](const QString &s) { c->setText(s); });
    // QCheckBox::clicked comes only from the user, not from setChecked, so Load calls
    // CheckBoxFilterChange itself.
    connect(m_filterCheck, &QCheckBox::clicked, this, [this] { CheckBoxFilterChange(); });

    // Channels 0 to 49 always pass: shown for information only.
    addLabel("Label" + p + "Range1", texts.Range1, 8, Range1Y, 72);
    // Range edits are 56 wide: the first spans 84 to 140, "bis" sits at 146 to 174, and the second
    // spans 176 to 232, ending where a full FieldW field ends.
    addEdit("Edit" + p + "0", QStringLiteral("#0"), FieldX, Range1Y)->setEnabled(false);
    addLabel("Label" + p + "Bis1", texts.To1, FieldX + 62, Range1Y, 28);
    addEdit("Edit" + p + "49", QStringLiteral("#49"), FieldX + 92, Range1Y)->setEnabled(false);

    addLabel("Label" + p + "Range2", texts.Range2, 8, Range2Y, 72);
    // Only the second range is editable. m_rangeA and m_rangeB feed FilterLow and FilterHigh; the
    // "#1" and "#999" texts show until Load replaces them.
    m_rangeA = addEdit("Edit" + p + "A", QStringLiteral("#1"), FieldX, Range2Y);
    addLabel("Label" + p + "Bis2", texts.To2, FieldX + 62, Range2Y, 28);
    m_rangeB = addEdit("Edit" + p + "B", QStringLiteral("#999"), FieldX + 92, Range2Y);
    for (QLineEdit *e : {m_rangeA, m_rangeB}) {
        // Typing (and pasting) takes digits only; the "#" is put back when the edit is left.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        // Routes focus and key events of both range edits through eventFilter.
        e->installEventFilter(this);
    }
}

// m_box must be stored first, because editedPort reads it. Without a box or port, the fields keep
// whatever they showed before.
void TSettingsPage::Load(TPortBox *box)
{
    m_box = box;
    TZDPort *port = editedPort();
    if (!port) return;
    // The derived page fills its own fields; each loadFields ignores a port of another type.
    loadFields(*port);
    m_filterCheck->setChecked(port->FilterActive);
    // Resizes the panels to the loaded flag and writes the same flag back to the port.
    CheckBoxFilterChange();
    m_rangeA->setText("#" + QString::number(port->FilterLow));
    m_rangeB->setText("#" + QString::number(port->FilterHigh));
}

// Null when no box was loaded or the box holds no port; every writer checks for this.
TZDPort *TSettingsPage::editedPort() const
{
    return m_box ? m_box->Port() : nullptr;
}

void TSettingsPage::hideStatus()
{
    // Runs before each field write-back, so the port's status display is cleared once its settings
    // change.
    if (TZDPort *port = editedPort()) port->HideStatus();
}

void TSettingsPage::updateBoxText()
{
    if (m_box) m_box->UpdateText();
}

// The MQTT login frame is not built through buildSidePanel, so it is not resized here.
void TSettingsPage::CheckBoxFilterChange()
{
    const bool on = m_filterCheck->isChecked();
    // With the filter off, the panel is FilterOffHeight high, which cuts off the filter area below
    // it.
    m_panel->resize(m_panel->width(), on ? FilterOnHeight : FilterOffHeight);
    // The side panel stays as high as the settings panel.
    if (m_side) {
        m_side->resize(m_side->width(), m_panel->height());
        // The grid sits at y 70 in the side panel, so it keeps an 8-pixel bottom margin: side
        // height minus 78.
        m_sideGrid->resize(m_sideGrid->width(), m_side->height() - m_sideGrid->y() - 8);
    }
    // Writes the port flag even when the call comes from Load, where it is unchanged.
    if (TZDPort *port = editedPort()) port->FilterActive = on;
    updateBoxText();
}

// Used by both Enter and focus loss. The number goes back without "#", and FocusOut adds the "#"
// afterwards. For example, typing "#12" or "12" leaves "12" while focus stays, and the value
// becomes FilterLow or FilterHigh depending on which edit it was.
void TSettingsPage::rangeEditingDone(QLineEdit *edit)
{
    QString text = edit->text();
    if (text.startsWith('#')) text.remove(0, 1);
    // ConvertRangeText decides the number that is stored, so the field always shows the converted
    // value, not the raw typed text.
    const int value = ConvertRangeText(StdStr(text));
    edit->setText(QString::number(value));
    if (TZDPort *port = editedPort()) {
        // Any edit other than m_rangeA is taken as the upper bound; eventFilter calls this only
        // for the two range edits.
        if (edit == m_rangeA)
            port->FilterLow = value;
        else
            port->FilterHigh = value;
    }
    updateBoxText();
}

bool TSettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Events of every other watched object take the normal route.
    if (!edit || (edit != m_rangeA && edit != m_rangeB))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Dropping the "#" on entry lets the digits-only validator accept further typing.
        if (edit->text().startsWith('#')) edit->setText(edit->text().mid(1));
        break;
    case QEvent::FocusOut:
        rangeEditingDone(edit);
        // The stored value is shown with its "#" once the edit is left.
        edit->setText("#" + edit->text());
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            rangeEditingDone(edit);
            // Enter is consumed here and never reaches the edit; the value is applied while focus
            // stays in the field.
            return true;
        }
        break;
    }
    default:
        break;
    }
    // All other events, including the handled focus events, still go on to the edit.
    return false;
}

void TSettingsPage::LangUpdate()
{
    // m_texts.Apply runs every text setter the page and its subclass registered, so widgets added
    // later via label or m_texts.Add follow language changes too.
    m_texts.Apply();
}

// Label widgets are named for lookup by object name, and their captions are registered for
// language updates like the filter captions.
QLabel *TSettingsPage::label(QWidget *parent, const char *name, const char *key, const char *german,
                             int x, int y, int w)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, RowH);
    m_texts.Add(key, german, [l](const QString &t) { l->setText(t); });
    return l;
}

void TSettingsPage::caption(const char *name, const char *key, const char *german)
{
    // The heading spans the panel width at y 6, above the first field row.
    QLabel *l = label(m_panel, name, key, german, 8, 6, PanelWidth - 16);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
}

QLineEdit *TSettingsPage::lineEdit(QWidget *parent, const char *name, int x, int y, int w)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, RowH);
    return e;
}

QComboBox *TSettingsPage::comboBox(QWidget *parent, const char *name, bool editable, int x, int y,
                                   int w)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // A non-editable box only offers its list; an editable one also accepts any typed text.
    c->setEditable(editable);
    // Typed texts are values, not new list entries.
    c->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: "96" stays 96 and does not become 9600.
    if (editable) c->setCompleter(nullptr);
    c->setGeometry(x, y, w, RowH);
    return c;
}

// Side panels are SidePanelHeight high at first; CheckBoxFilterChange later matches them to the
// settings panel. The button sits at y 34 and the grid from y 70 down to 8 pixels above the
// bottom. Connecting the button is not done here.
void TSettingsPage::buildSidePanel(const char *name, const char *headKey, const char *headGerman,
                                   const char *buttonName, const char *buttonKey,
                                   const char *buttonGerman, const char *gridName)
{
    m_side = panel(this, QLatin1String(name), SideX, SidePanelWidth, SidePanelHeight);
    auto *head = new QLabel(m_side);
    head->setObjectName(QLatin1String(name) + "Label");
    head->setGeometry(8, 6, SidePanelWidth - 16, RowH);
    m_texts.Add(headKey, headGerman, [head](const QString &t) { head->setText(t); });
    m_sideButton = new QPushButton(m_side);
    m_sideButton->setObjectName(QLatin1String(buttonName));
    m_sideButton->setGeometry(8, 34, 110, 28);
    m_texts.Add(buttonKey, buttonGerman, [b = m_sideButton](const QString &t) { b->setText(t); });
    // Zero rows and one column; the COM page widens it to three columns afterwards.
    m_sideGrid = new QTableWidget(0, 1, m_side);
    m_sideGrid->setObjectName(QLatin1String(gridName));
    m_sideGrid->horizontalHeader()->hide();
    m_sideGrid->horizontalHeader()->setStretchLastSection(true);
    m_sideGrid->verticalHeader()->hide();
    // Fixed 22-pixel rows keep the list compact and make it ignore content height.
    m_sideGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_sideGrid->verticalHeader()->setDefaultSectionSize(22);
    // The grid is read-only and selects whole rows, one at a time; a click on a row is what a page
    // acts on.
    m_sideGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sideGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sideGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sideGrid->setGeometry(8, 70, SidePanelWidth - 16, SidePanelHeight - 78);
}

// activated comes only from a user choice in the list, not from setCurrentIndex in code. On an
// editable box, Enter or leaving the text also counts. One edit can fire both, and the handler
// then writes the same values again.
void TSettingsPage::onEditingDone(QComboBox *box, std::function<void()> handler)
{
    // The handler is copied into the lambda, so the caller's std::function may go out of scope.
    connect(box, &QComboBox::activated, this, [handler] { handler(); });
    if (box->isEditable())
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [handler] { handler(); });
}

void TSettingsPage::onEditingDone(QLineEdit *edit, std::function<void()> handler)
{
    connect(edit, &QLineEdit::editingFinished, this, [handler] { handler(); });
}

namespace
{

// Rows are replaced, not appended. An empty vector leaves zero rows, and the new items belong to
// the grid.
void fillGrid(QTableWidget *grid, const std::vector<std::string> &rows)
{
    grid->clearContents();
    // The row count follows the list length, so the grid never keeps rows from an earlier, longer
    // list.
    grid->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        grid->setItem(static_cast<int>(i), 0, new QTableWidgetItem(QStr(rows[i])));
}

// Returns an empty string for a row without an item, and callers treat that as no choice.
QString gridText(QTableWidget *grid, int row)
{
    const QTableWidgetItem *item = grid->item(row, 0);
    return item ? item->text() : QString();
}

} // namespace

// ---------------------------------------------------------------------------------

TComSettingsPage::TComSettingsPage(QWidget *parent)
    : TSettingsPage(QStringLiteral("PageComPort"), QStringLiteral("PanelCOM"),
                    QStringLiteral("Com"), ComFilterTexts, parent)
{
    // The COM1 to COM20 entries only fill the list until SetDeviceChoices replaces them; the box
    // stays editable for any device name.
    QFrame *p = Panel();
    caption("LabelCOM", "tinterfacesheet.labelcom.caption", "Serielle Schnittstelle");

    label(p, "LabelPort", "tinterfacesheet.labelport.caption", "Port", 8, 40);
    m_port = comboBox(p, "ComboBoxPort", true, FieldX, 40, FieldW);
    for (int i = 1; i <= 20; ++i)
        m_port->addItem(QStringLiteral("COM%1").arg(i));

    label(p, "LabelBaudrate", "tinterfacesheet.labelbaudrate.caption", "Baudrate", 8, 72);
    m_baud = comboBox(p, "ComboBoxBaudrate", true, FieldX, 72, FieldW);
    for (int rate : {300, 600, 1200, 2400, 4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200,
                     230400, 460800, 921600})
        m_baud->addItem(QString::number(rate));
    // Without a loaded port the baud rate shows 115200; loadFields overwrites it.
    m_baud->setCurrentText(QStringLiteral("115200"));

    label(p, "LabelDatenbit", "tinterfacesheet.labeldatenbit.caption", "Datenbit", 8, 104);
    m_dataBits = comboBox(p, "ComboBoxDatenbit", false, FieldX, 104, FieldW);
    m_dataBits->addItems({QStringLiteral("7"), QStringLiteral("8")});
    // Index 1 is "8" data bits; index 0 below is one stop bit; parity starts at the first
    // ParityTexts entry.
    m_dataBits->setCurrentIndex(1);

    label(p, "LabelParity", "tinterfacesheet.labelparity.caption", "Parität", 8, 136);
    m_parity = comboBox(p, "ComboBoxParity", false, FieldX, 136, FieldW);
    for (const TParityText &t : ParityTexts)
        m_parity->addItem(QStr(ResStr(t.Key, t.German)));
    m_parity->setCurrentIndex(0);

    label(p, "LabelStoppbit", "tinterfacesheet.labelstoppbit.caption", "Stoppbit", 8, 168);
    m_stopBits = comboBox(p, "ComboBoxStoppbit", false, FieldX, 168, FieldW);
    m_stopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    m_stopBits->setCurrentIndex(0);

    // All five boxes share one handler, which reads every field, so a change to any of them writes
    // the whole line setting.
    for (QComboBox *c : {m_port, m_baud, m_dataBits, m_parity, m_stopBits})
        onEditingDone(c, [this] { ComboBoxPortEditingDone(); });

    buildSidePanel("Panel2", "tinterfacesheet.panel2.caption", "Verfügbare Schnittstellen",
                   "ButtonRefresh", "tinterfacesheet.buttonrefresh.caption", "Aktualisieren",
                   "StringGridPorts");
    // Node, description and stable name side by side; the names are long, so the
    // columns take the width of their texts and the list scrolls sideways.
    QTableWidget *grid = StringGridPorts();
    grid->setColumnCount(3);
    grid->horizontalHeader()->show();
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    const TKeyedText columns[] = {{"uinterfacesheet.sdevcoldevice", "Gerät"},
                                  {"uinterfacesheet.sdevcoldescription", "Beschreibung"},
                                  {"uinterfacesheet.sdevcolbyid", "Fester Name (by-id)"}};
    for (int c = 0; c < 3; ++c)
        m_texts.Add(columns[c].Key, columns[c].German, [grid, c](const QString &t) {
            grid->setHorizontalHeaderItem(c, new QTableWidgetItem(t));
        });
    // The clicked cell's column does not matter: SetDevices stores the preferred path on every
    // item of a row. The "-" row has no such data and is ignored. For a device without a by-id
    // link, this puts e.g. /dev/ttyUSB0 into the port box and applies it at once.
    connect(grid, &QTableWidget::cellClicked, this, [this](int row) {
        const QTableWidgetItem *item = StringGridPorts()->item(row, 0);
        const QString name = item ? item->data(Qt::UserRole).toString() : QString();
        if (name.isEmpty()) return;
        m_port->setCurrentText(name);
        ComboBoxPortEditingDone();
    });
}

void TComSettingsPage::LangUpdate()
{
    TSettingsPage::LangUpdate();
    // Five is the number of ParityTexts entries and of parity items added in the constructor.
    for (int i = 0; i < 5; ++i)
        m_parity->setItemText(i, QStr(ResStr(ParityTexts[i].Key, ParityTexts[i].German)));
}

// With no devices the grid shows a single "-" row. That row fills only column 0 and carries no
// path, so the click handler ignores it.
void TComSettingsPage::SetDevices(const std::vector<TSerialDevice> &devices)
{
    QTableWidget *grid = StringGridPorts();
    if (devices.empty()) {
        fillGrid(grid, {"-"});
        return;
    }
    // Old items go before the row count changes, so shrinking or growing leaves no stale cells.
    grid->clearContents();
    grid->setRowCount(static_cast<int>(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i) {
        const TSerialDevice &d = devices[i];
        // Short names in the narrow list; the whole paths show in the tool tip.
        auto baseName = [](const std::string &path) {
            // rfind returns npos for a path without "/", and npos + 1 wraps to 0, so the whole
            // string is kept. "/dev/ttyUSB0" becomes "ttyUSB0", and an empty ByIdPath stays empty.
            return path.substr(path.rfind('/') + 1);
        };
        const std::string byIdName = baseName(d.ByIdPath);
        // The tip holds the path the port would store, with the description on a second line when
        // there is one.
        const std::string tip =
            d.PreferredPath() + (d.Description.empty() ? "" : "\n" + d.Description);
        const std::string texts[] = {baseName(d.Path), d.Description, byIdName};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(QStr(texts[c]));
            // The port box and the port get this path, so a by-id name wins over the ttyUSBn node,
            // which can change after a re-plug.
            item->setData(Qt::UserRole, QStr(d.PreferredPath()));
            item->setToolTip(QStr(tip));
            grid->setItem(static_cast<int>(i), c, item);
        }
    }
}

// The current text survives the refill. On the editable port box, setCurrentText keeps a name even
// when it is no longer in the list.
void TComSettingsPage::SetDeviceChoices(const std::vector<std::string> &names)
{
    const QString current = m_port->currentText();
    m_port->clear();
    for (const std::string &n : names)
        m_port->addItem(QStr(n));
    m_port->setCurrentText(current);
}

void TComSettingsPage::loadFields(TZDPort &port)
{
    // A box whose port is not a TComPort leaves the fields unchanged.
    auto *com = dynamic_cast<TComPort *>(&port);
    if (!com) return;
    m_port->setCurrentText(QStr(com->Line.DeviceName));
    m_baud->setCurrentText(QString::number(com->Line.BaudRate));
    m_dataBits->setCurrentIndex(DataBitsIndex(com->Line.DataBits));
    m_parity->setCurrentIndex(ParityIndex(com->Line.Parity));
    m_stopBits->setCurrentIndex(StopBitsIndex(com->Line.StopBits));
}

// Writes every COM field into the port on any change. The device name is taken as typed.
void TComSettingsPage::ComboBoxPortEditingDone()
{
    auto *com = dynamic_cast<TComPort *>(editedPort());
    if (!com) return;
    hideStatus();
    com->Line.DeviceName = StdStr(m_port->currentText());
    // Rewrite shows the normalised number in the box. When Valid is false, the port keeps its
    // previous rate while the box still shows the typed text.
    const TAbsIntegerText baud = ConvertAbsInteger(StdStr(m_baud->currentText()));
    if (baud.Rewrite) m_baud->setCurrentText(QString::number(baud.Value));
    if (baud.Valid) com->Line.BaudRate = baud.Value;
    // The data and stop bit boxes are not editable, so their current index always maps back
    // through DataBitsOfIndex and StopBitsOfIndex.
    com->Line.DataBits = DataBitsOfIndex(m_dataBits->currentIndex());
    // A letter the list does not know (from a hand-edited file) stays until one is chosen.
    if (m_parity->currentIndex() >= 0) com->Line.Parity = ParityLetter(m_parity->currentIndex());
    com->Line.StopBits = StopBitsOfIndex(m_stopBits->currentIndex());
    updateBoxText();
}

// ---------------------------------------------------------------------------------

TUDPSettingsPage::TUDPSettingsPage(QWidget *parent)
    : TSettingsPage(QStringLiteral("PageUDPPort"), QStringLiteral("UDPPanel"),
                    QStringLiteral("UDP"), UDPFilterTexts, parent)
{
    QFrame *p = Panel();
    caption("LabelUDP", "tinterfacesheet.labeludp.caption", "UDP Socket");

    // The two section headings span the panel width; each is followed by an address box and a port
    // edit.
    label(p, "LabelUDPOwn", "tinterfacesheet.labeludpown.caption", "Eigene Adresse", 8, 36,
          PanelWidth - 16);
    label(p, "LabelUDPLocalIP", "tinterfacesheet.labeludplocalip.caption", "IP-Adresse", 8, 62);
    m_localIP = comboBox(p, "ComboBoxUDPLocalIP", true, FieldX, 62, FieldW);
    label(p, "LabelUDPLocalPort", "tinterfacesheet.labeludplocalport.caption", "Port", 8, 92);
    // Ports are plain edits, and their text is stored as typed without conversion.
    m_localPort = lineEdit(p, "EditUDPLocalPort", FieldX, 92, FieldW);

    label(p, "LabelUDPPeer", "tinterfacesheet.labeludppeer.caption", "Gegenstelle", 8, 128,
          PanelWidth - 16);
    label(p, "LabelUDPClientIP", "tinterfacesheet.labeludpclientip.caption", "IP-Adresse", 8, 154);
    m_clientIP = comboBox(p, "ComboBoxUDPClientIP", true, FieldX, 154, FieldW);
    label(p, "LabelUDPClientPort", "tinterfacesheet.labeludpclientport.caption", "Port", 8, 184);
    m_clientPort = lineEdit(p, "EditUDPClientPort", FieldX, 184, FieldW);

    onEditingDone(m_localIP, [this] { ParamsUDPPortEditingDone(); });
    onEditingDone(m_localPort, [this] { ParamsUDPPortEditingDone(); });
    onEditingDone(m_clientIP, [this] { ParamsUDPPortEditingDone(); });
    onEditingDone(m_clientPort, [this] { ParamsUDPPortEditingDone(); });

    buildSidePanel("Panel4", "tinterfacesheet.panel4.caption", "Eigene Adressen",
                   "ButtonRefreshIPs", "tinterfacesheet.buttonrefreships.caption", "Aktualisieren",
                   "StringGrid1");
    // Clicking a listed own address makes it the local IP and applies it at once; an empty cell is
    // ignored.
    connect(StringGrid1(), &QTableWidget::cellClicked, this, [this](int row) {
        PortTrace("StringGrid1Click:Row:" + std::to_string(row));
        const QString address = gridText(StringGrid1(), row);
        if (address.isEmpty()) return;
        m_localIP->setCurrentText(address);
        ParamsUDPPortEditingDone();
    });
}

// Fills the address list, one address per row, replacing the previous rows.
void TUDPSettingsPage::SetAddresses(const std::vector<std::string> &addresses)
{
    fillGrid(StringGrid1(), addresses);
}

void TUDPSettingsPage::loadFields(TZDPort &port)
{
    auto *udp = dynamic_cast<TUDPPort *>(&port);
    if (!udp) return;
    // Addresses and ports are strings in the port, so they go into the fields unchanged.
    m_localIP->setCurrentText(QStr(udp->LocalIP));
    m_localPort->setText(QStr(udp->LocalPort));
    m_clientIP->setCurrentText(QStr(udp->ClientIP));
    m_clientPort->setText(QStr(udp->ClientPort));
}

// All four fields are copied on every change, so the port always matches what the page shows.
void TUDPSettingsPage::ParamsUDPPortEditingDone()
{
    auto *udp = dynamic_cast<TUDPPort *>(editedPort());
    if (!udp) return;
    hideStatus();
    udp->LocalIP = StdStr(m_localIP->currentText());
    udp->LocalPort = StdStr(m_localPort->text());
    udp->ClientIP = StdStr(m_clientIP->currentText());
    udp->ClientPort = StdStr(m_clientPort->text());
    updateBoxText();
}

// ---------------------------------------------------------------------------------

TURLSettingsPage::TURLSettingsPage(QWidget *parent)
    : TSettingsPage(QStringLiteral("PageURLRequest"), QStringLiteral("PanelURL"),
                    QStringLiteral("URL"), URLFilterTexts, parent)
{
    QFrame *p = Panel();
    caption("LabelURLCaption", "tinterfacesheet.labelurlcaption.caption",
            "URL Anfrage (kein SSL)");

    label(p, "LabelURL", "tinterfacesheet.labelurl.caption", "URL", 8, 40);
    m_url = lineEdit(p, "EditBoxURL", FieldX, 40, FieldW);
    label(p, "LabelTimeout", "tinterfacesheet.labeltimeout.caption", "Timeout", 8, 72);
    // Editable so any timeout can be typed; 60000 is just the one listed choice.
    m_timeout = comboBox(p, "ComboBoxTimeout", true, FieldX, 72, 110);
    m_timeout->addItem(QStringLiteral("60000"));
    label(p, "LabelMs", "tinterfacesheet.labelms.caption", "ms", FieldX + 116, 72, 30);

    label(p, "LabelCredentials", "tinterfacesheet.labelcredentials.caption",
          "Benutzerkennung (optional)", 8, 110, PanelWidth - 16);
    label(p, "LabelUser", "tinterfacesheet.labeluser.caption", "Benutzer", 8, 136);
    m_user = lineEdit(p, "EditBoxUser", FieldX, 136, FieldW);
    label(p, "LabelPasswort", "tinterfacesheet.labelpasswort.caption", "Passwort", 8, 168);
    m_password = lineEdit(p, "EditBoxPasswort", FieldX, 168, FieldW);
    // A secret is never shown in the clear (and cannot be copied out of the field).
    m_password->setEchoMode(QLineEdit::Password);

    onEditingDone(m_url, [this] { ParamsURLPortEditingDone(); });
    onEditingDone(m_timeout, [this] { ParamsURLPortEditingDone(); });
    onEditingDone(m_user, [this] { ParamsURLPortEditingDone(); });
    onEditingDone(m_password, [this] { ParamsURLPortEditingDone(); });
}

void TURLSettingsPage::loadFields(TZDPort &port)
{
    auto *url = dynamic_cast<TURLPort *>(&port);
    if (!url) return;
    m_url->setText(QStr(url->URL));
    // Shows the stored timeout as plain digits in the editable box.
    m_timeout->setCurrentText(QString::number(url->Timeout));
    m_user->setText(QStr(url->UserName));
    // The stored password fills the masked field, so that editing the user keeps it.
    m_password->setText(QStr(url->EffectivePassword()));
}

void TURLSettingsPage::ParamsURLPortEditingDone()
{
    // The URL and user are taken as typed; only the timeout goes through number conversion.
    auto *url = dynamic_cast<TURLPort *>(editedPort());
    if (!url) return;
    hideStatus();
    url->URL = StdStr(m_url->text());
    // The same Rewrite/Valid handling as the baud rate: an invalid timeout leaves the port's
    // previous value in place.
    const TAbsIntegerText timeout = ConvertAbsInteger(StdStr(m_timeout->currentText()));
    if (timeout.Rewrite) m_timeout->setCurrentText(QString::number(timeout.Value));
    if (timeout.Valid) url->Timeout = timeout.Value;
    url->UserName = StdStr(m_user->text());
    const std::string password = StdStr(m_password->text());
    // Kept in the user's credential file, never in the project file.
    if (!url->UserName.empty() && password != LoadPortPassword(url->PasswordKey(), url->UserName))
        SavePortPassword(url->PasswordKey(), url->UserName, password);
    // The port holds the password in memory in every case, including when the user name is empty.
    url->Password = password;
    updateBoxText();
}

// ---------------------------------------------------------------------------------

namespace
{
struct TMappingText {
    const char *Key;
    const char *German;
};
// In the order of TMQTTMapping.
constexpr TMappingText MappingTexts[] = {
    {"uinterfacesheet.sintfmqttframes", "Frames (#5F12,3;)"},
    {"uinterfacesheet.sintfmqttchannels", "Ein Topic je Kanal"},
};
} // namespace

TMQTTSettingsPage::TMQTTSettingsPage(QWidget *parent)
    : TSettingsPage(QStringLiteral("PageMQTTPort"), QStringLiteral("PanelMQTT"),
                    QStringLiteral("MQTT"), MQTTFilterTexts, parent)
{
    QFrame *p = Panel();
    caption("LabelMQTTCaption", "tinterfacesheet.labelmqttcaption.caption", "MQTT Broker");

    label(p, "LabelMQTTHost", "tinterfacesheet.labelmqtthost.caption", "Broker", 8, 34);
    m_host = lineEdit(p, "EditMQTTHost", FieldX, 34, FieldW);
    label(p, "LabelMQTTPort", "tinterfacesheet.labelmqttport.caption", "Port", 8, 62);
    m_port = lineEdit(p, "EditMQTTPort", FieldX, 62, 64);
    label(p, "LabelMQTTMapping", "tinterfacesheet.labelmqttmapping.caption", "Zuordnung", 8,
          96);
    m_mapping = comboBox(p, "ComboBoxMQTTMapping", false, FieldX, 96, FieldW);
    // The two items start empty; LangUpdate at the end of the constructor gives them their texts.
    for (int i = 0; i < 2; ++i)
        m_mapping->addItem(QString());
    m_receiveLabel = label(p, "LabelMQTTReceive", "tinterfacesheet.labelmqttreceive.caption",
                           "Empfang", 8, 124);
    m_receive = lineEdit(p, "EditMQTTReceiveTopic", FieldX, 124, FieldW);
    m_sendLabel =
        label(p, "LabelMQTTSend", "tinterfacesheet.labelmqttsend.caption", "Senden", 8, 152);
    m_send = lineEdit(p, "EditMQTTSendTopic", FieldX, 152, FieldW);
    // The channel mapping needs only the prefix; it takes the receive topic's row.
    m_prefixLabel = label(p, "LabelMQTTPrefix", "tinterfacesheet.labelmqttprefix.caption",
                          "Präfix", 8, 124);
    // The prefix edit shares the receive topic's row at y 124; showMappingFields ensures only one
    // of the two is visible.
    m_prefix = lineEdit(p, "EditMQTTPrefix", FieldX, 124, FieldW);
    label(p, "LabelMQTTQoS", "tinterfacesheet.labelmqttqos.caption", "QoS", 8, 186);
    m_qos = comboBox(p, "ComboBoxMQTTQoS", false, FieldX, 186, 64);
    // Only QoS 0 and 1 can be chosen.
    m_qos->addItems({QStringLiteral("0"), QStringLiteral("1")});

    // Built by hand rather than with buildSidePanel, so CheckBoxFilterChange does not resize it.
    m_login = new QFrame(this);
    m_login->setObjectName(QStringLiteral("PanelMQTTLogin"));
    m_login->setFrameShape(QFrame::StyledPanel);
    m_login->setGeometry(SideX, 0, SidePanelWidth, SidePanelHeight);
    QFrame *l = m_login;
    label(l, "LabelMQTTLogin", "tinterfacesheet.labelmqttlogin.caption",
          "Anmeldung (optional)", 8, 6, SidePanelWidth - 16);
    label(l, "LabelMQTTUser", "tinterfacesheet.labelmqttuser.caption", "Benutzer", 8, 34);
    m_user = lineEdit(l, "EditMQTTUser", FieldX, 34, 140);
    label(l, "LabelMQTTPassword", "tinterfacesheet.labelmqttpassword.caption", "Passwort", 8,
          62);
    m_password = lineEdit(l, "EditMQTTPassword", FieldX, 62, 140);
    m_password->setEchoMode(QLineEdit::Password);
    // Starts empty; it reports the outcome of the last password save and is cleared on each load.
    m_passwordState = new QLabel(l);
    m_passwordState->setObjectName(QStringLiteral("LabelMQTTPasswordState"));
    m_passwordState->setGeometry(8, 88, SidePanelWidth - 16, RowH);
    m_tls = new QCheckBox(l);
    m_tls->setObjectName(QStringLiteral("CheckBoxMQTTTLS"));
    m_tls->setGeometry(8, 124, SidePanelWidth - 16, RowH);
    m_texts.Add("tinterfacesheet.checkboxmqtttls.caption", "TLS (Zertifikat geprüft)",
                [c = m_tls](const QString &t) { c->setText(t); });
    label(l, "LabelMQTTCAFile", "tinterfacesheet.labelmqttcafile.caption", "CA-Datei", 8, 152);
    m_caFile = lineEdit(l, "EditMQTTCAFile", FieldX, 152, 140);
    m_caFile->setPlaceholderText(QStringLiteral("/etc/ssl/certs"));

    // Each edit writes every MQTT field back, so the handler must not depend on which field
    // changed.
    for (QLineEdit *e : {m_host, m_port, m_receive, m_send, m_prefix, m_user, m_password,
                         m_caFile})
        onEditingDone(e, [this] { ParamsMQTTPortEditingDone(); });
    // The fields shown must switch before the values are written, so the page matches the chosen
    // mapping.
    onEditingDone(m_mapping, [this] {
        showMappingFields();
        ParamsMQTTPortEditingDone();
    });
    onEditingDone(m_qos, [this] { ParamsMQTTPortEditingDone(); });
    connect(m_tls, &QCheckBox::clicked, this, [this] { ParamsMQTTPortEditingDone(); });
    // Fills the mapping items before showMappingFields reads the current index.
    LangUpdate();
    showMappingFields();
}

void TMQTTSettingsPage::LangUpdate()
{
    TSettingsPage::LangUpdate();
    // Two is the number of MappingTexts entries and of items added in the constructor.
    for (int i = 0; i < 2; ++i)
        m_mapping->setItemText(i, QResStr(MappingTexts[i].Key, MappingTexts[i].German));
}

void TMQTTSettingsPage::showMappingFields()
{
    // Index 1 is the channel mapping. A current index of -1 counts as Frames here, so the topic
    // fields show.
    const bool channels = m_mapping->currentIndex() == 1;
    for (QWidget *w : {static_cast<QWidget *>(m_receiveLabel), static_cast<QWidget *>(m_receive),
                       static_cast<QWidget *>(m_sendLabel), static_cast<QWidget *>(m_send)})
        w->setVisible(!channels);
    m_prefixLabel->setVisible(channels);
    m_prefix->setVisible(channels);
}

void TMQTTSettingsPage::loadFields(TZDPort &port)
{
    auto *mqtt = dynamic_cast<TMQTTPort *>(&port);
    if (!mqtt) return;
    m_host->setText(QStr(mqtt->Host));
    m_port->setText(QString::number(mqtt->BrokerPort));
    // Any mapping other than Channels is shown as Frames.
    m_mapping->setCurrentIndex(mqtt->Mapping == TMQTTMapping::Channels ? 1 : 0);
    m_receive->setText(QStr(mqtt->ReceiveTopic));
    m_send->setText(QStr(mqtt->SendTopic));
    m_prefix->setText(QStr(mqtt->Prefix));
    // A QoS value other than 1 shows as 0, and the next edit stores 0.
    m_qos->setCurrentIndex(mqtt->QoS == 1 ? 1 : 0);
    m_user->setText(QStr(mqtt->UserName));
    // The stored password fills the masked field, so that editing the user keeps it.
    const std::string password = mqtt->Password.empty() && !mqtt->UserName.empty()
                                     ? LoadMQTTPassword(mqtt->BrokerKey(), mqtt->UserName)
                                     : mqtt->Password;
    m_password->setText(QStr(password));
    m_passwordState->clear();
    m_tls->setChecked(mqtt->UseTLS);
    m_caFile->setText(QStr(mqtt->CAFile));
    showMappingFields();
}

// Host and CA file are trimmed of outer spaces; topics, prefix, user and password are kept as
// typed.
void TMQTTSettingsPage::ParamsMQTTPortEditingDone()
{
    auto *mqtt = dynamic_cast<TMQTTPort *>(editedPort());
    if (!mqtt) return;
    hideStatus();
    mqtt->Host = StdStr(m_host->text().trimmed());
    // Same Rewrite/Valid handling as the baud rate. An invalid port number keeps the previous
    // BrokerPort.
    const TAbsIntegerText port = ConvertAbsInteger(StdStr(m_port->text()));
    if (port.Rewrite) m_port->setText(QString::number(port.Value));
    if (port.Valid) mqtt->BrokerPort = port.Value;
    // Mapping and QoS are taken from the combo indices, the reverse of loadFields.
    mqtt->Mapping = m_mapping->currentIndex() == 1 ? TMQTTMapping::Channels : TMQTTMapping::Frames;
    mqtt->ReceiveTopic = StdStr(m_receive->text());
    mqtt->SendTopic = StdStr(m_send->text());
    mqtt->Prefix = StdStr(m_prefix->text());
    mqtt->QoS = m_qos->currentIndex() == 1 ? 1 : 0;
    mqtt->UseTLS = m_tls->isChecked();
    mqtt->CAFile = StdStr(m_caFile->text().trimmed());
    mqtt->UserName = StdStr(m_user->text());
    const std::string password = StdStr(m_password->text());
    // Saving happens only when the field differs from the port's password and a user name is set.
    // The state label shows whether the store accepted it.
    if (password != mqtt->Password && !mqtt->UserName.empty()) {
        // Kept where the next program run finds it, and only there.
        const bool saved = SaveMQTTPassword(mqtt->BrokerKey(), mqtt->UserName, password);
        m_passwordState->setText(
            saved ? QResStr("uinterfacesheet.smqttpwsaved", "Passwort gespeichert")
                  : QResStr("uinterfacesheet.smqttpwnotsaved",
                            "Passwort nicht gespeichert"));
    }
    // The port takes the field's password even when nothing was saved, for example with an empty
    // user name.
    mqtt->Password = password;
    updateBoxText();
}
