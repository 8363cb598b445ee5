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

TLanguage::TParts g_parts;
std::unique_ptr<QTranslator> g_catalogue;
std::unique_ptr<QTranslator> g_qtTexts;
QString g_current = QStringLiteral("de");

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
        replace(g_qtTexts, std::move(qt));
    else
        replace(g_qtTexts, nullptr);
}

} // namespace

void TLanguage::Install(const TParts &parts)
{
    g_parts = parts;
    SetResStrTranslator(&translate);
    loadQtTexts(g_current);
}

void TLanguage::Uninstall()
{
    SetResStrTranslator(nullptr);
    replace(g_catalogue, nullptr);
    replace(g_qtTexts, nullptr);
    g_parts = {};
    g_current = QStringLiteral("de");
}

QString TLanguage::Current()
{
    return g_current;
}

void TLanguage::SetLanguage(const QString &code)
{
    const QString lang = code.left(2);
    if (g_parts.Properties)
        g_parts.Properties->HideListing();
    if (LoadTranslation(QStringLiteral("Zandrel.") + lang)) {
        g_current = lang;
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
    replace(g_catalogue, std::move(catalogue));
    return true;
}

void TLanguage::MenueLangUpdate()
{
    if (g_parts.Form)
        g_parts.Form->MenueLangUpdate();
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
    if (g_parts.Interface)
        g_parts.Interface->LangUpdate();
    if (g_parts.Terminal)
        g_parts.Terminal->UpdateLanguage();
    if (g_parts.Properties)
        g_parts.Properties->UpdateLanguage();
    if (g_parts.ChannelTable)
        g_parts.ChannelTable->UpdateLanguage();
    if (g_parts.Files)
        g_parts.Files->UpdateLanguage();
    if (g_parts.Form)
        g_parts.Form->update();
    TSheet::ForAllInstruments([](TZDElement *el) { el->LangUpdate(); });
}
