// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/uFileLoaderProject.h"

#include <QtGlobal>

#include "core/uFileLoader.h"
#include "instruments/uZDControls.h"
#include "ports/uPortRecords.h"
#include "ports/uPorts.h"
#include "sheets/uSheet.h"

namespace {
TFLSet *g_generalSet = nullptr;
void *g_settings = nullptr;
} // namespace

void SetGeneralRecord(TFLSet *set, void *settings)
{
    g_generalSet = set;
    g_settings = settings;
}

std::string ProjectText(bool withOperating)
{
    std::string text;
    if (g_generalSet)
        text += g_generalSet->WriteRecord(g_settings, withOperating);
    TPortList &ports = PortList();
    for (int i = 0; i < ports.Count(); ++i)
        text += PortRecordText(*ports.Items(i));
    const TFLSet *sheetSet = TSheet::RecordSet();
    for (TSheet *sheet : Sheets().SheetList) {
        if (sheetSet)
            text += sheetSet->WriteRecord(sheet, withOperating);
        for (TZDElement *el : sheet->Instruments) {
            // Instruments inside a frame are written by their host.
            if (el->parentWidget() != sheet->Surface())
                continue;
            if (!el->RecordSet) {
                qWarning("ZDFileLoadSet not assigned in Unit uInit!");
                continue;
            }
            text += el->RecordSet->WriteRecord(el, withOperating);
        }
    }
    return text;
}

bool SaveProject(const std::string &fileName)
{
    // The file carries no password; what a port holds must be kept where the next
    // run looks for it. A password that cannot be stored still stays out of the file.
    StorePortPasswords(PortList());
    return WriteFileAtomically(fileName, ProjectText());
}

bool LoadProject(const std::string &fileName, std::vector<std::string> *skipped)
{
    std::string text;
    if (!ReadProjectFile(fileName, text))
        return false;
    TSheet::BeginLoad();
    std::vector<std::string> unknown = LoadProjectText(text);
    TSheet::EndLoad();
    if (skipped)
        *skipped = std::move(unknown);
    return true;
}
