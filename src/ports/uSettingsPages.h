// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ports/uPortUiSupport.h"
#include "ports/uSerialDevices.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TPortBox;
class TZDPort;

// One page of the interface page's settings notebook: the panel of a port kind with
// its fields and, in its lower part, the channel filter area. Whatever is edited goes
// into the port of the box the page was loaded with, at once.
class TSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelWidth = 240;
    static constexpr int FilterOnHeight = 344;
    static constexpr int FilterOffHeight = 270;
    static constexpr int SidePanelWidth = 232;
    static constexpr int SidePanelHeight = 312;

    struct TKeyedText {
        const char *Key;
        const char *German;
    };
    // The filter area's texts, keyed by the controls of each page.
    struct TFilterTexts {
        TKeyedText Filter, Active, Range1, To1, Range2, To2;
    };

    // Shows the settings of the box's port in the controls; later edits go to that port.
    void Load(TPortBox *box);
    TPortBox *Box() const { return m_box; }

    // The filter check box changed: panel height, FilterActive, the box's texts.
    void CheckBoxFilterChange();

    // Sets every text again in the current language.
    virtual void LangUpdate();

    QFrame *Panel() const { return m_panel; }
    QFrame *SidePanel() const { return m_side; }
    QCheckBox *FilterCheck() const { return m_filterCheck; }
    QLineEdit *RangeA() const { return m_rangeA; }
    QLineEdit *RangeB() const { return m_rangeB; }

protected:
    // prefix names the filter controls: CheckBox<prefix>Filter, Edit<prefix>A/B.
    TSettingsPage(const QString &name, const QString &panelName, const QString &prefix,
                  const TFilterTexts &texts, QWidget *parent);

    virtual void loadFields(TZDPort &port) = 0;
    // The port being edited, or nullptr when none is (or it is gone).
    TZDPort *editedPort() const;
    // After an edit: hide the status mark (before) / renew the box's texts (after).
    void hideStatus();
    void updateBoxText();

    // Builders for the label/control rows of the panel; the caption is its bold head.
    void caption(const char *name, const char *key, const char *german);
    QLabel *label(QWidget *parent, const char *name, const char *key, const char *german, int x,
                  int y, int w = 72);
    QLineEdit *lineEdit(QWidget *parent, const char *name, int x, int y, int w);
    QComboBox *comboBox(QWidget *parent, const char *name, bool editable, int x, int y, int w);
    // The side panel with its heading, refresh button and one-column list.
    void buildSidePanel(const char *name, const char *headKey, const char *headGerman,
                        const char *buttonName, const char *buttonKey, const char *buttonGerman,
                        const char *gridName);
    QPushButton *sideButton() const { return m_sideButton; }
    QTableWidget *sideGrid() const { return m_sideGrid; }
    // Runs the handler when an editable combo's or an edit's editing is done.
    void onEditingDone(QComboBox *box, std::function<void()> handler);
    void onEditingDone(QLineEdit *edit, std::function<void()> handler);

    bool eventFilter(QObject *watched, QEvent *event) override;

    TPortUiTexts m_texts;

private:
    void buildFilterArea(const QString &prefix, const TFilterTexts &texts);
    void rangeEditingDone(QLineEdit *edit);

    QPointer<TPortBox> m_box;
    QFrame *m_panel = nullptr;
    QFrame *m_side = nullptr;
    QPushButton *m_sideButton = nullptr;
    QTableWidget *m_sideGrid = nullptr;
    QCheckBox *m_filterCheck = nullptr;
    QLineEdit *m_rangeA = nullptr;
    QLineEdit *m_rangeB = nullptr;
};

// The serial page: device, line speed, data bits, parity and stop bits, and the list
// of the serial devices present.
class TComSettingsPage final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TComSettingsPage(QWidget *parent = nullptr);

    // Any of the five fields is done: copy them into the port.
    void ComboBoxPortEditingDone();
    // Fills the device list, a row per device with its node, description and stable
    // name ("-" when there is none). A click on a row puts the stable name, else the
    // node, into the port field.
    void SetDevices(const std::vector<TSerialDevice> &devices);
    // The device names offered by the port field.
    void SetDeviceChoices(const std::vector<std::string> &names);
    void LangUpdate() override;

    QComboBox *ComboBoxPort() const { return m_port; }
    QComboBox *ComboBoxBaudrate() const { return m_baud; }
    QComboBox *ComboBoxDatenbit() const { return m_dataBits; }
    QComboBox *ComboBoxParity() const { return m_parity; }
    QComboBox *ComboBoxStoppbit() const { return m_stopBits; }
    QFrame *Panel2() const { return SidePanel(); }
    QPushButton *ButtonRefresh() const { return sideButton(); }
    QTableWidget *StringGridPorts() const { return sideGrid(); }

protected:
    void loadFields(TZDPort &port) override;

private:
    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_stopBits = nullptr;
};

// The UDP page: own address and port, the peer's address and port, and the list of
// this machine's addresses.
class TUDPSettingsPage final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TUDPSettingsPage(QWidget *parent = nullptr);

    void ParamsUDPPortEditingDone();
    void SetAddresses(const std::vector<std::string> &addresses);

    QComboBox *ComboBoxUDPLocalIP() const { return m_localIP; }
    QLineEdit *EditUDPLocalPort() const { return m_localPort; }
    QComboBox *ComboBoxUDPClientIP() const { return m_clientIP; }
    QLineEdit *EditUDPClientPort() const { return m_clientPort; }
    QFrame *Panel4() const { return SidePanel(); }
    QPushButton *ButtonRefreshIPs() const { return sideButton(); }
    QTableWidget *StringGrid1() const { return sideGrid(); }

protected:
    void loadFields(TZDPort &port) override;

private:
    QComboBox *m_localIP = nullptr;
    QLineEdit *m_localPort = nullptr;
    QComboBox *m_clientIP = nullptr;
    QLineEdit *m_clientPort = nullptr;
};

// The URL page: URL, timeout and the optional credentials. The password is masked.
class TURLSettingsPage final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TURLSettingsPage(QWidget *parent = nullptr);

    void ParamsURLPortEditingDone();

    QLineEdit *EditBoxURL() const { return m_url; }
    QComboBox *ComboBoxTimeout() const { return m_timeout; }
    QLineEdit *EditBoxUser() const { return m_user; }
    QLineEdit *EditBoxPasswort() const { return m_password; }

protected:
    void loadFields(TZDPort &port) override;

private:
    QLineEdit *m_url = nullptr;
    QComboBox *m_timeout = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
};

// The MQTT page: broker address, how messages map to channels, topics and QoS; beside
// it login and TLS. The password is masked and kept in the user's own configuration,
// never in the project.
class TMQTTSettingsPage final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TMQTTSettingsPage(QWidget *parent = nullptr);

    void ParamsMQTTPortEditingDone();
    void LangUpdate() override;

    QLineEdit *EditMQTTHost() const { return m_host; }
    QLineEdit *EditMQTTPort() const { return m_port; }
    QComboBox *ComboBoxMQTTMapping() const { return m_mapping; }
    QLineEdit *EditMQTTReceiveTopic() const { return m_receive; }
    QLineEdit *EditMQTTSendTopic() const { return m_send; }
    QLineEdit *EditMQTTPrefix() const { return m_prefix; }
    QComboBox *ComboBoxMQTTQoS() const { return m_qos; }
    QLineEdit *EditMQTTUser() const { return m_user; }
    QLineEdit *EditMQTTPassword() const { return m_password; }
    QCheckBox *CheckBoxMQTTTLS() const { return m_tls; }
    QLineEdit *EditMQTTCAFile() const { return m_caFile; }
    // "Passwort gespeichert" or the reason it could not be stored.
    QLabel *LabelMQTTPasswordState() const { return m_passwordState; }
    QFrame *PanelMQTTLogin() const { return m_login; }

protected:
    void loadFields(TZDPort &port) override;

private:
    void showMappingFields();

    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QComboBox *m_mapping = nullptr;
    QLabel *m_receiveLabel = nullptr;
    QLineEdit *m_receive = nullptr;
    QLabel *m_sendLabel = nullptr;
    QLineEdit *m_send = nullptr;
    QLabel *m_prefixLabel = nullptr;
    QLineEdit *m_prefix = nullptr;
    QComboBox *m_qos = nullptr;
    QFrame *m_login = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_tls = nullptr;
    QLineEdit *m_caFile = nullptr;
    QLabel *m_passwordState = nullptr;
};
