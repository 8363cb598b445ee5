// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <memory>

#include "core/uFileLoader.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uMQTTCredentials.h"
#include "ports/uMQTTPort.h"
#include "ports/uModbusPage.h"
#include "ports/uModbusPort.h"
#include "ports/uReplayPage.h"
#include "ports/uReplayPort.h"
#include "ports/uPortBox.h"
#include "ports/uPortRecords.h"
#include "ports/uSettingsPages.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"
#include "modbusPeers.h"
#include "portTestSupport.h"
#include "scratchConfig.h"
#include "serialDeviceTree.h"
#include "testHttpServer.h"

using namespace porttest;

namespace
{

QColor pixelOf(QWidget *w, int x, int y)
{
    return w->grab().toImage().pixelColor(x, y);
}

bool sameColor(const QColor &c, uint32_t bgr)
{
    return (c.rgb() & 0xFFFFFF) == (ZDColor(bgr).rgb() & 0xFFFFFF);
}

class InterfaceSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub.SetLinks(TTerminal::TLinks{&list});
        sheet = std::make_unique<TInterfaceSheet>(list);
        sheet->SetDeviceListSource([this] {
            ++deviceCalls;
            return devices;
        });
        sheet->SetAddressListSource([this] {
            ++addressCalls;
            return addresses;
        });
        sheet->UpdateAdresses();
        sheet->resize(1000, 520);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }
    void TearDown() override
    {
        hub.Disconnect();
        sheet.reset();
        list.FreeAll();
    }

    TPortBox *box(int i) const { return sheet->PortBoxList().at(static_cast<size_t>(i)); }
    template <class P> P *add()
    {
        P *p = nullptr;
        if constexpr (std::is_same_v<P, TComPort>)
            p = static_cast<P *>(sheet->AddPort(TPortKind::Com));
        if constexpr (std::is_same_v<P, TUDPPort>)
            p = static_cast<P *>(sheet->AddPort(TPortKind::UDP));
        if constexpr (std::is_same_v<P, TURLPort>)
            p = static_cast<P *>(sheet->AddPort(TPortKind::URL));
        if constexpr (std::is_same_v<P, TMQTTPort>)
            p = static_cast<P *>(sheet->AddPort(TPortKind::MQTT));
        if constexpr (std::is_same_v<P, TModbusPort>)
            p = static_cast<P *>(sheet->AddPort(TPortKind::Modbus));
        if constexpr (std::is_same_v<P, TReplayPort>)
            p = static_cast<P *>(sheet->AddPort(TPortKind::Replay));
        return p;
    }
    // A click on the box's title, as a user clicks a box.
    void clickBox(int i) { QTest::mouseClick(box(i)->TitleLabel(), Qt::LeftButton); }
    // Replaces the text of an edit by typing and finishes with Return.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    static void type(QComboBox *c, const QString &text) { type(c->lineEdit(), text); }
    // Picks an entry of a list-only combo box with the keyboard.
    static void choose(QComboBox *c, int index)
    {
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(c, Qt::Key_Down);
    }
    // A click on the check mark itself.
    static void clickCheck(QCheckBox *c)
    {
        QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(8, c->height() / 2));
    }
    static void clickRow(QTableWidget *grid, int row)
    {
        const QRect r = grid->visualItemRect(grid->item(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    TSettingsPage *currentPage() const
    {
        return static_cast<TSettingsPage *>(sheet->Notebook1()->currentWidget());
    }
    QString param(int i) const { return box(i)->ParamLabel()->text(); }

    TTerminal hub;
    TPortList list{hub};
    std::unique_ptr<TInterfaceSheet> sheet;
    std::vector<TSerialDevice> devices{{"/dev/ttyACM0", "", ""}, {"/dev/ttyUSB1", "", ""}};
    std::vector<std::string> addresses{"127.0.0.1", "10.1.2.3"};
    int deviceCalls = 0;
    int addressCalls = 0;
};

} // namespace

TEST_F(InterfaceSheetTest, StartsWithAnEmptyColumnAndClosedSettings)
{
    EXPECT_TRUE(sheet->PortBoxList().empty());
    EXPECT_EQ(sheet->Frame()->y(), 1);
    EXPECT_FALSE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->PanelPB()->size(), QSize(352, 470));
    EXPECT_EQ(sheet->Notebook1()->size(), QSize(504, 352));
    EXPECT_EQ(sheet->Background()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    TComSettingsPage *com = sheet->PageComPort();
    EXPECT_FALSE(com->Panel2()->isHidden());
    QStringList ports;
    for (int i = 0; i < com->ComboBoxPort()->count(); ++i)
        ports << com->ComboBoxPort()->itemText(i);
    EXPECT_EQ(ports, QStringList({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3",
                                  "/dev/ttyUSB4", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                  "/dev/ttyS3", "/dev/ttyS4"}));
    EXPECT_EQ(com->ComboBoxBaudrate()->count(), 15);
    EXPECT_EQ(com->ComboBoxBaudrate()->currentText(), "115200");
    EXPECT_EQ(com->ComboBoxDatenbit()->currentText(), "8");
    EXPECT_FALSE(com->ComboBoxDatenbit()->isEditable());
    QStringList parity;
    for (int i = 0; i < com->ComboBoxParity()->count(); ++i)
        parity << com->ComboBoxParity()->itemText(i);
    EXPECT_EQ(parity, QStringList({"Keine", "Gerade", "Ungerade", "Markierung", "Leerzeichen"}));
    EXPECT_EQ(com->ComboBoxStoppbit()->currentText(), "1");
    EXPECT_EQ(sheet->PageURLRequest()->ComboBoxTimeout()->itemText(0), "60000");
    // A few of the page's own texts, exactly as the user reads them.
    auto text = [&](const char *name) {
        auto *l = sheet->findChild<QLabel *>(name);
        return l ? l->text() : QString("<missing %1>").arg(name);
    };
    EXPECT_EQ(text("LabelCOM"), "Serielle Schnittstelle");
    EXPECT_EQ(text("LabelParity"), "Parität");
    EXPECT_EQ(text("Panel2Label"), "Verfügbare Schnittstellen");
    EXPECT_EQ(text("LabelURLCaption"), "URL Anfrage (kein SSL)");
    EXPECT_EQ(text("LabelCredentials"), "Benutzerkennung (optional)");
    EXPECT_EQ(text("LabelUDPFilter"), "Kanalfilter");
    EXPECT_EQ(sheet->PageComPort()->FilterCheck()->text(), "aktiv");
    EXPECT_EQ(sheet->PageUDPPort()->ButtonRefreshIPs()->text(), "Aktualisieren");
    auto *fixedLow = sheet->findChild<QLineEdit *>("EditCom0");
    auto *fixedHigh = sheet->findChild<QLineEdit *>("EditCom49");
    ASSERT_TRUE(fixedLow && fixedHigh);
    EXPECT_FALSE(fixedLow->isEnabled());
    EXPECT_EQ(fixedLow->text() + " " + fixedHigh->text(), "#0 #49");
}

TEST_F(InterfaceSheetTest, BoxesStandInAColumnInPortOrder)
{
    add<TComPort>();
    add<TUDPPort>()->LocalPort = "0";
    add<TURLPort>();
    ASSERT_EQ(sheet->PortBoxList().size(), 3u);
    box(1)->UpdateText();

    EXPECT_NE(qobject_cast<TPBCom *>(box(0)), nullptr);
    EXPECT_NE(qobject_cast<TPBUDP *>(box(1)), nullptr);
    EXPECT_NE(qobject_cast<TPBURL *>(box(2)), nullptr);
    const char *titles[] = {"Serielle Schnittstelle", "IP/UDP Socket", "URL-Anfrage"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box(i)->Kind(), i + 1);
        EXPECT_EQ(box(i)->Port(), list.Items(i));
        EXPECT_EQ(list.Items(i)->Box, box(i));
        EXPECT_EQ(box(i)->TitleLabel()->text(), titles[i]);
        EXPECT_EQ(box(i)->y(), 1 + i * 56) << i;
        EXPECT_EQ(box(i)->height(), 55);
        EXPECT_EQ(box(i)->width(), sheet->ScrollBoxPB()->viewport()->width());
        EXPECT_EQ(box(i)->FilterLabel()->text(), "");
        EXPECT_FALSE(box(i)->StatusMark()->isVisible());
        EXPECT_TRUE(sameColor(pixelOf(box(i), 30, 50), TPortBox::NormalColor)) << i;
    }
    EXPECT_EQ(box(0)->width(), 352);
    EXPECT_EQ(sheet->Frame()->y(), 1 + 3 * 56);
    EXPECT_EQ(param(0), "COM5 | 115200 |");
    EXPECT_EQ(param(1), "127.0.0.1 /0 | 127.0.0.1 /15006 |");
    EXPECT_EQ(param(2), "");

    // Removing the middle port closes the gap.
    clickBox(1);
    sheet->DeleteMarked();
    ASSERT_EQ(sheet->PortBoxList().size(), 2u);
    EXPECT_EQ(box(1)->Kind(), 3);
    EXPECT_EQ(box(1)->y(), 57);
    EXPECT_EQ(sheet->Frame()->y(), 113);
}

TEST_F(InterfaceSheetTest, ClickingABoxMarksItAndOpensItsSettings)
{
    add<TComPort>();
    add<TUDPPort>();
    clickBox(0);
    EXPECT_EQ(sheet->MarkedBox(), box(0));
    EXPECT_EQ(sheet->SelectedBox(), box(0));
    EXPECT_TRUE(box(0)->hasFocus());
    EXPECT_TRUE(sameColor(pixelOf(box(0), 30, 50), TPortBox::MarkedColor));
    EXPECT_TRUE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->Notebook1()->currentIndex(), 0);
    TComSettingsPage *com = sheet->PageComPort();
    EXPECT_EQ(com->ComboBoxPort()->currentText(), "COM5");
    EXPECT_EQ(com->ComboBoxBaudrate()->currentText(), "115200");
    EXPECT_EQ(com->ComboBoxDatenbit()->currentIndex(), 1);
    EXPECT_EQ(com->ComboBoxParity()->currentIndex(), 0);
    EXPECT_EQ(com->ComboBoxStoppbit()->currentIndex(), 0);

    // A click on the icon counts as a click on the box.
    QTest::mouseClick(box(1)->Icon(), Qt::LeftButton);
    EXPECT_EQ(sheet->MarkedBox(), box(1));
    EXPECT_TRUE(sameColor(pixelOf(box(0), 30, 50), TPortBox::NormalColor));
    EXPECT_EQ(sheet->Notebook1()->currentIndex(), 1);
    EXPECT_EQ(sheet->PageUDPPort()->EditUDPLocalPort()->text(), "15005");

    // Clicks inside the settings keep them open; a click on the background closes them.
    QTest::mouseClick(sheet->Notebook1(), Qt::LeftButton, Qt::NoModifier, QPoint(490, 340));
    QTest::mouseClick(sheet->PanelPB(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_TRUE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->MarkedBox(), box(1));
    QTest::mouseClick(sheet->Background()->widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(700, 450));
    EXPECT_FALSE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->MarkedBox(), nullptr);
    EXPECT_TRUE(sameColor(pixelOf(box(1), 30, 50), TPortBox::NormalColor));
}

TEST_F(InterfaceSheetTest, EditingEachSerialFieldUpdatesThePortAndItsBox)
{
    auto *port = add<TComPort>();
    port->Line.DeviceName = "/nonexistent/zd-tty";
    sheet->TestConnection(); // the device is missing: red
    ASSERT_EQ(port->StatusMark(), TStatusMark::Red);
    ASSERT_TRUE(box(0)->StatusMark()->isVisible());
    clickBox(0);
    TComSettingsPage *page = sheet->PageComPort();

    type(page->ComboBoxPort(), "/dev/ttyUSB3");
    EXPECT_EQ(port->Line.DeviceName, "/dev/ttyUSB3");
    EXPECT_EQ(param(0), "/dev/ttyUSB3 | 115200 |");
    // Any edit hides the result of the last connect attempt.
    EXPECT_EQ(port->StatusMark(), TStatusMark::Hidden);
    EXPECT_FALSE(box(0)->StatusMark()->isVisible());

    type(page->ComboBoxBaudrate(), "-9600");
    EXPECT_EQ(port->Line.BaudRate, 9600);
    EXPECT_EQ(page->ComboBoxBaudrate()->currentText(), "9600");
    EXPECT_EQ(param(0), "/dev/ttyUSB3 | 9600 |");
    type(page->ComboBoxBaudrate(), "fast");
    EXPECT_EQ(port->Line.BaudRate, 9600);
    type(page->ComboBoxBaudrate(), "96");
    EXPECT_EQ(port->Line.BaudRate, 96);

    choose(page->ComboBoxDatenbit(), 0);
    EXPECT_EQ(port->Line.DataBits, 7);
    choose(page->ComboBoxDatenbit(), 1);
    EXPECT_EQ(port->Line.DataBits, 8);
    const char letters[] = {'N', 'E', 'O', 'M', 'S'};
    for (int i = 4; i >= 0; --i) {
        choose(page->ComboBoxParity(), i);
        EXPECT_EQ(port->Line.Parity, letters[i]) << i;
    }
    choose(page->ComboBoxStoppbit(), 1);
    EXPECT_EQ(port->Line.StopBits, 2);
    choose(page->ComboBoxStoppbit(), 0);
    EXPECT_EQ(port->Line.StopBits, 0);

    // The device list: a click on a device takes it, the "-" of an empty list does not.
    ASSERT_EQ(page->StringGridPorts()->rowCount(), 2);
    page->Panel2()->show();
    clickRow(page->StringGridPorts(), 1);
    EXPECT_EQ(page->ComboBoxPort()->currentText(), "/dev/ttyUSB1");
    EXPECT_EQ(port->Line.DeviceName, "/dev/ttyUSB1");
    devices.clear();
    QTest::mouseClick(page->ButtonRefresh(), Qt::LeftButton);
    ASSERT_EQ(page->StringGridPorts()->rowCount(), 1);
    EXPECT_EQ(page->StringGridPorts()->item(0, 0)->text(), "-");
    clickRow(page->StringGridPorts(), 0);
    EXPECT_EQ(port->Line.DeviceName, "/dev/ttyUSB1");

    // Opening the box again shows what the port now holds.
    sheet->BackgroundClick();
    clickBox(0);
    EXPECT_EQ(page->ComboBoxBaudrate()->currentText(), "96");
    EXPECT_EQ(page->ComboBoxParity()->currentIndex(), 0);
}

// The devices present as the system shows them: a row each with node, description and
// stable name, kept up to date while devices come and go; a click takes the stable
// name, which survives a re-plug, and the node only where there is none.
TEST_F(InterfaceSheetTest, TheDeviceListFollowsTheDevicesAndAClickTakesTheStableName)
{
    FakeSystem system;
    sheet->SetDeviceRoot(system.root());
    auto *port = add<TComPort>();
    clickBox(0);
    TComSettingsPage *page = sheet->PageComPort();
    QTableWidget *grid = page->StringGridPorts();
    ASSERT_TRUE(grid->isVisible());
    QStringList heads;
    for (int c = 0; c < grid->columnCount(); ++c)
        heads << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(heads, QStringList({"Gerät", "Beschreibung", "Fester Name (by-id)"}));
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "-");

    const std::string byIdName = "usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0";
    const std::string dev = system.root() + "/dev/";
    const std::string byIdPath = dev + "serial/by-id/" + byIdName;
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString("<none>"));
        return cells;
    };

    // Plugged in: the node comes first, udev's stable name a moment later.
    system.node("ttyS1");
    system.tty("ttyS1", 4);
    system.node("ttyUSB0");
    system.usbTty("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A9XYZ");
    system.byId(byIdName, "ttyUSB0");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return grid->rowCount() == 2 && row(1).at(2) == QStr(byIdName); }, 10000))
        << StdStr(row(0).join('|'));
    EXPECT_EQ(row(0), QStringList({"ttyS1", "", ""}));
    EXPECT_EQ(row(1), QStringList({"ttyUSB0", "FTDI FT232R USB UART (A9XYZ)", QStr(byIdName)}));
    EXPECT_EQ(grid->item(1, 1)->toolTip(), QStr(byIdPath + "\nFTDI FT232R USB UART (A9XYZ)"));

    clickRow(grid, 1);
    EXPECT_EQ(page->ComboBoxPort()->currentText(), QStr(byIdPath));
    EXPECT_EQ(port->Line.DeviceName, byIdPath);
    EXPECT_EQ(param(0), QStr(byIdPath + " | 115200 |"));
    clickRow(grid, 0);
    EXPECT_EQ(port->Line.DeviceName, dev + "ttyS1");

    // Pulled out: gone from the list without a press on "Aktualisieren".
    system.removeById(byIdName);
    system.removeNode("ttyUSB0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 1; }, 10000));
    EXPECT_EQ(row(0), QStringList({"ttyS1", "", ""}));
    EXPECT_EQ(grid->item(0, 0)->toolTip(), QStr(dev + "ttyS1"));
}

TEST_F(InterfaceSheetTest, EditingEachUDPFieldUpdatesThePortAndItsBox)
{
    auto *port = add<TUDPPort>();
    clickBox(0);
    TUDPSettingsPage *page = sheet->PageUDPPort();
    ASSERT_EQ(sheet->Notebook1()->currentWidget(), page);

    type(page->ComboBoxUDPLocalIP(), "127.0.0.1");
    type(page->EditUDPLocalPort(), "0");
    type(page->ComboBoxUDPClientIP(), "127.0.0.9");
    type(page->EditUDPClientPort(), "not a port"); // copied as it stands
    EXPECT_EQ(port->LocalIP, "127.0.0.1");
    EXPECT_EQ(port->LocalPort, "0");
    EXPECT_EQ(port->ClientIP, "127.0.0.9");
    EXPECT_EQ(port->ClientPort, "not a port");
    EXPECT_EQ(param(0), "127.0.0.1 /0 | 127.0.0.9 /not a port |");

    TraceCollector traces;
    ASSERT_EQ(page->StringGrid1()->rowCount(), 2);
    clickRow(page->StringGrid1(), 1);
    EXPECT_EQ(page->ComboBoxUDPLocalIP()->currentText(), "10.1.2.3");
    EXPECT_EQ(port->LocalIP, "10.1.2.3");
    EXPECT_EQ(param(0), "10.1.2.3 /0 | 127.0.0.9 /not a port |");
    EXPECT_NE(traces.text().find("StringGrid1Click:Row:1"), std::string::npos);

    addresses = {"127.0.0.1"};
    QTest::mouseClick(page->ButtonRefreshIPs(), Qt::LeftButton);
    EXPECT_EQ(page->StringGrid1()->rowCount(), 1);
}

TEST_F(InterfaceSheetTest, EditingEachURLFieldUpdatesThePortAndItsBox)
{
    ScratchConfig config;
    auto *port = add<TURLPort>();
    clickBox(0);
    TURLSettingsPage *page = sheet->PageURLRequest();
    EXPECT_EQ(page->ComboBoxTimeout()->currentText(), "60000");

    type(page->EditBoxURL(), " http://127.0.0.1:1/zd ");
    EXPECT_EQ(port->URL, " http://127.0.0.1:1/zd "); // taken as typed; trimmed at connect
    EXPECT_EQ(param(0), " http://127.0.0.1:1/zd ");
    type(page->ComboBoxTimeout(), "-5000");
    EXPECT_EQ(port->Timeout, 5000);
    EXPECT_EQ(page->ComboBoxTimeout()->currentText(), "5000");
    type(page->ComboBoxTimeout(), "soon");
    EXPECT_EQ(port->Timeout, 5000);
    type(page->EditBoxUser(), "anna");
    EXPECT_EQ(port->UserName, "anna");

    // The password goes into the port but is never shown in the clear.
    type(page->EditBoxPasswort(), "geheim");
    EXPECT_EQ(port->Password, "geheim");
    EXPECT_EQ(page->EditBoxPasswort()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(page->EditBoxPasswort()->displayText().contains("geheim"));
    // Kept in the user's credential file for this URL and user, not in the project.
    EXPECT_EQ(LoadPortPassword("http://127.0.0.1:1/zd", "anna"), "geheim");
    EXPECT_EQ(PortRecordText(*port).find("geheim"), std::string::npos);
    port->Password.clear(); // as after loading the saved project
    sheet->BackgroundClick();
    clickBox(0);
    EXPECT_EQ(page->EditBoxPasswort()->text(), "geheim");
    type(page->EditBoxURL(), "http://anna:geheim@127.0.0.1:1/zd");
    EXPECT_EQ(port->URL, "http://anna:geheim@127.0.0.1:1/zd");
    EXPECT_EQ(param(0), "http://anna:***@127.0.0.1:1/zd");

    sheet->BackgroundClick();
    clickBox(0);
    EXPECT_EQ(page->EditBoxUser()->text(), "anna");
    EXPECT_EQ(page->EditBoxPasswort()->text(), "geheim");
    EXPECT_EQ(page->ComboBoxTimeout()->currentText(), "5000");
}

TEST_F(InterfaceSheetTest, EditingEachMQTTFieldUpdatesThePortAndItsBox)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    auto *port = add<TMQTTPort>();
    EXPECT_EQ(param(0), "127.0.0.1 /1883 | zandrel/in |");
    EXPECT_EQ(box(0)->TitleLabel()->text(), "MQTT Broker");
    clickBox(0);
    TMQTTSettingsPage *page = sheet->PageMQTTPort();
    EXPECT_EQ(currentPage(), page);
    EXPECT_EQ(page->EditMQTTHost()->text(), "127.0.0.1");
    EXPECT_EQ(page->EditMQTTPort()->text(), "1883");
    EXPECT_TRUE(page->EditMQTTReceiveTopic()->isVisible());
    EXPECT_FALSE(page->EditMQTTPrefix()->isVisible());

    type(page->EditMQTTHost(), " 127.0.0.2 ");
    type(page->EditMQTTPort(), "-1884");
    EXPECT_EQ(port->BrokerPort, 1884);
    EXPECT_EQ(page->EditMQTTPort()->text(), "1884");
    type(page->EditMQTTPort(), "bald");
    EXPECT_EQ(port->BrokerPort, 1884);
    type(page->EditMQTTReceiveTopic(), "halle/ein");
    type(page->EditMQTTSendTopic(), "halle/aus");
    choose(page->ComboBoxMQTTQoS(), 1);
    EXPECT_EQ(port->Host, "127.0.0.2");
    EXPECT_EQ(port->ReceiveTopic, "halle/ein");
    EXPECT_EQ(port->SendTopic, "halle/aus");
    EXPECT_EQ(port->QoS, 1);
    EXPECT_EQ(param(0), "127.0.0.2 /1884 | halle/ein |");

    // The channel mapping needs the prefix only.
    choose(page->ComboBoxMQTTMapping(), 1);
    EXPECT_EQ(port->Mapping, TMQTTMapping::Channels);
    EXPECT_TRUE(page->EditMQTTPrefix()->isVisible());
    EXPECT_FALSE(page->EditMQTTReceiveTopic()->isVisible());
    type(page->EditMQTTPrefix(), "halle");
    EXPECT_EQ(param(0), "127.0.0.2 /1884 | halle/+ |");

    clickCheck(page->CheckBoxMQTTTLS());
    type(page->EditMQTTCAFile(), "/etc/zandrel/ca.pem");
    EXPECT_TRUE(port->UseTLS);
    EXPECT_EQ(port->CAFile, "/etc/zandrel/ca.pem");

    // The password is masked, kept in the user's configuration and never in the project.
    type(page->EditMQTTUser(), "anna");
    type(page->EditMQTTPassword(), "geheim");
    EXPECT_EQ(page->EditMQTTPassword()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(page->EditMQTTPassword()->displayText().contains("geheim"));
    EXPECT_EQ(page->LabelMQTTPasswordState()->text(), "Passwort gespeichert");
    EXPECT_EQ(LoadMQTTPassword("127.0.0.2:1884", "anna"), "geheim");
    DefinePortRecords();
    EXPECT_EQ(PortRecordText(*port).find("geheim"), std::string::npos);

    // A port read from a project has no password; opening it shows the stored one.
    port->Password.clear();
    sheet->BackgroundClick();
    clickBox(0);
    EXPECT_EQ(page->EditMQTTPassword()->text(), "geheim");
    EXPECT_EQ(page->ComboBoxMQTTMapping()->currentIndex(), 1);
    EXPECT_EQ(page->ComboBoxMQTTQoS()->currentIndex(), 1);
    EXPECT_TRUE(page->CheckBoxMQTTTLS()->isChecked());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(InterfaceSheetTest, EditingTheModbusSettingsAndRegisterMap)
{
    auto *port = add<TModbusPort>();
    EXPECT_EQ(param(0), "127.0.0.1 /502 | #1 |");
    EXPECT_EQ(box(0)->TitleLabel()->text(), "Modbus-Gerät");
    clickBox(0);
    TModbusSettingsPage *page = sheet->PageModbusPort();
    ASSERT_EQ(currentPage(), page);
    // The notebook widens for the register map.
    EXPECT_GE(sheet->Notebook1()->width(), page->minimumWidth());
    EXPECT_TRUE(page->EditModbusHost()->isVisible());
    EXPECT_FALSE(page->ComboBoxModbusDevice()->isVisible());

    type(page->EditModbusHost(), "127.0.0.5");
    type(page->EditModbusPort(), "-1502");
    type(page->EditModbusUnit(), "7");
    type(page->EditModbusPoll(), "50");
    type(page->EditModbusTimeout(), "bald");
    EXPECT_EQ(port->Host, "127.0.0.5");
    EXPECT_EQ(port->TcpPort, 1502);
    EXPECT_EQ(page->EditModbusPort()->text(), "1502");
    EXPECT_EQ(port->UnitId, 7);
    EXPECT_EQ(port->PollMs, 50);
    EXPECT_EQ(port->TimeoutMs, 1000);
    EXPECT_EQ(param(0), "127.0.0.5 /1502 | #7 |");

    choose(page->ComboBoxModbusTransport(), 1);
    EXPECT_EQ(port->Transport, TModbusTransport::RTU);
    EXPECT_TRUE(page->ComboBoxModbusDevice()->isVisible());
    EXPECT_FALSE(page->EditModbusHost()->isVisible());
    type(page->ComboBoxModbusDevice(), "/dev/serial/by-id/usb-FTDI-if00");
    type(page->ComboBoxModbusBaudrate(), "9600");
    choose(page->ComboBoxModbusParity(), 0);
    choose(page->ComboBoxModbusStoppbit(), 1);
    EXPECT_EQ(port->Line.DeviceName, "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(port->Line.BaudRate, 9600);
    EXPECT_EQ(port->Line.Parity, 'N');
    EXPECT_EQ(port->Line.StopBits, 2);
    EXPECT_EQ(param(0), "/dev/serial/by-id/usb-FTDI-if00 | 9600 | #7 |");

    // Rows continue the last one's channel and address.
    QTableWidget *grid = page->GridModbusMap();
    QTest::mouseClick(page->ButtonModbusAddRow(), Qt::LeftButton);
    grid->item(0, TModbusSettingsPage::ColAddress)->setText("100");
    auto *type = qobject_cast<QComboBox *>(grid->cellWidget(0, TModbusSettingsPage::ColType));
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(static_cast<int>(TModbusType::Float32));
    emit type->activated(type->currentIndex());
    grid->item(0, TModbusSettingsPage::ColScale)->setText("0,5");
    grid->item(0, TModbusSettingsPage::ColWrite)->setCheckState(Qt::Checked);
    QTest::mouseClick(page->ButtonModbusAddRow(), Qt::LeftButton);
    ASSERT_EQ(port->Map.size(), 2u);
    EXPECT_EQ(port->Map[0].Address, 100);
    EXPECT_EQ(port->Map[0].Type, TModbusType::Float32);
    EXPECT_EQ(port->Map[0].Scale, 0.5);
    EXPECT_TRUE(port->Map[0].Writable);
    EXPECT_EQ(port->Map[1].Channel, port->Map[0].Channel + 1);
    EXPECT_EQ(port->Map[1].Address, 102);

    // A discrete input is a read-only bit: the row shows what the rules made of it.
    auto *area = qobject_cast<QComboBox *>(grid->cellWidget(1, TModbusSettingsPage::ColArea));
    area->setCurrentIndex(static_cast<int>(TModbusArea::DiscreteInput));
    emit area->activated(area->currentIndex());
    EXPECT_EQ(port->Map[1].Type, TModbusType::Bool);
    EXPECT_FALSE(port->Map[1].Writable);
    EXPECT_EQ(qobject_cast<QComboBox *>(grid->cellWidget(1, TModbusSettingsPage::ColType))
                  ->currentText(),
              "bool");
    EXPECT_FALSE(grid->item(1, TModbusSettingsPage::ColWrite)->flags() & Qt::ItemIsUserCheckable);

    // A row that does not read is marked and left out until it does.
    grid->item(1, TModbusSettingsPage::ColChannel)->setText("1000");
    EXPECT_EQ(page->InvalidRows(), 1);
    EXPECT_EQ(port->Map.size(), 1u);
    grid->item(1, TModbusSettingsPage::ColChannel)->setText("12");
    EXPECT_EQ(page->InvalidRows(), 0);
    ASSERT_EQ(port->Map.size(), 2u);
    EXPECT_EQ(port->Map[1].Channel, 12);

    // Opened again, the page shows the port's map; a row goes with its button.
    sheet->BackgroundClick();
    clickBox(0);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(page->ComboBoxModbusTransport()->currentIndex(), 1);
    EXPECT_EQ(page->ComboBoxModbusStoppbit()->currentIndex(), 1);
    grid->selectRow(0);
    QTest::mouseClick(page->ButtonModbusRemoveRow(), Qt::LeftButton);
    ASSERT_EQ(port->Map.size(), 1u);
    EXPECT_EQ(port->Map[0].Channel, 12);
}

// What a device refuses while connected shows on the port's box, and goes again once
// the device answers; the connection test marks the box as for every kind.
TEST_F(InterfaceSheetTest, ModbusBoxShowsWhatTheDeviceRefused)
{
    modbustest::LibServer server;
    auto *port = add<TModbusPort>();
    port->TcpPort = server.port();
    port->PollMs = 20;
    TModbusRow row;
    row.Channel = 5;
    row.Address = modbustest::LibServer::Size + 1;
    port->Map = {row};
    list.TestConnectAll();
    EXPECT_EQ(port->StatusMark(), TStatusMark::Green);
    EXPECT_TRUE(sameColor(pixelOf(box(0)->StatusMark(), 2, 2), StatusMarkGreen));

    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    const QString expected = QStringLiteral("Ausnahme 2 (unzulässige Datenadresse)");
    ASSERT_TRUE(waitFor([&] {
        list.UpdateLinkStates(); // the refresh tick's part
        return box(0)->FailureLabel()->isVisible()
               && box(0)->toolTip().contains(expected);
    }, std::chrono::seconds(20)));
    EXPECT_FALSE(box(0)->ParamLabel()->isVisible());

    // The address exists after all: the next good poll clears the box.
    hub.Disconnect();
    port->Map[0].Address = 10;
    hub.Connect();
    ASSERT_TRUE(waitFor([&] {
        list.UpdateLinkStates();
        return !box(0)->FailureLabel()->isVisible();
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(box(0)->ParamLabel()->isVisible());
}

TEST_F(InterfaceSheetTest, FilterAreaOfEveryKindFollowsItsRules)
{
    add<TComPort>();
    add<TUDPPort>();
    add<TURLPort>();
    add<TMQTTPort>();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TZDPort *port = list.Items(i);
        clickBox(i);
        TSettingsPage *page = currentPage();
        QLineEdit *a = page->RangeA();
        QLineEdit *b = page->RangeB();
        EXPECT_FALSE(page->FilterCheck()->isChecked());
        EXPECT_EQ(page->Panel()->height(), TSettingsPage::FilterOffHeight);
        EXPECT_GE(a->y(), page->Panel()->height()); // below the panel's lower edge: hidden
        EXPECT_EQ(a->text(), "#50");
        EXPECT_EQ(b->text(), "#999");

        clickCheck(page->FilterCheck());
        EXPECT_TRUE(port->FilterActive);
        EXPECT_EQ(page->Panel()->height(), TSettingsPage::FilterOnHeight);
        EXPECT_EQ(box(i)->FilterLabel()->text(), "50 - 999");
        if (page->SidePanel()) {
            EXPECT_EQ(page->SidePanel()->height(), 344);
        }

        a->setFocus();
        EXPECT_EQ(a->text(), "50"); // the "#" goes while editing
        const std::pair<const char *, int> cases[] = {{"", 1}, {"0", 1}, {"5000", 999}, {"7", 7}};
        for (const auto &[typed, stored] : cases) {
            type(a, typed);
            EXPECT_EQ(port->FilterLow, stored) << typed;
            EXPECT_EQ(a->text(), QString::number(stored)) << typed;
        }
        // Only digits can be typed.
        type(a, "6x0-0");
        EXPECT_EQ(port->FilterLow, 600);
        // Leaving the edit shows the "#" again.
        b->setFocus();
        EXPECT_EQ(a->text(), "#600");
        type(b, "40"); // a lower bound above the upper one stands as entered
        page->FilterCheck()->setFocus();
        EXPECT_EQ(b->text(), "#40");
        EXPECT_EQ(port->FilterHigh, 40);
        EXPECT_EQ(box(i)->FilterLabel()->text(), "600 - 40");

        clickCheck(page->FilterCheck());
        EXPECT_FALSE(port->FilterActive);
        EXPECT_EQ(page->Panel()->height(), TSettingsPage::FilterOffHeight);
        EXPECT_EQ(box(i)->FilterLabel()->text(), "");
        if (page->SidePanel()) {
            EXPECT_EQ(page->SidePanel()->height(), 270);
        }
    }
    // A port whose filter is on opens with the box checked and its own bounds.
    clickBox(0);
    EXPECT_FALSE(currentPage()->FilterCheck()->isChecked());
    list.Items(1)->FilterActive = true;
    clickBox(1);
    EXPECT_TRUE(currentPage()->FilterCheck()->isChecked());
    EXPECT_EQ(currentPage()->RangeA()->text(), "#600");
    EXPECT_EQ(currentPage()->Panel()->height(), TSettingsPage::FilterOnHeight);
}

TEST_F(InterfaceSheetTest, RemovingTheOnlyPortLeavesAnEmptyColumn)
{
    add<TComPort>();
    TraceCollector traces;
    QTest::keyClick(box(0), Qt::Key_Delete); // nothing marked yet: nothing happens
    EXPECT_EQ(list.Count(), 1);

    clickBox(0);
    ASSERT_TRUE(sheet->Notebook1()->isVisible());
    QTest::keyClick(box(0), Qt::Key_Delete);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(sheet->PortBoxList().empty());
    EXPECT_EQ(sheet->MarkedBox(), nullptr);
    EXPECT_EQ(sheet->SelectedBox(), nullptr);
    EXPECT_FALSE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->Frame()->y(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet->BoxArea()->findChildren<TPortBox *>().isEmpty());
    const std::string t = traces.text();
    EXPECT_NE(t.find("DeleteMarked"), std::string::npos);
    EXPECT_NE(t.find("Remaining PortBoxes: 0"), std::string::npos);

    sheet->DeleteMarked(); // nothing left to remove
    add<TUDPPort>();
    EXPECT_EQ(box(0)->y(), 1);
    EXPECT_EQ(sheet->Frame()->y(), 57);
}

TEST_F(InterfaceSheetTest, WhileConnectedABoxIsMarkedButOpensNoSettings)
{
    UdpPeer peer;
    auto *port = add<TUDPPort>();
    port->LocalPort = "0";
    port->ClientPort = peer.portText();
    hub.Connect();
    ASSERT_TRUE(hub.Connected());

    clickBox(0);
    EXPECT_EQ(sheet->MarkedBox(), box(0));
    EXPECT_TRUE(sameColor(pixelOf(box(0), 30, 50), TPortBox::MarkedColor));
    EXPECT_FALSE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->SelectedBox(), nullptr);
    QTest::keyClick(box(0), Qt::Key_Delete);
    sheet->DeleteMarked();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(sheet->AddPort(TPortKind::Com), nullptr);
    EXPECT_EQ(sheet->PortBoxList().size(), 1u);
    TraceCollector traces;
    sheet->TestConnection();
    EXPECT_EQ(traces.text().find("ConnectAll"), std::string::npos);
    EXPECT_TRUE(port->Connected());

    hub.Disconnect();
    clickBox(0);
    EXPECT_TRUE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->SelectedBox(), box(0));
}

TEST_F(InterfaceSheetTest, ConnectionTestShowsEachPortsResult)
{
    UdpPeer peer, taken;
    TestHttpServer server([](const HttpRequest &) { return HttpAnswer{"#5F1;"}; });
    auto *good = add<TUDPPort>();
    good->LocalPort = "0";
    good->ClientPort = peer.portText();
    auto *busy = add<TUDPPort>();
    busy->LocalPort = taken.portText();
    busy->ClientPort = peer.portText();
    add<TURLPort>()->URL = server.url();
    add<TComPort>()->Line.DeviceName = "/nonexistent/zd-tty";
    add<TURLPort>(); // no URL: fails without a mark

    sheet->TestConnection();
    // A failed port says why on its box, in place of its settings, and as its tooltip.
    const struct {
        TStatusMark mark;
        uint32_t color;
        QString why;
    } expected[] = {
        {TStatusMark::Green, 0x008000, {}},
        {TStatusMark::Red, 0x0000FF,
         QStringLiteral("Adresse 127.0.0.1:%1 ist schon belegt: ein anderes Programm oder "
                        "eine andere Schnittstelle nutzt diesen Port.").arg(taken.port())},
        {TStatusMark::Green, 0x008000, {}},
        {TStatusMark::Red, 0x0000FF,
         QStringLiteral("Gerät /nonexistent/zd-tty nicht gefunden. Ist es angeschlossen und der "
                        "Name richtig?")},
        {TStatusMark::Hidden, 0, QStringLiteral("Keine URL eingetragen.")}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box(i)->toolTip(), expected[i].why);
        EXPECT_EQ(box(i)->FailureLabel()->isVisible(), !expected[i].why.isEmpty());
        EXPECT_EQ(box(i)->ParamLabel()->isVisible(), expected[i].why.isEmpty());
        if (!expected[i].why.isEmpty()) {
            // As much as fits beside the icon, the rest elided; never under the mark.
            const QString shown = box(i)->FailureLabel()->text();
            EXPECT_TRUE(expected[i].why.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_LE(box(i)->FailureLabel()->geometry().right(), box(i)->width() - 6);
            EXPECT_EQ(box(i)->FailureLabel()->pos(), QPoint(55, 30));
        }
        EXPECT_FALSE(list.Items(i)->Connected());
        EXPECT_EQ(list.Items(i)->StatusMark(), expected[i].mark);
        EXPECT_EQ(box(i)->StatusMark()->isVisible(), expected[i].mark != TStatusMark::Hidden);
        if (expected[i].mark != TStatusMark::Hidden) {
            EXPECT_EQ(box(i)->StatusMark()->x(), box(i)->width() - 6);
            EXPECT_EQ(box(i)->StatusMark()->height(), 55);
            EXPECT_TRUE(sameColor(pixelOf(box(i), box(i)->width() - 3, 27), expected[i].color));
        }
    }
    EXPECT_FALSE(hub.Connected());

    // A second test hides the old marks first and shows the new result.
    busy->LocalPort = "0";
    sheet->TestConnection();
    EXPECT_EQ(busy->StatusMark(), TStatusMark::Green);
    EXPECT_TRUE(box(1)->toolTip().isEmpty());
    EXPECT_TRUE(box(1)->FailureLabel()->isHidden());
    EXPECT_TRUE(box(1)->ParamLabel()->isVisible());
    // Hiding the marks (switching to another view) takes the reasons away with them.
    list.HideStatusAll();
    EXPECT_TRUE(box(3)->FailureLabel()->isHidden());
    EXPECT_TRUE(box(3)->toolTip().isEmpty());
}

TEST_F(InterfaceSheetTest, FreeingAllPortsResetsSelectionAndLayout)
{
    add<TComPort>();
    add<TURLPort>();
    clickBox(1);
    ASSERT_TRUE(sheet->Notebook1()->isVisible());
    list.FreeAll();
    EXPECT_TRUE(sheet->PortBoxList().empty());
    EXPECT_EQ(sheet->MarkedBox(), nullptr);
    EXPECT_EQ(sheet->SelectedBox(), nullptr);
    EXPECT_FALSE(sheet->Notebook1()->isVisible());
    EXPECT_EQ(sheet->Frame()->y(), 1);
    // Edits that arrive after the port is gone go nowhere.
    sheet->PageURLRequest()->ParamsURLPortEditingDone();
    add<TUDPPort>();
    EXPECT_EQ(box(0)->y(), 1);
}

TEST_F(InterfaceSheetTest, ShowingThePageRenewsListsAndTexts)
{
    auto *port = add<TComPort>();
    clickBox(0);
    port->Line.DeviceName = "/dev/ttyUSB2"; // changed elsewhere, e.g. by loading a project
    const int d = deviceCalls, a = addressCalls;
    sheet->PageShown();
    EXPECT_EQ(deviceCalls, d + 1);
    EXPECT_EQ(addressCalls, a + 1);
    EXPECT_EQ(param(0), "/dev/ttyUSB2 | 115200 |");
    EXPECT_EQ(sheet->MarkedBox(), nullptr);
    EXPECT_FALSE(sheet->Notebook1()->isVisible());
}

namespace
{

std::string english(const char *key, const char *german)
{
    static const std::map<std::string, std::string> texts = {
        {"uinterfacesheet.spbseriell", "Serial interface"},
        {"uinterfacesheet.sintfpareven", "Even"},
        {"tinterfacesheet.checkboxurlfilter.caption", "active"},
        {"tinterfacesheet.labelpasswort.caption", "Password"},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? german : it->second;
}

} // namespace

TEST_F(InterfaceSheetTest, TextsFollowTheLanguage)
{
    add<TComPort>();
    SetResStrTranslator(english);
    sheet->LangUpdate();
    EXPECT_EQ(box(0)->TitleLabel()->text(), "Serial interface");
    EXPECT_EQ(sheet->PageComPort()->ComboBoxParity()->itemText(1), "Even");
    EXPECT_EQ(sheet->PageURLRequest()->FilterCheck()->text(), "active");
    EXPECT_EQ(sheet->findChild<QLabel *>("LabelPasswort")->text(), "Password");
    EXPECT_EQ(sheet->PageComPort()->FilterCheck()->text(), "aktiv");

    SetResStrTranslator(nullptr);
    sheet->LangUpdate();
    EXPECT_EQ(box(0)->TitleLabel()->text(), "Serielle Schnittstelle");
    EXPECT_EQ(sheet->PageComPort()->ComboBoxParity()->itemText(1), "Gerade");
    EXPECT_EQ(sheet->PageURLRequest()->FilterCheck()->text(), "aktiv");
}

TEST(InterfaceSheetLifetime, APageMadeAfterThePortsShowsThemAndLetsThemGo)
{
    TTerminal hub;
    TPortList list(hub);
    TZDPort *com = list.NewPort(TPortKind::Com);
    TZDPort *udp = list.NewPort(TPortKind::UDP);
    udp->FilterActive = true;
    {
        TInterfaceSheet sheet(list);
        ASSERT_EQ(sheet.PortBoxList().size(), 2u);
        EXPECT_EQ(sheet.PortBoxList()[1]->FilterLabel()->text(), "50 - 999");
        EXPECT_EQ(sheet.PortBoxList()[1]->y(), 57);
        EXPECT_NE(com->Box, nullptr);
        EXPECT_EQ(list.View(), &sheet);
    }
    EXPECT_EQ(com->Box, nullptr);
    EXPECT_EQ(udp->Box, nullptr);
    EXPECT_EQ(list.View(), nullptr);
    list.NewPort(TPortKind::URL); // no page any more: nothing to tell
    EXPECT_EQ(list.Count(), 3);
}

TEST(InterfaceSheetProject, PortsReadFromAProjectShowTheirLoadedSettings)
{
    DefinePortRecords();
    PortList().FreeAll();
    {
        TInterfaceSheet sheet; // on the program's port list, where the loader puts ports
        LoadProjectText("ZDUDPPORT\n"
                        "port \"0\"\n"
                        "clientIp \"127.0.0.7\"\n"
                        "filterActive true\n"
                        "filterBounds x=100 y=200\n"
                        "ZDCOMPORT\n"
                        "port \"/dev/ttyUSB4\"\n");
        ASSERT_EQ(sheet.PortBoxList().size(), 2u);
        QCoreApplication::processEvents();
        const TPortBox *udp = sheet.PortBoxList()[0];
        EXPECT_EQ(udp->ParamLabel()->text(), "127.0.0.1 /0 | 127.0.0.7 /15006 |");
        EXPECT_EQ(udp->FilterLabel()->text(), "100 - 200");
        EXPECT_EQ(sheet.PortBoxList()[1]->ParamLabel()->text(), "/dev/ttyUSB4 | 115200 |");
        EXPECT_EQ(sheet.PortBoxList()[1]->y(), 57);
    }
    PortList().FreeAll();
}

TEST_F(InterfaceSheetTest, ReplaySettingsAndThePlayerOnItsBox)
{
    auto *port = add<TReplayPort>();
    EXPECT_EQ(box(0)->TitleLabel()->text(), "Wiedergabe");
    clickBox(0);
    TReplaySettingsPage *page = sheet->PageReplayPort();
    ASSERT_EQ(currentPage(), page);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cap.txt"));
    {
        std::ofstream out(file.toStdString());
        for (int i = 0; i < 100; ++i)
            out << i / 10 << "." << i % 10 << "00 UDP #5F" << i << ";\n";
    }
    type(page->EditReplayFile(), file);
    EXPECT_EQ(port->FileName, file.toStdString());
    EXPECT_EQ(param(0), file + " |");
    choose(page->ComboBoxReplaySpeed(), static_cast<int>(ReplaySpeeds().size()) - 1);
    EXPECT_EQ(port->PlaySpeed, 0);
    choose(page->ComboBoxReplaySpeed(), 3);
    EXPECT_EQ(port->PlaySpeed, 1);
    clickCheck(page->CheckBoxReplayLoop());
    EXPECT_TRUE(port->Loop);
    // The plain column order is no map; a changed row makes one of all rows.
    EXPECT_EQ(port->Map, "");
    page->GridReplayMap()->item(1, 0)->setText(QStringLiteral("7"));
    EXPECT_EQ(port->Map, "1=1 2=7 3=3 4=4 5=5 6=6 7=7 8=8 9=9 10=10");
    page->GridReplayMap()->item(1, 0)->setText(QStringLiteral("2"));
    EXPECT_EQ(port->Map, "");
    clickCheck(page->CheckBoxReplayLoop());

    auto *replayBox = static_cast<TPBReplay *>(box(0));
    EXPECT_FALSE(replayBox->PlayButton()->isVisible());
    hub.Connect();
    ASSERT_TRUE(port->Connected()) << port->FailureText();
    EXPECT_TRUE(replayBox->PlayButton()->isVisible());
    EXPECT_FALSE(replayBox->ParamLabel()->isVisible());
    QTest::mouseClick(replayBox->PlayButton(), Qt::LeftButton);
    EXPECT_FALSE(port->Playing());
    // The slider jumps: the channel holds the last value before the position.
    QSlider *slider = replayBox->PositionSlider();
    slider->setValue(505);
    emit slider->sliderReleased();
    EXPECT_TRUE(porttest::waitFor([&] { return porttest::channelValue(hub, 5) == 49; }));
    replayBox->SpeedCombo()->setCurrentIndex(static_cast<int>(ReplaySpeeds().size()) - 1);
    emit replayBox->SpeedCombo()->activated(replayBox->SpeedCombo()->currentIndex());
    EXPECT_EQ(port->Speed(), 0);
    QTest::mouseClick(replayBox->PlayButton(), Qt::LeftButton);
    EXPECT_TRUE(porttest::waitFor([&] { return port->AtEnd(); }));
    EXPECT_EQ(porttest::channelValue(hub, 5), 99);
    replayBox->UpdatePlayer();
    EXPECT_EQ(slider->value(), 1000);
    hub.Disconnect();
    QTRY_VERIFY_WITH_TIMEOUT(!replayBox->PlayButton()->isVisible(), 5000);
    EXPECT_TRUE(replayBox->ParamLabel()->isVisible());
}
