// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uLangUpdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "app/uMain.h"
#include "core/uResStrings.h"
#include "files/uFileHandling.h"
#include "instruments/uZDControls.h"
#include "ports/uInterfaceSheet.h"
#include "properties/uPropertyForm.h"
#include "sheets/uChannelTable.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "views/uTermSheet.h"

namespace {

// The language of this run: the window's parts it renews, the catalogues in use and
// the chosen language code.
struct TLanguageState
{
    TLanguage::TParts Parts;
    std::unique_ptr<QTranslator> Catalogue;
    std::unique_ptr<QTranslator> QtTexts;
    QString Current = QStringLiteral("de");
};
TLanguageState g_language;

// The catalogues carry the key as the message context and the German text as the
// message, so a changed German text falls back to itself rather than to a stale entry.
std::string translate(const char *key, const char *german)
{
    return QCoreApplication::translate("", german, key).toStdString();
}

void replace(std::unique_ptr<QTranslator> &slot, std::unique_ptr<QTranslator> next)
{
    if (slot)
        QCoreApplication::removeTranslator(slot.get());
    slot = std::move(next);
    if (slot)
        QCoreApplication::installTranslator(slot.get());
}

// Qt's texts for standard buttons and dialogs in the language `code`.
void loadQtTexts(const QString &code)
{
    const QString locale = code == QLatin1String("zh") ? QStringLiteral("zh_CN") : code;
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + locale,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        replace(g_language.QtTexts, std::move(qt));
    else
        replace(g_language.QtTexts, nullptr);
}

} // namespace

void TLanguage::Install(const TParts &parts)
{
    g_language.Parts = parts;
    SetResStrTranslator(&translate);
    loadQtTexts(g_language.Current);
}

void TLanguage::Uninstall()
{
    SetResStrTranslator(nullptr);
    replace(g_language.Catalogue, nullptr);
    replace(g_language.QtTexts, nullptr);
    g_language.Parts = {};
    g_language.Current = QStringLiteral("de");
}

QString TLanguage::Current()
{
    return g_language.Current;
}

void TLanguage::SetLanguage(const QString &code)
{
    const QString lang = code.left(2);
    if (g_language.Parts.Properties)
        g_language.Parts.Properties->HideListing();
    if (LoadTranslation(QStringLiteral("Zandrel.") + lang)) {
        g_language.Current = lang;
        loadQtTexts(lang);
    }
    LangUpdate();
}

bool TLanguage::LoadTranslation(const QString &name)
{
    const QString file = QStringLiteral(":/i18n/%1.qm").arg(name);
    if (!QFile::exists(file))
        return false;
    auto catalogue = std::make_unique<QTranslator>();
    if (!catalogue->load(file))
        return false;
    replace(g_language.Catalogue, std::move(catalogue));
    return true;
}

void TLanguage::MenueLangUpdate()
{
    if (g_language.Parts.Form)
        g_language.Parts.Form->MenueLangUpdate();
    if (TTabLeiste *strip = TabLeiste())
        strip->UpdateLanguage();
}

void TLanguage::LangUpdate()
{
    MenueLangUpdate();
    // The run sheet's popup menus are built once; Qt does not renew them by itself.
    if (TRunSheet *sheet = RunSheet())
        sheet->UpdateLanguage();
    // The instruments' listings and the background listing look their texts up when
    // they are shown, so they need no rebuild here.
    if (g_language.Parts.Interface)
        g_language.Parts.Interface->LangUpdate();
    if (g_language.Parts.Terminal)
        g_language.Parts.Terminal->UpdateLanguage();
    if (g_language.Parts.Properties)
        g_language.Parts.Properties->UpdateLanguage();
    if (g_language.Parts.ChannelTable)
        g_language.Parts.ChannelTable->UpdateLanguage();
    if (g_language.Parts.Files)
        g_language.Parts.Files->UpdateLanguage();
    if (g_language.Parts.Form)
        g_language.Parts.Form->update();
    TSheet::ForAllInstruments([](TZDElement *el) { el->LangUpdate(); });
}
