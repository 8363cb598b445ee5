// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uInterfaceSheet.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "core/uTerminal.h"
#include "ports/uComPort.h"
#include "ports/uModbusPage.h"
#include "ports/uReplayPage.h"
#include "ports/uPortBox.h"
#include "ports/uSettingsPages.h"
#include "ports/uUDPPort.h"

namespace
{

// Gap in pixels around the column and the settings notebook; the background's minimum size is
// built from it so that both fit side by side with a margin on each side.
constexpr int Margin = 8;

// The page's background: a press on it (not on the column or the settings panel,
// which keep their presses) clears the mark and closes the settings.
class TBackgroundArea final : public QWidget
{
public:
    TBackgroundArea(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    // The press is accepted so it goes no further up; only the left button clears the mark, other
    // buttons are swallowed.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton) m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The column's inner area: boxes follow its width.
class TBoxArea final : public QWidget
{
public:
    TBoxArea(std::function<void()> onResize, QWidget *parent)
        : QWidget(parent), m_onResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base handling runs first, so width() is already the new width when the callback
        // resizes the boxes to it.
        QWidget::resizeEvent(event);
        m_onResize();
    }
    // Presses on the empty part of the column are accepted here, so they do not reach the
    // background and clear the mark.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    std::function<void()> m_onResize;
};

} // namespace

// Builds a scroll area whose background carries the port column on the left and the settings
// notebook to its right, then hooks the device watcher and refresh buttons and makes a box for
// each port already in the list. Both sources default to the system's lists and can be replaced
// for tests.
TInterfaceSheet::TInterfaceSheet(TPortList &ports, QWidget *parent)
    : QWidget(parent), m_ports(ports), m_deviceSource([] { return ListSerialDevices(); }),
      m_addressSource([] { return LocalIPv4Addresses(); })
{
    setObjectName(QStringLiteral("TInterfaceSheet"));

    m_background = new QScrollArea(this);
    m_background->setObjectName(QStringLiteral("Background"));
    m_background->setFrameShape(QFrame::NoFrame);
    m_background->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area grows with the window but never below the minimum set just after, so a smaller
    // window scrolls sideways instead of squeezing the column.
    m_background->setWidgetResizable(true);
    auto *area = new TBackgroundArea([this] { BackgroundClick(); }, m_background);
    area->setMinimumSize(Margin + ColumnWidth + Margin + NotebookWidth + Margin,
                         Margin + ColumnHeight + Margin);
    m_background->setWidget(area);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);

    m_panelPB = new QFrame(area);
    m_panelPB->setObjectName(QStringLiteral("PanelPB"));
    m_panelPB->setGeometry(Margin, Margin, ColumnWidth, ColumnHeight);
    // Keeps presses inside the column from reaching the background, which would clear the mark.
    m_panelPB->setAttribute(Qt::WA_NoMousePropagation);
    m_scrollBoxPB = new QScrollArea(m_panelPB);
    m_scrollBoxPB->setObjectName(QStringLiteral("ScrollBoxPB"));
    m_scrollBoxPB->setFrameShape(QFrame::NoFrame);
    m_scrollBoxPB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBoxPB->setWidgetResizable(true);
    m_scrollBoxPB->setGeometry(0, 0, ColumnWidth, ColumnHeight);
    m_boxArea = new TBoxArea([this] { setBoxWidths(); }, m_scrollBoxPB);
    m_boxArea->setObjectName(QStringLiteral("ScrollBoxPBArea"));
    m_scrollBoxPB->setWidget(m_boxArea);
    // A one-pixel black line that BoxTop and RelayoutBoxes keep just below the last box, closing
    // off the list.
    m_frame = new QFrame(m_boxArea);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setAutoFillBackground(true);
    QPalette pal = m_frame->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_frame->setPalette(pal);
    m_frame->setGeometry(0, 1, ColumnWidth, 1);

    m_notebook = new QStackedWidget(area);
    m_notebook->setObjectName(QStringLiteral("Notebook1"));
    m_notebook->setGeometry(Margin + ColumnWidth + Margin, Margin, NotebookWidth, NotebookHeight);
    m_notebook->setAttribute(Qt::WA_NoMousePropagation);
    m_comPage = new TComSettingsPage(m_notebook);
    m_udpPage = new TUDPSettingsPage(m_notebook);
    m_urlPage = new TURLSettingsPage(m_notebook);
    m_mqttPage = new TMQTTSettingsPage(m_notebook);
    m_modbusPage = new TModbusSettingsPage(m_notebook);
    // The order of these pages is the notebook index: BoxClick shows page Kind() - 1, so kind 1
    // (COM) is index 0 and kind 6 (replay) index 5; another order would show the wrong settings.
    m_notebook->addWidget(m_comPage);
    m_notebook->addWidget(m_udpPage);
    m_notebook->addWidget(m_urlPage);
    m_notebook->addWidget(m_mqttPage);
    m_notebook->addWidget(m_modbusPage);
    m_replayPage = new TReplaySettingsPage(m_notebook);
    m_notebook->addWidget(m_replayPage);
    // Hidden until a box is clicked while the hub is not connected.
    m_notebook->hide();

    // The port field offers the usual device paths; beside it the list shows the
    // devices present, with the stable names that survive a re-plug.
    m_comPage->SetDeviceChoices(StandardDevicePaths());
    m_modbusPage->SetDeviceChoices(StandardDevicePaths());
    m_deviceWatcher = new QFileSystemWatcher(this);
    m_deviceRefresh = new QTimer(this);
    // Single-shot and restarted by each change, so a burst of node changes during a plug-in gives
    // one list refresh 250 ms after the last of them.
    m_deviceRefresh->setSingleShot(true);
    m_deviceRefresh->setInterval(250);
    connect(m_deviceWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Watching again first: the change may have created /dev/serial or its by-id directory,
        // which must be watched to see later changes there.
        watchDeviceDirs();
        m_deviceRefresh->start();
    });
    connect(m_deviceRefresh, &QTimer::timeout, this, [this] { UpdateCOMDevices(); });
    watchDeviceDirs();
    connect(m_comPage->ButtonRefresh(), &QPushButton::clicked, this,
            [this] { UpdateCOMDevices(); });
    connect(m_udpPage->ButtonRefreshIPs(), &QPushButton::clicked, this,
            [this] { UpdateIPAdresses(); });

    // Registers this page with the list; the destructor undoes it with nullptr.
    m_ports.SetView(this);
    for (int i = 0; i < m_ports.Count(); ++i)
        addBox(*m_ports.Items(i));
    // RelayoutBoxes also places the closing line when there is no port yet.
    RelayoutBoxes();
    UpdateAdresses();
}

void TInterfaceSheet::PortAdded(TZDPort &port)
{
    addBox(port);
}

void TInterfaceSheet::AllFreed()
{
    allFreed();
}

void TInterfaceSheet::ProcessMessages()
{
    // During a connection test the marks appear port by port; the user's own input
    // waits until the test is over, so no command runs in the middle of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TInterfaceSheet::~TInterfaceSheet()
{
    // Unregistered first, so the list no longer reaches a page being torn down.
    m_ports.SetView(nullptr);
    // The boxes detach from their ports as Qt deletes them with the page.
}

TZDPort *TInterfaceSheet::AddPort(TPortKind kind)
{
    // Ports are only added while the hub is not connected; null tells the caller nothing was
    // added.
    if (m_ports.Hub().Connected()) return nullptr;
    return m_ports.NewPort(kind);
}

void TInterfaceSheet::DeleteMarked()
{
    if (m_ports.Hub().Connected() || !m_marked) return;
    PortTrace("DeleteMarked");
    m_notebook->hide();
    // The mark is dropped before the port is removed, so nothing afterwards refers to this box as
    // marked.
    TPortBox *box = m_marked;
    m_marked = nullptr;
    if (TZDPort *port = box->Port()) m_ports.Remove(port);
    RelayoutBoxes();
}

void TInterfaceSheet::TestConnection()
{
    m_ports.TestConnectAll();
}

void TInterfaceSheet::PageShown()
{
    UpdateAdresses();
    UpdateTextAll();
    // Showing the page always starts with no box marked and the settings closed.
    BackgroundClick();
}

void TInterfaceSheet::UpdateAdresses()
{
    UpdateCOMDevices();
    UpdateIPAdresses();
}

void TInterfaceSheet::UpdateCOMDevices()
{
    // Without a source the device list is empty, and the pages get it as no devices present.
    const std::vector<TSerialDevice> devices =
        m_deviceSource ? m_deviceSource() : std::vector<TSerialDevice>{};
    m_comPage->SetDevices(devices);
    // The Modbus line offers the devices present by their stable names first.
    std::vector<std::string> choices;
    // Present devices by their preferred paths come first, then each standard path not yet listed;
    // a device whose preferred path is /dev/ttyUSB0 appears once, at the top.
    for (const TSerialDevice &d : devices) choices.push_back(d.PreferredPath());
    for (const std::string &p : StandardDevicePaths())
        if (std::find(choices.begin(), choices.end(), p) == choices.end()) choices.push_back(p);
    m_modbusPage->SetDeviceChoices(choices);
}

void TInterfaceSheet::UpdateIPAdresses()
{
    m_udpPage->SetAddresses(m_addressSource ? m_addressSource() : std::vector<std::string>{});
}

void TInterfaceSheet::UpdateTextAll()
{
    for (TPortBox *box : m_boxes)
        box->UpdateText();
}

int TInterfaceSheet::BoxTop(int index)
{
    // Out of range gives 1 and moves nothing.
    if (index < 0 || index >= static_cast<int>(m_boxes.size())) return 1;
    // A box sits one pixel below the one before it, the first at 1; the closing line goes one
    // pixel below this box and the area grows to hold it. Example with boxes 40 high: box 0 at 1,
    // line at 42; box 1 at 42, line at 83.
    const int top = index == 0 ? 1 : m_boxes[index - 1]->y() + m_boxes[index - 1]->height() + 1;
    const int frameTop = top + m_boxes[index]->height() + 1;
    m_frame->move(0, frameTop);
    m_boxArea->setMinimumHeight(frameTop + m_frame->height());
    return top;
}

void TInterfaceSheet::RelayoutBoxes()
{
    if (m_boxes.empty()) {
        // With no boxes the line sits at the top and the area just holds it: 1 plus the line's
        // height of 1 gives 2.
        m_frame->move(0, 1);
        m_boxArea->setMinimumHeight(2);
        return;
    }
    // Must run in index order, since BoxTop reads the already updated position of the box before.
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i)
        m_boxes[i]->move(0, BoxTop(i));
}

void TInterfaceSheet::LangUpdate()
{
    m_comPage->LangUpdate();
    m_udpPage->LangUpdate();
    m_urlPage->LangUpdate();
    m_mqttPage->LangUpdate();
    m_modbusPage->LangUpdate();
    m_replayPage->LangUpdate();
    for (TPortBox *box : m_boxes)
        box->UpdateLanguage();
}

void TInterfaceSheet::BackgroundClick()
{
    if (m_marked) m_marked->SetMarked(false);
    m_marked = nullptr;
    m_notebook->hide();
}

void TInterfaceSheet::BoxClick(TPortBox *box)
{
    // A box whose port is gone cannot be marked.
    if (!box || !box->Port()) return;
    if (m_marked) m_marked->SetMarked(false);
    m_marked = box;
    box->SetMarked(true);
    box->setFocus(Qt::MouseFocusReason);
    // While connected a box can be marked, but its settings stay closed.
    if (m_ports.Hub().Connected()) return;
    // Kinds 1 to 6 map to notebook pages 0 to 5 in the order they were added.
    m_notebook->setCurrentIndex(box->Kind() - 1);
    // The register map needs more room than the other kinds' settings.
    m_notebook->resize(std::max(NotebookWidth, m_notebook->currentWidget()->minimumWidth()),
                       NotebookHeight);
    // The box whose settings are shown; it is set to a box only here, so while connected it can
    // differ from the marked box.
    m_selected = box;
    switch (box->Kind()) {
    case 1:
        ComPortSettingUpdate();
        break;
    case 2:
        UDPSettingUpdate();
        break;
    case 3:
        URLSettingUpdate();
        break;
    case 4:
        MQTTSettingUpdate();
        break;
    case 5:
        ModbusSettingUpdate();
        break;
    case 6:
        ReplaySettingUpdate();
        break;
    default:
        break;
    }
    m_notebook->show();
}

void TInterfaceSheet::ComPortSettingUpdate()
{
    // Each loader checks the kind again, so a call while another kind is selected does nothing.
    if (m_selected && m_selected->Kind() == 1) m_comPage->Load(m_selected);
}

void TInterfaceSheet::UDPSettingUpdate()
{
    if (m_selected && m_selected->Kind() == 2) m_udpPage->Load(m_selected);
}

void TInterfaceSheet::URLSettingUpdate()
{
    if (m_selected && m_selected->Kind() == 3) m_urlPage->Load(m_selected);
}

void TInterfaceSheet::MQTTSettingUpdate()
{
    if (m_selected && m_selected->Kind() == 4) m_mqttPage->Load(m_selected);
}

void TInterfaceSheet::ModbusSettingUpdate()
{
    if (m_selected && m_selected->Kind() == 5) m_modbusPage->Load(m_selected);
}

void TInterfaceSheet::SetDeviceRoot(const std::string &root)
{
    m_deviceRoot = root;
    // The device list and the watcher both move to the new root: the directories watched so far
    // are dropped before those under root/dev are added.
    m_deviceSource = [root] { return ListSerialDevices(root); };
    if (!m_deviceWatcher->directories().isEmpty())
        m_deviceWatcher->removePaths(m_deviceWatcher->directories());
    watchDeviceDirs();
    UpdateCOMDevices();
}

void TInterfaceSheet::ReplaySettingUpdate()
{
    if (m_selected && m_selected->Kind() == 6) m_replayPage->Load(m_selected);
}

void TInterfaceSheet::SetDeviceListSource(std::function<std::vector<TSerialDevice>()> source)
{
    // Only the source changes; the list on the pages follows at the next UpdateCOMDevices.
    m_deviceSource = std::move(source);
}

void TInterfaceSheet::watchDeviceDirs()
{
    // /dev/serial/by-id exists only while a USB serial device is plugged in: watching
    // the directories above it sees it come.
    const std::filesystem::path dev = std::filesystem::path(m_deviceRoot) / "dev";
    const QStringList watched = m_deviceWatcher->directories();
    std::error_code ec;
    // Each directory is added once and only while it exists; a missing one is tried again on the
    // next change of its parent. With the error code, is_directory gives false on failure instead
    // of throwing.
    for (const std::filesystem::path &dir : {dev, dev / "serial", dev / "serial" / "by-id"}) {
        const QString path = QString::fromStdString(dir.string());
        if (!watched.contains(path) && std::filesystem::is_directory(dir, ec))
            m_deviceWatcher->addPath(path);
    }
}

void TInterfaceSheet::SetAddressListSource(std::function<std::vector<std::string>()> source)
{
    m_addressSource = std::move(source);
}

std::vector<std::string> TInterfaceSheet::StandardDevicePaths()
{
    std::vector<std::string> paths;
    // Gives /dev/ttyUSB0 to 4 and then /dev/ttyS0 to 4, ten paths, whatever the device root is.
    for (const char *stem : {"/dev/ttyUSB", "/dev/ttyS"})
        for (int i = 0; i <= 4; ++i)
            paths.push_back(stem + std::to_string(i));
    return paths;
}

void TInterfaceSheet::addBox(TZDPort &port)
{
    TPortBox *box = CreatePortBox(port, m_boxArea);
    // A port for which CreatePortBox gives no box stays without one on the page.
    if (!box) return;
    connect(box, &TPortBox::Clicked, this, [this](TPortBox *b) { BoxClick(b); });
    connect(box, &TPortBox::DeletePressed, this, [this] { DeleteMarked(); });
    connect(box, &TPortBox::PortGone, this, [this](TPortBox *b) { boxGone(b); });
    m_boxes.push_back(box);
    // Full column width at the fixed box height; BoxTop then places it below the box before and
    // moves the closing line under it.
    box->resize(m_boxArea->width(), TPortBox::BoxHeight);
    box->move(0, BoxTop(static_cast<int>(m_boxes.size()) - 1));
    box->show();
    // A port read from a project file gets its settings only after it was added: the
    // box shows them once the loading is through.
    QMetaObject::invokeMethod(
        box, [box] { box->UpdateText(); }, Qt::QueuedConnection);
}

void TInterfaceSheet::boxGone(TPortBox *box)
{
    // A box not in the list is ignored; otherwise it is taken out of the mark, the shown settings
    // and the layout.
    const auto it = std::find(m_boxes.begin(), m_boxes.end(), box);
    if (it == m_boxes.end()) return;
    m_boxes.erase(it);
    PortTrace("Remaining PortBoxes: " + std::to_string(m_boxes.size()));
    if (m_marked == box) m_marked = nullptr;
    if (m_selected == box) {
        m_selected = nullptr;
        m_notebook->hide();
    }
    RelayoutBoxes();
}

void TInterfaceSheet::allFreed()
{
    // Only the references to boxes are dropped; m_boxes itself is not changed here.
    m_marked = nullptr;
    m_selected = nullptr;
    m_notebook->hide();
    RelayoutBoxes();
}

void TInterfaceSheet::setBoxWidths()
{
    // Called on each resize of the box area, so every box and the closing line span its full
    // width.
    const int w = m_boxArea->width();
    for (TPortBox *box : m_boxes)
        box->resize(w, box->height());
    m_frame->resize(w, m_frame->height());
}
