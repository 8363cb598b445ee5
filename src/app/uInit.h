// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class IDialogs;
class TMainForm;

// Builds every long-lived object in start-up order and wires the layers together:
// the hub, the sheets, the views, the port list, the formula engine, the record
// sets and the instruments' descriptions, the file handling. Ends in edit mode.
void InitApplication(TMainForm &form);

// The first idle moment after the window is shown: the command line (arguments
// without the program name).
void SecondInit(TMainForm &form, const QStringList &args);

// Replaces the dialogs the program's parts open (the font, colour and file dialogs of
// the console), e.g. by answers of a test; null brings Qt's dialogs back.
void UseDialogs(IDialogs *dialogs);

// Before the window is destroyed: parts that outlive it let go of it.
void ShutdownApplication();

// Closes the program as closing the window does (disconnect, close the logs), but
// without asking about unsaved changes: for SIGTERM and SIGINT.
void CloseWithoutQuestion(TMainForm &form);
