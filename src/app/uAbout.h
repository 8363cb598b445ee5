#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: program name, version and date; created once and only shown or hidden.
class TFormAbout final : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr);

    // Sets every text again from the resource strings (after a language switch).
    void FillTexts();

    static constexpr const char *VersionText = "V0.90";
    static constexpr const char *PlatformText = " (Linux32)";
    static constexpr const char *DateText = "04.12.2016";

    QString VersionLine() const;
    QString DateLine() const;
    QPushButton *ButtonClose() const { return m_buttonClose; }

private:
    QLabel *m_labelName = nullptr;
    QLabel *m_labelDescription = nullptr;
    QLabel *m_labelVersion = nullptr;
    QLabel *m_labelDate = nullptr;
    QLabel *m_labelCredits = nullptr;
    QPushButton *m_buttonClose = nullptr;
};
