// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uSendAnim.h"

#include <QTimer>

#include "instruments/uShape.h"

TAnim::TAnim(QWidget *instrument) : QObject(instrument) {}

TAnim::~TAnim()
{
    // Bar is a QPointer, so data() is null once the instrument has already deleted the shape, and
    // deleting null does nothing; the shape's parent is the instrument, not the animation, so it
    // is only freed here or with the instrument.
    delete Bar.data();
}

uint32_t TAnim::KindColor(int kind)
{
    switch (kind) {
    case 1:
        return 0x008000; // green
    case 2:
        return 0x00FFFF; // yellow
    case 3:
        return 0x0000FF; // red
    default:
        return 0xFFFFFF; // the shape's own brush
    }
}

TAnim *TAnim::Restart(QWidget *instrument, int w, int h, int kind)
{
    TAnim *running = nullptr;
    // Only animations with a live bar that have not yet made all TotalSteps ticks count, so one
    // that has finished and is waiting for deleteLater is skipped; of several matches the last in
    // children() order wins.
    for (QObject *child : instrument->children())
        if (auto *a = qobject_cast<TAnim *>(child); a && a->Bar && a->Steps < TotalSteps)
            running = a;
    if (!running)
        return Create(instrument, w, h, kind);
    // The bar starts 80 pixels left of the right edge and is 40 wide, so StepWidth is 40 / 3 = 13
    // and six ticks move it 78 pixels, from w - 80 to w - 2.
    running->Bar->setGeometry(w - 80, 0, 40, h);
    running->Bar->SetBrushColor(KindColor(kind));
    running->Bar->raise();
    running->Bar->show();
    // Resetting Steps before start() gives the reused bar a full six ticks again from its new
    // place.
    running->Steps = 0;
    running->StepWidth = running->Bar->width() / 3;
    running->Timer->start();
    return running;
}

TAnim *TAnim::Create(QWidget *instrument, int w, int h, int kind)
{
    auto *anim = new TAnim(instrument);
    auto *bar = new TShape(instrument);
    bar->setGeometry(w - 80, 0, 40, h);
    bar->SetPenClear(true);
    bar->SetBrushColor(KindColor(kind));
    bar->raise();
    bar->show();
    anim->Bar = bar;
    anim->Steps = 0;
    anim->StepWidth = bar->width() / 3;
    anim->Timer = new QTimer(anim);
    anim->Timer->setInterval(IntervalMs);
    QObject::connect(anim->Timer, &QTimer::timeout, anim, &TAnim::tick);
    anim->Timer->start();
    return anim;
}

void TAnim::tick()
{
    if (Bar)
        Bar->move(Bar->x() + StepWidth, Bar->y());
    ++Steps;
    if (Steps >= TotalSteps) {
        Timer->stop();
        if (Bar)
            Bar->hide();
        // The destructor runs later from the event loop and deletes the hidden bar.
        deleteLater();
    }
}
