// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/uListingDesc.h"

#include <QColor>
#include <QObject>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class TEEListing;

// A clickable colour sample: a rectangle with a grey border filled with a colour.
class TColorSample final : public QWidget
{
    Q_OBJECT
public:
    explicit TColorSample(QWidget *parent);
    void SetColor(uint32_t bgr);
    uint32_t Color() const { return m_color; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    uint32_t m_color = 0x4080FF;
};

class TEEEintrag;

// Checks the formula in an entry's edit field as the compile pass would (into a
// scratch program: the project and the channel links stay as they are) and shows
// why it does not compile: the field turns red, the message stands under it (the
// entry grows by its lines) and is the field's tooltip. Valid or empty: the normal
// look. Checked at once when the field is committed or shows another object, and a
// moment after the last key while typing.
class TFormulaCheck final : public QObject
{
    Q_OBJECT
public:
    TFormulaCheck(TEEEintrag *entry, QLineEdit *edit, int kind);
    void Check();
    QLineEdit *Edit() const { return m_edit; }
    // The message shown, empty while the formula compiles or is empty.
    QString Message() const { return m_message; }
    QLabel *MessageLabel = nullptr;

    // The field's background while its formula does not compile.
    static QColor ErrorBase() { return QColor(0xFF, 0xC8, 0xC8); }
    // How long typing must pause before the check runs.
    static constexpr int TypingPauseMs = 300;

private:
    void show(const QString &message);

    TEEEintrag *m_entry;
    QLineEdit *m_edit;
    int m_kind;
    QString m_message;
    QTimer m_pause;
};

// One row of a listing: a 380 x 40 panel with a label, bound to one property of the
// edited object through the get and set operations of its description.
class TEEEintrag : public QWidget
{
    Q_OBJECT
public:
    TEEEintrag(const TEntryDesc &desc, TEEListing *listing);

    // Reads the value(s) of the object into the controls.
    virtual void UpdateEntry(void *object);
    // Finished edit of one of the entry's edit fields.
    virtual void ValueEdited(QLineEdit *edit);
    // Renews the translated texts (language switch).
    virtual void UpdateTexts();
    // Renews the texts and sizes the labels and check boxes to them.
    void RenewTexts();
    // Widens every label and check box to its text (never below its designed width,
    // never beyond the entry), so translated texts are not cut off.
    void FitTexts();

    const TEntryDesc &Desc;
    TEEListing *Listing;
    bool Indexed = false;
    int32_t Index = 0;
    QLabel *Label = nullptr;
    // The check of a formula entry's field; null for other entries.
    TFormulaCheck *FormulaCheck = nullptr;

protected:
    // Formula entries: checks `edit` by the description's formula kind.
    void watchFormula(QLineEdit *edit);
    void checkFormula();
    // Sets TEECurrentIndex() for entries that address one element.
    void selectIndex() const;
    // The edited object, or null when there is none any more.
    static void *object();
    QLineEdit *makeEdit(int x, int w);
    QCheckBox *makeCheck(int x, int y);
    QToolButton *makeArrow();
    TColorSample *makeSample(int x, int w);
    QLabel *makeLabel(int x, int y, int w, const QString &text);
    // Places a label or check box; `w` is its designed width, the least it gets.
    void placeText(QWidget *control, int x, int y, int w);
    void setEntryColor(uint32_t bgr);
    void changeEvent(QEvent *event) override;

private:
    struct TFitted
    {
        QWidget *Control;
        int MinWidth;
    };
    std::vector<TFitted> m_fitted;
};

// Builds the entry widget of the description's kind.
TEEEintrag *CreateEntry(const TEntryDesc &desc, TEEListing *listing);

class TEEETitel : public TEEEintrag
{
    Q_OBJECT
public:
    TEEETitel(const TEntryDesc &desc, TEEListing *listing);
    void UpdateTexts() override;
};

class TEEEIndexTitel final : public TEEETitel
{
    Q_OBJECT
public:
    using TEEETitel::TEEETitel;
    void UpdateEntry(void *object) override;
};

class TEEELinie final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEELinie(const TEntryDesc &desc, TEEListing *listing);
};

class TEEEZeichenfeld final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEZeichenfeld(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    QLineEdit *Edit = nullptr;
};

class TEEEZeichenUAuswahl : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEZeichenUAuswahl(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    void UpdateTexts() override;
    QLineEdit *Edit = nullptr;
    QCheckBox *Check = nullptr;
    QLabel *EqualLabel = nullptr;

protected:
    void apply();
};

class TEEEEingangUAuswahl final : public TEEEZeichenUAuswahl
{
    Q_OBJECT
public:
    TEEEEingangUAuswahl(const TEntryDesc &desc, TEEListing *listing);
};

class TEEEAusgangUAuswahl final : public TEEEZeichenUAuswahl
{
    Q_OBJECT
public:
    TEEEAusgangUAuswahl(const TEntryDesc &desc, TEEListing *listing);
};

class TEEEEingang : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEEingang(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    QLineEdit *Edit = nullptr;
    QLabel *EqualLabel = nullptr;
};

class TEEEAusgang final : public TEEEEingang
{
    Q_OBJECT
public:
    TEEEAusgang(const TEntryDesc &desc, TEEListing *listing);
};

// Two numbers side by side, each with its own short label.
class TEEEPaarFeld : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEPaarFeld(const TEntryDesc &desc, TEEListing *listing);
    void UpdateTexts() override;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
};

class TEEEIntPaar final : public TEEEPaarFeld
{
    Q_OBJECT
public:
    using TEEEPaarFeld::TEEEPaarFeld;
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
};

class TEEERealPaar final : public TEEEPaarFeld
{
    Q_OBJECT
public:
    using TEEEPaarFeld::TEEEPaarFeld;
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
};

// One number.
class TEEEEinfachFeld : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEEinfachFeld(const TEntryDesc &desc, TEEListing *listing);
    QLineEdit *Edit = nullptr;
};

class TEEEIntFeld final : public TEEEEinfachFeld
{
    Q_OBJECT
public:
    using TEEEEinfachFeld::TEEEEinfachFeld;
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
};

class TEEERealFeld final : public TEEEEinfachFeld
{
    Q_OBJECT
public:
    using TEEEEinfachFeld::TEEEEinfachFeld;
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
};

// Two numbers with a label each, applied together.
class TEEEDoppelFeld : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEDoppelFeld(const TEntryDesc &desc, TEEListing *listing);
    void UpdateTexts() override;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
};

class TEEEIntDoppel final : public TEEEDoppelFeld
{
    Q_OBJECT
public:
    using TEEEDoppelFeld::TEEEDoppelFeld;
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
};

class TEEERealDoppel final : public TEEEDoppelFeld
{
    Q_OBJECT
public:
    using TEEEDoppelFeld::TEEEDoppelFeld;
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
};

class TEEEFarbe final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEFarbe(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    void UpdateTexts() override;
    void OpenDialog();
    QLineEdit *Edit = nullptr;
    TColorSample *Sample = nullptr;
    QToolButton *Button = nullptr;
};

class TEEEFont final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEFont(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    void UpdateTexts() override;
    void OpenFontDialog();
    void OpenColorDialog();
    QLineEdit *NameEdit = nullptr;
    QLineEdit *SizeEdit = nullptr;
    TColorSample *Sample = nullptr;
    QToolButton *Button = nullptr;
    TFontDesc DialogFont;

private:
    void applyFont();
};

class TEEEAuswahlFeld final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEAuswahlFeld(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void UpdateTexts() override;
    QCheckBox *Check = nullptr;
};

class TEEEBeschreibung final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEBeschreibung(const TEntryDesc &desc, TEEListing *listing);
    void UpdateTexts() override;
    QLabel *Memo = nullptr;
};

// A file name with a dialog behind the arrow button.
class TEEEDateiauswahl : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEDateiauswahl(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    void OpenDialog();
    QLineEdit *Edit = nullptr;
    QToolButton *Button = nullptr;

protected:
    int m_dialogKind = 0; // a TPropertyEditor::TFileDialogKind
    std::string m_startDir;
};

class TEEEDateiOeffnen final : public TEEEDateiauswahl
{
    Q_OBJECT
public:
    TEEEDateiOeffnen(const TEntryDesc &desc, TEEListing *listing);
};

class TEEEBildDatei final : public TEEEDateiauswahl
{
    Q_OBJECT
public:
    TEEEBildDatei(const TEntryDesc &desc, TEEListing *listing);
};

class TEEEAuswahlbox final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEAuswahlbox(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void UpdateTexts() override;
    QComboBox *Combo = nullptr;
};

class TEEESubLister final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEESubLister(const TEntryDesc &desc, TEEListing *listing);
    void OpenSub();
    QToolButton *Button = nullptr;
};

class TEEEEingColSub final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEEingColSub(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    void ValueEdited(QLineEdit *edit) override;
    void OpenColorDialog();
    void OpenSub();
    QLineEdit *Edit = nullptr;
    TColorSample *Sample = nullptr;
    QToolButton *Button = nullptr;
};

class TEEEArrayViewer final : public TEEEintrag
{
    Q_OBJECT
public:
    TEEEArrayViewer(const TEntryDesc &desc, TEEListing *listing);
    void UpdateEntry(void *object) override;
    QTableWidget *Grid = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// Opens the sub-listing an entry leads to.
void OpenSubListingOf(const TEEEintrag &entry);
