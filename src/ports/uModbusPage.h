// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "ports/uModbusMap.h"
#include "ports/uSettingsPages.h"

class QPushButton;
class QTableWidget;

// The Modbus page: transport (TCP address or serial line), device address, poll
// interval and response timeout, and beside them the register map, one row per channel.
// Edits go into the port at once; a map row that does not read is shown red and left
// out until it does.
class TModbusSettingsPage final : public TSettingsPage
{
    Q_OBJECT
public:
    static constexpr int MapPanelWidth = 600;
    enum TColumn { ColChannel, ColArea, ColAddress, ColType, ColOrder, ColScale, ColOffset,
                   ColWrite, ColumnCount };

    explicit TModbusSettingsPage(QWidget *parent = nullptr);

    void ParamsModbusPortEditingDone();
    // The table's rows into the port's map.
    void MapEditingDone();
    // A row after the last, continuing its channel and address.
    void AddRow();
    void RemoveRow();
    // The serial devices offered by the device field.
    void SetDeviceChoices(const std::vector<std::string> &names);
    void LangUpdate() override;

    QComboBox *ComboBoxModbusTransport() const { return m_transport; }
    QLineEdit *EditModbusHost() const { return m_host; }
    QLineEdit *EditModbusPort() const { return m_port; }
    QComboBox *ComboBoxModbusDevice() const { return m_device; }
    QComboBox *ComboBoxModbusBaudrate() const { return m_baud; }
    QComboBox *ComboBoxModbusParity() const { return m_parity; }
    QComboBox *ComboBoxModbusDatenbit() const { return m_dataBits; }
    QComboBox *ComboBoxModbusStoppbit() const { return m_stopBits; }
    QLineEdit *EditModbusUnit() const { return m_unit; }
    QLineEdit *EditModbusPoll() const { return m_poll; }
    QLineEdit *EditModbusTimeout() const { return m_timeout; }
    QTableWidget *GridModbusMap() const { return m_map; }
    QPushButton *ButtonModbusAddRow() const { return m_addRow; }
    QPushButton *ButtonModbusRemoveRow() const { return m_removeRow; }
    // Rows of the table that do not read as a map row.
    int InvalidRows() const { return m_invalidRows; }

protected:
    void loadFields(TZDPort &port) override;

private:
    void showTransportFields();
    void setRow(int r, const TModbusRow &row);
    bool readRow(int r, TModbusRow &row) const;
    QComboBox *cellCombo(int r, int c) const;

    QComboBox *m_transport = nullptr;
    std::vector<QWidget *> m_tcpFields, m_rtuFields;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QComboBox *m_device = nullptr;
    QComboBox *m_baud = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_stopBits = nullptr;
    QLineEdit *m_unit = nullptr;
    QLineEdit *m_poll = nullptr;
    QLineEdit *m_timeout = nullptr;
    QTableWidget *m_map = nullptr;
    QPushButton *m_addRow = nullptr;
    QPushButton *m_removeRow = nullptr;
    int m_invalidRows = 0;
    bool m_loading = false;
};
