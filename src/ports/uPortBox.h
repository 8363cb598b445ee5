// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QPixmap>
#include <cstdint>

#include "ports/uPorts.h"

class QLabel;
class TComPort;
class TUDPPort;
class TURLPort;
class TMQTTPort;
class TModbusPort;
class TReplayPort;
class QComboBox;
class QSlider;
class QToolButton;

// The strip along a port box's right edge that shows the result of the last connect.
class TStatusShape final : public QWidget
{
    Q_OBJECT
public:
    explicit TStatusShape(QWidget *parent = nullptr);
    void SetColor(uint32_t bgr);
    uint32_t Color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    uint32_t m_color = 0;
};

// One port on the interface page: its kind's icon and title, a summary of its settings,
// its filter range and its status mark. A click marks the box; Delete asks to remove
// its port. The box lives as long as its port and goes away with it.
class TPortBox : public QFrame, public IPortBox
{
    Q_OBJECT
public:
    static constexpr int BoxHeight = 55;
    static constexpr uint32_t NormalColor = 0xDEDEDE; // 0x00BBGGRR
    static constexpr uint32_t MarkedColor = 0xE1DEC4;
    static constexpr int StatusMarkWidth = 6;

    ~TPortBox() override;

    // 1 serial, 2 UDP, 3 URL, 4 MQTT, 5 Modbus, 6 replay; the settings page shown is
    // Kind - 1.
    int Kind() const { return m_kind; }
    // The port the box shows; nullptr once the port is gone.
    TZDPort *Port() const { return m_port; }

    // Recomputes the settings summary and the filter range from the port.
    virtual void UpdateText();
    // Sets the title in the current language.
    virtual void UpdateLanguage() = 0;

    void SetMarked(bool marked);
    bool Marked() const { return m_marked; }

    QLabel *Icon() const { return m_icon; }
    QLabel *TitleLabel() const { return m_title; }
    QLabel *ParamLabel() const { return m_param; }
    QLabel *FilterLabel() const { return m_filter; }
    // Why the last connect failed, in place of the settings summary while it shows;
    // the box's tooltip holds the whole text.
    QLabel *FailureLabel() const { return m_failure; }
    TStatusShape *StatusMark() const { return m_status; }

    // IPortBox
    void StatusMarkChanged() override;
    void PortDestroyed() override;

    // The kind's picture, 44 x 12 pixels.
    static QPixmap KindIcon(int kind);

signals:
    void Clicked(TPortBox *box);
    void DeletePressed(TPortBox *box);
    // The port was destroyed; the box hides and deletes itself soon after.
    void PortGone(TPortBox *box);

protected:
    TPortBox(TZDPort &port, int kind, QWidget *parent);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColor();
    void showFailure();

    TZDPort *m_port;
    const int m_kind;
    bool m_marked = false;
    bool m_pressed = false;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_param = nullptr;
    QLabel *m_filter = nullptr;
    QLabel *m_failure = nullptr;
    TStatusShape *m_status = nullptr;
};

// The box of a serial port.
class TPBCom final : public TPortBox
{
    Q_OBJECT
public:
    TPBCom(TComPort &port, QWidget *parent);
    void UpdateLanguage() override;
};

// The box of a UDP port.
class TPBUDP final : public TPortBox
{
    Q_OBJECT
public:
    TPBUDP(TUDPPort &port, QWidget *parent);
    void UpdateLanguage() override;
};

// The box of a URL port.
class TPBURL final : public TPortBox
{
    Q_OBJECT
public:
    TPBURL(TURLPort &port, QWidget *parent);
    void UpdateLanguage() override;
};

// The box of an MQTT port; its mark turns red while the broker is away.
class TPBMQTT final : public TPortBox
{
    Q_OBJECT
public:
    TPBMQTT(TMQTTPort &port, QWidget *parent);
    void UpdateLanguage() override;
};

// The box of a Modbus port; its mark turns red while the device is away, and what the
// device refused shows in place of the settings summary.
class TPBModbus final : public TPortBox
{
    Q_OBJECT
public:
    TPBModbus(TModbusPort &port, QWidget *parent);
    void UpdateLanguage() override;
};

// The box of a replay port. While connected its second row holds the player: play or
// pause, the speed and the position in the file.
class TPBReplay final : public TPortBox
{
    Q_OBJECT
public:
    TPBReplay(TReplayPort &port, QWidget *parent);
    void UpdateLanguage() override;
    void StatusMarkChanged() override;

    QToolButton *PlayButton() const { return m_play; }
    QComboBox *SpeedCombo() const { return m_speed; }
    QSlider *PositionSlider() const { return m_position; }
    // Brings the row in step with the port (the box's timer does it while connected).
    void UpdatePlayer();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TReplayPort &m_replay;
    QWidget *m_row = nullptr;
    QToolButton *m_play = nullptr;
    QComboBox *m_speed = nullptr;
    QSlider *m_position = nullptr;
    QTimer *m_timer = nullptr;
};

// A new box of the port's kind for the port.
TPortBox *CreatePortBox(TZDPort &port, QWidget *parent);
