// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uPortBox.h"

#include <algorithm>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "ports/uComPort.h"
#include "ports/uInterfaceRules.h"
#include "ports/uPortUiSupport.h"
#include "ports/uUDPPort.h"
#include "ports/uMQTTPort.h"
#include "ports/uModbusPort.h"
#include "ports/uReplayPage.h"
#include "ports/uReplayPort.h"
#include "ports/uURLPort.h"

TStatusShape::TStatusShape(QWidget *parent) : QWidget(parent)
{
    // The strip lets clicks through to the box beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TStatusShape::SetColor(uint32_t bgr)
{
    // The strip repaints only when its colour changes.
    if (bgr == m_color) return;
    m_color = bgr;
    update();
}

void TStatusShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor c = ZDColor(m_color);
    p.fillRect(rect(), c);
    p.setPen(c);
    // The outline, shrunk by one pixel, stays inside the widget and matches the fill.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------

TPortBox::TPortBox(TZDPort &port, int kind, QWidget *parent)
    : QFrame(parent), m_port(&port), m_kind(kind)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    // Without a parent, the box starts 352 pixels wide.
    resize(parent ? parent->width() : 352, BoxHeight);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Icon"));
    m_icon->setPixmap(KindIcon(kind));
    m_icon->setGeometry(5, 20, 44, 12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->move(55, 5);
    m_param = new QLabel(this);
    m_param->setObjectName(QStringLiteral("ParamLabel"));
    m_param->move(55, 30);
    // This text is replaced by UpdateText with the port's own filter.
    m_filter = new QLabel(QStringLiteral("50 - 999"), this);
    m_filter->setObjectName(QStringLiteral("FilterLabel"));
    m_filter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_filter->setGeometry(200, 5, 140, 18);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("FailureLabel"));
    // The failure label sits where the parameter line is, and showFailure shows only one of the
    // two.
    m_failure->move(55, 30);
    QPalette red = m_failure->palette();
    red.setColor(QPalette::WindowText, ZDColor(StatusMarkRed));
    m_failure->setPalette(red);
    m_failure->hide();
    m_status = new TStatusShape(this);
    m_status->setObjectName(QStringLiteral("StatusMark"));
    m_status->hide();
    // A click on the icon or a label is a click on the box.
    for (QWidget *w : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_title),
                       static_cast<QWidget *>(m_param), static_cast<QWidget *>(m_filter),
                       static_cast<QWidget *>(m_failure)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    applyColor();
    // The port's back link lets it reach its box. The destructor clears it, unless PortDestroyed
    // has already detached the port.
    port.Box = this;
    StatusMarkChanged(); // a box made after a connect attempt shows its result
}

TPortBox::~TPortBox()
{
    if (m_port) m_port->Box = nullptr;
}

void TPortBox::UpdateText()
{
    // A box detached from its port keeps its last text.
    if (!m_port) return;
    m_param->setText(QStr(BoxParamText(*m_port)));
    m_param->adjustSize();
    m_filter->setText(QStr(BoxFilterText(*m_port)));
    showFailure();
}

void TPortBox::showFailure()
{
    const QString why = m_port ? QStr(m_port->FailureText()) : QString();
    // The room left is the width minus the 55-pixel icon column, the status strip and a 2-pixel
    // gap. It never goes below 0.
    const int room = std::max(0, width() - 55 - StatusMarkWidth - 2);
    // A long reason is cut with an ellipsis, and the tooltip below keeps it whole.
    m_failure->setText(m_failure->fontMetrics().elidedText(why, Qt::ElideRight, room));
    m_failure->resize(room, m_failure->sizeHint().height());
    // While any failure text exists, it replaces the parameter line.
    m_failure->setVisible(!why.isEmpty());
    m_param->setVisible(why.isEmpty());
    setToolTip(why);
}

void TPortBox::SetMarked(bool marked)
{
    if (marked == m_marked) return;
    m_marked = marked;
    applyColor();
}

void TPortBox::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZDColor(m_marked ? MarkedColor : NormalColor));
    setPalette(pal);
}

void TPortBox::StatusMarkChanged()
{
    if (!m_port) return;
    const TStatusMark mark = m_port->StatusMark();
    m_status->SetColor(StatusMarkColor(mark));
    // A Hidden mark hides the strip. Every other mark shows it in that mark's colour.
    m_status->setVisible(mark != TStatusMark::Hidden);
    showFailure();
}

void TPortBox::PortDestroyed()
{
    // Called from inside the port's destructor, possibly while one of this box's own
    // event handlers runs: detach now, delete later.
    m_port = nullptr;
    // Hiding keeps the box from showing while deleteLater is pending.
    hide();
    emit PortGone(this);
    deleteLater();
}

void TPortBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) m_pressed = true;
    event->accept();
}

void TPortBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press and a left release inside the box. Dragging out before release
    // cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) emit Clicked(this);
}

void TPortBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        emit DeletePressed(this);
        return;
    }
    // Every key except Delete goes to QFrame.
    QFrame::keyPressEvent(event);
}

void TPortBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The status strip fills the right edge at full height, and the parameter line must stop
    // before it.
    m_status->setGeometry(width() - StatusMarkWidth, 0, StatusMarkWidth, height());
    m_param->setMaximumWidth(std::max(0, width() - 55 - StatusMarkWidth - 2));
    showFailure();
}

QPixmap TPortBox::KindIcon(int kind)
{
    // A plug with the kind's short name, drawn rather than loaded.
    static const char *const names[] = {"", "COM", "UDP", "URL", "MQTT", "MBUS", "PLAY"};
    static const uint32_t colors[] = {0x808080, 0x7A4A1E, 0x2E7D32, 0x1E64B4,
                                      0x7B1F6A, 0x1F6A7B, 0x3A3A9A};
    // Kinds outside 1 to 6 get index 0: grey, with no label. The numbers match those passed by the
    // box constructors below.
    const int k = kind >= 1 && kind <= 6 ? kind : 0;
    QPixmap pix(44, 12);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZDColor(colors[k]));
    // The body is 36 by 12, and two 8-by-2 pins to its right fill the 44-pixel width.
    p.drawRoundedRect(QRectF(0, 0, 36, 12), 3, 3);
    p.fillRect(QRectF(36, 3, 8, 2), ZDColor(colors[k]));
    p.fillRect(QRectF(36, 7, 8, 2), ZDColor(colors[k]));
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 36, 12), Qt::AlignCenter, QLatin1String(names[k]));
    return pix;
}

// ---------------------------------------------------------------------------------

TPBCom::TPBCom(TComPort &port, QWidget *parent) : TPortBox(port, 1, parent)
{
    setObjectName(QStringLiteral("TPBCom"));
    // The title is set first, then the parameter and filter text.
    UpdateLanguage();
    UpdateText();
}

void TPBCom::UpdateLanguage()
{
    TitleLabel()->setText(
        QStr(ResStr("uinterfacesheet.spbseriell", "Serielle Schnittstelle")));
    TitleLabel()->adjustSize();
}

TPBUDP::TPBUDP(TUDPPort &port, QWidget *parent) : TPortBox(port, 2, parent)
{
    setObjectName(QStringLiteral("TPBUDP"));
    UpdateLanguage();
    UpdateText();
}

void TPBUDP::UpdateLanguage()
{
    TitleLabel()->setText(QStr(ResStr("uinterfacesheet.spbudp", "IP/UDP Socket")));
    TitleLabel()->adjustSize();
}

TPBURL::TPBURL(TURLPort &port, QWidget *parent) : TPortBox(port, 3, parent)
{
    setObjectName(QStringLiteral("TPBURL"));
    UpdateLanguage();
    UpdateText();
}

void TPBURL::UpdateLanguage()
{
    TitleLabel()->setText(QStr(ResStr("uinterfacesheet.spburl", "URL-Anfrage")));
    TitleLabel()->adjustSize();
}

TPBMQTT::TPBMQTT(TMQTTPort &port, QWidget *parent) : TPortBox(port, 4, parent)
{
    setObjectName(QStringLiteral("TPBMQTT"));
    UpdateLanguage();
    UpdateText();
}

void TPBMQTT::UpdateLanguage()
{
    TitleLabel()->setText(QStr(ResStr("uinterfacesheet.spbmqtt", "MQTT Broker")));
    TitleLabel()->adjustSize();
    StatusMark()->setToolTip(
        QStr(ResStr("uinterfacesheet.smqttaway", "Rot, solange der Broker fehlt")));
}

TPBModbus::TPBModbus(TModbusPort &port, QWidget *parent) : TPortBox(port, 5, parent)
{
    setObjectName(QStringLiteral("TPBModbus"));
    UpdateLanguage();
    UpdateText();
}

void TPBModbus::UpdateLanguage()
{
    TitleLabel()->setText(QStr(ResStr("uinterfacesheet.spbmodbus", "Modbus-Gerät")));
    TitleLabel()->adjustSize();
    StatusMark()->setToolTip(
        QStr(ResStr("uinterfacesheet.smodbusaway", "Rot, solange das Gerät fehlt")));
}

TPBReplay::TPBReplay(TReplayPort &port, QWidget *parent)
    : TPortBox(port, 6, parent), m_replay(port)
{
    setObjectName(QStringLiteral("TPBReplay"));
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("PanelReplayPlayer"));
    m_play = new QToolButton(m_row);
    m_play->setObjectName(QStringLiteral("ButtonReplayPlay"));
    m_play->setGeometry(0, 0, 22, 20);
    m_speed = new QComboBox(m_row);
    m_speed->setObjectName(QStringLiteral("ComboBoxReplayPlayerSpeed"));
    m_speed->setGeometry(26, 0, 64, 20);
    for (const double v : ReplaySpeeds())
        m_speed->addItem(ReplaySpeedText(v), v);
    m_position = new QSlider(Qt::Horizontal, m_row);
    m_position->setObjectName(QStringLiteral("SliderReplayPosition"));
    m_position->setRange(0, 1000);
    m_row->hide();
    // Play and pause toggle on the port's state, and the row is refreshed at once.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_replay.Playing())
            m_replay.Pause();
        else
            m_replay.Play();
        UpdatePlayer();
    });
    // activated fires only on a user choice, so the setCurrentIndex in UpdatePlayer does not call
    // SetSpeed again.
    connect(m_speed, &QComboBox::activated, this,
            [this] { m_replay.SetSpeed(m_speed->currentData().toDouble()); });
    // The jump is made when the handle is let go (or a click moves it), not on every
    // pixel of a drag, which would replay the file up to there each time.
    connect(m_position, &QSlider::sliderReleased, this, [this] {
        // The slider's 0 to 1000 scale maps onto the duration. For example, 250 of an 80-second
        // file seeks to 20 seconds.
        m_replay.Seek(m_replay.Duration() * m_position->value() / 1000.0);
    });
    connect(m_position, &QSlider::actionTriggered, this, [this](int action) {
        // actionTriggered fires before the new value is stored. The zero-delay timer therefore
        // reads it afterwards, while drag moves are left to sliderReleased.
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, [this] {
                m_replay.Seek(m_replay.Duration() * m_position->value() / 1000.0);
            });
    });
    m_timer = new QTimer(this);
    // The player row is refreshed four times a second while it is visible.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &TPBReplay::UpdatePlayer);
    UpdateLanguage();
    UpdateText();
}

void TPBReplay::UpdateLanguage()
{
    TitleLabel()->setText(QStr(ResStr("uinterfacesheet.spbreplay", "Wiedergabe")));
    TitleLabel()->adjustSize();
    m_play->setToolTip(QStr(ResStr("uinterfacesheet.sreplayplay", "Abspielen / Anhalten")));
    for (int i = 0; i < m_speed->count(); ++i)
        m_speed->setItemText(i, ReplaySpeedText(m_speed->itemData(i).toDouble()));
}

void TPBReplay::StatusMarkChanged()
{
    // The base runs first and may show the parameter line, which UpdatePlayer then hides while the
    // row is up.
    TPortBox::StatusMarkChanged();
    UpdatePlayer();
}

void TPBReplay::resizeEvent(QResizeEvent *event)
{
    TPortBox::resizeEvent(event);
    // The row is at least 120 pixels wide. The position slider takes what is left after the 96
    // pixels of button and speed list.
    const int w = std::max(120, width() - 55 - StatusMarkWidth - 8);
    m_row->setGeometry(55, 29, w, 20);
    m_position->setGeometry(96, 0, w - 96, 20);
}

void TPBReplay::UpdatePlayer()
{
    // The port may be gone while this box waits to be deleted; its timer must not
    // reach it then.
    if (!Port()) {
        // Stopping the timer ends the refreshes for good.
        m_timer->stop();
        return;
    }
    const bool on = m_replay.Connected();
    // Visibility and the timer change only when the connection state changes.
    if (on != m_row->isVisible()) {
        m_row->setVisible(on);
        if (on) {
            m_timer->start();
        } else {
            m_timer->stop();
            UpdateText(); // the summary (or a failure) takes the row's place again
        }
    }
    if (!on)
        return;
    // The base shows the summary again whenever the mark changes.
    ParamLabel()->hide();
    const bool playing = m_replay.Playing();
    m_play->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    const double speed = m_replay.Speed();
    for (int i = 0; i < m_speed->count(); ++i)
        if (m_speed->itemData(i).toDouble() == speed && m_speed->currentIndex() != i)
            m_speed->setCurrentIndex(i);
    const double duration = m_replay.Duration();
    // While the handle is held, the slider is left alone so it does not jump under the user's
    // drag.
    if (!m_position->isSliderDown())
        m_position->setValue(duration > 0
                                 ? static_cast<int>(1000 * m_replay.Position() / duration)
                                 : 0);
}

TPortBox *CreatePortBox(TZDPort &port, QWidget *parent)
{
    // Kind() chooses the subclass, and the static_cast relies on it matching the port's real type.
    switch (port.Kind()) {
    case TPortKind::Com:
        return new TPBCom(static_cast<TComPort &>(port), parent);
    case TPortKind::UDP:
        return new TPBUDP(static_cast<TUDPPort &>(port), parent);
    case TPortKind::URL:
        return new TPBURL(static_cast<TURLPort &>(port), parent);
    case TPortKind::MQTT:
        return new TPBMQTT(static_cast<TMQTTPort &>(port), parent);
    case TPortKind::Modbus:
        return new TPBModbus(static_cast<TModbusPort &>(port), parent);
    case TPortKind::Replay:
        return new TPBReplay(static_cast<TReplayPort &>(port), parent);
    }
    // A kind not listed here gets no box.
    return nullptr;
}
