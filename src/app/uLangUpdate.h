// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TChannelTable;
class TFileHandling;
class TInterfaceSheet;
class TMainForm;
class TPropertyForm;
class TTerminalSheet;

// Switches the user interface between German, English and Chinese while the program
// runs. The catalogues are stored in the program; a text without an entry keeps its
// German built-in value. Qt's own texts (standard buttons and dialogs) follow.
class TLanguage
{
public:
    // The parts whose texts a switch renews; start-up hands them over once.
    struct TParts
    {
        TMainForm *Form = nullptr;
        TInterfaceSheet *Interface = nullptr;
        TTerminalSheet *Terminal = nullptr;
        TPropertyForm *Properties = nullptr;
        TChannelTable *ChannelTable = nullptr;
        TFileHandling *Files = nullptr;
    };
    // Routes every keyed text through the loaded catalogue and gives Qt's own texts
    // the German of the program's start.
    static void Install(const TParts &parts);
    static void Uninstall();

    // "de", "en" or "zh" (cut to two characters); anything else keeps the texts.
    static void SetLanguage(const QString &code);
    // Loads the stored catalogue `name` ("Zandrel.en"); false if there is none.
    static bool LoadTranslation(const QString &name);
    // Renews every text the program built itself.
    static void LangUpdate();
    static void MenueLangUpdate();
    // The language of the texts shown, "de" at start.
    static QString Current();
};
