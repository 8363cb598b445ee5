// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ports/uPorts.h"
#include "ports/uPortUiSupport.h"
#include "ports/uSerialDevices.h"

class QFileSystemWatcher;
class QFrame;
class QScrollArea;
class QStackedWidget;
class QTimer;
class TComSettingsPage;
class TPortBox;
class TUDPSettingsPage;
class TURLSettingsPage;
class TMQTTSettingsPage;
class TModbusSettingsPage;
class TReplaySettingsPage;

// The interface page "Schnittstelle": one box per port in a column and, beside it, the
// settings panel of the box the user clicked. It follows the port list through the
// list's hooks; the main window's ribbon calls the public commands below.
class TInterfaceSheet final : public QWidget, public IPortListView
{
    Q_OBJECT
public:
    static constexpr int ColumnWidth = 352;
    static constexpr int ColumnHeight = 470;
    static constexpr int NotebookWidth = 504;
    static constexpr int NotebookHeight = 352;

    // The port list must outlive the page.
    explicit TInterfaceSheet(TPortList &ports = PortList(), QWidget *parent = nullptr);
    ~TInterfaceSheet() override;

    // IPortListView
    void PortAdded(TZDPort &port) override;
    void AllFreed() override;
    void ProcessMessages() override;

    // Ribbon commands. Adding does nothing (nullptr) while connected.
    TZDPort *AddPort(TPortKind kind);
    // "Entfernen" and the Delete key on a box: removes the marked box's port while
    // disconnected.
    void DeleteMarked();
    // "Verbindungstest": connects and disconnects all ports once; the boxes show the
    // result port by port. Nothing while connected.
    void TestConnection();

    // The main window switched to this view: fresh lists and box texts, nothing marked.
    void PageShown();
    void UpdateAdresses();
    void UpdateCOMDevices();
    void UpdateIPAdresses();
    void UpdateTextAll();
    void RelayoutBoxes();
    void LangUpdate();
    void BackgroundClick();
    void BoxClick(TPortBox *box);
    void ComPortSettingUpdate();
    void UDPSettingUpdate();
    void URLSettingUpdate();
    void MQTTSettingUpdate();
    void ModbusSettingUpdate();
    void ReplaySettingUpdate();

    // The top a box at this position of PortBoxList takes; also moves Frame below it.
    int BoxTop(int index);

    const std::vector<TPortBox *> &PortBoxList() const { return m_boxes; }
    TPortBox *MarkedBox() const { return m_marked; }
    TPortBox *SelectedBox() const { return m_selected; }

    QScrollArea *Background() const { return m_background; }
    QFrame *PanelPB() const { return m_panelPB; }
    QScrollArea *ScrollBoxPB() const { return m_scrollBoxPB; }
    QWidget *BoxArea() const { return m_boxArea; }
    QFrame *Frame() const { return m_frame; }
    QStackedWidget *Notebook1() const { return m_notebook; }
    TComSettingsPage *PageComPort() const { return m_comPage; }
    TUDPSettingsPage *PageUDPPort() const { return m_udpPage; }
    TURLSettingsPage *PageURLRequest() const { return m_urlPage; }
    TMQTTSettingsPage *PageMQTTPort() const { return m_mqttPage; }
    TModbusSettingsPage *PageModbusPort() const { return m_modbusPage; }
    TReplaySettingsPage *PageReplayPort() const { return m_replayPage; }

    // The serial devices are listed from root/dev and root/sys ("/" for this system,
    // a tree of its own in a test); the list follows devices coming and going there.
    void SetDeviceRoot(const std::string &root);
    // Where the device and address lists come from (tests give their own).
    void SetDeviceListSource(std::function<std::vector<TSerialDevice>()> source);
    void SetAddressListSource(std::function<std::vector<std::string>()> source);

    // The device paths the port field offers from start-up: /dev/ttyUSB0..4, /dev/ttyS0..4.
    static std::vector<std::string> StandardDevicePaths();

private:
    void addBox(TZDPort &port);
    void boxGone(TPortBox *box);
    void allFreed();
    void setBoxWidths();
    // Watches /dev, /dev/serial and /dev/serial/by-id, as far as they exist now.
    void watchDeviceDirs();

    TPortList &m_ports;
    std::vector<TPortBox *> m_boxes;
    TPortBox *m_marked = nullptr;
    TPortBox *m_selected = nullptr;
    std::string m_deviceRoot = "/";
    std::function<std::vector<TSerialDevice>()> m_deviceSource;
    QFileSystemWatcher *m_deviceWatcher = nullptr;
    // Plugging in makes udev add the node and then its links: one refresh for all.
    QTimer *m_deviceRefresh = nullptr;
    std::function<std::vector<std::string>()> m_addressSource;

    QScrollArea *m_background = nullptr;
    QFrame *m_panelPB = nullptr;
    QScrollArea *m_scrollBoxPB = nullptr;
    QWidget *m_boxArea = nullptr;
    QFrame *m_frame = nullptr;
    QStackedWidget *m_notebook = nullptr;
    TComSettingsPage *m_comPage = nullptr;
    TUDPSettingsPage *m_udpPage = nullptr;
    TURLSettingsPage *m_urlPage = nullptr;
    TMQTTSettingsPage *m_mqttPage = nullptr;
    TModbusSettingsPage *m_modbusPage = nullptr;
    TReplaySettingsPage *m_replayPage = nullptr;
};
