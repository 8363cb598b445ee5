// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class QTimer;
class TShape;

// The short coloured bar that runs along an instrument's top edge after a send:
// green delivered, yellow not connected or not delivered, red invalid.
class TAnim final : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 25;
    static constexpr int TotalSteps = 6;

    // Builds and starts an animation on the instrument (GUI thread); it frees itself
    // after its last step, or with the instrument.
    static TAnim *Create(QWidget *instrument, int w, int h, int kind);
    // For animations requested from receive threads: starts the newest running bar
    // of the instrument again in the new colour, or creates one. A peer sending fast
    // thus keeps one bar running instead of piling up bars and timers.
    static TAnim *Restart(QWidget *instrument, int w, int h, int kind);
    ~TAnim() override;

    static uint32_t KindColor(int kind);

    QPointer<TShape> Bar;
    QTimer *Timer = nullptr;
    int Steps = 0;
    int StepWidth = 0;

private:
    explicit TAnim(QWidget *instrument);
    void tick();
};
