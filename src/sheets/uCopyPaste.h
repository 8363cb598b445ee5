// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QPointer>
#include <cstdint>
#include <optional>

#include "sheets/uSheet.h"

class QClipboard;
class TZDElement;

// The bytes that travel through the clipboard: a token of this program run and the
// number of the copy. They name an instrument only together with the copy this run
// remembers, so a stale copy, another run's data or garbage never reaches an object.
class TElementStream
{
public:
    // Empties the stream and writes the reference.
    void WriteElement(const QByteArray &runToken, uint64_t copyNumber);
    // The copy number if the stream holds a well-formed reference of `runToken`.
    std::optional<uint64_t> ReadElement(const QByteArray &runToken) const;

    QByteArray Data;
};

// The instrument clipboard of edit mode: copying puts a reference to a live instrument
// on the system clipboard; pasting clones that instrument onto the active sheet if it
// still lives on one of the sheets.
class TCopyPaste final : public IInstrumentClipboard
{
public:
    // The private clipboard format; it stands for the program's "CF_ZDELEMENT".
    static constexpr const char *ClipboardFormat = "application/x-zandrel-element";

    // `clipboard` null: the application's clipboard.
    explicit TCopyPaste(QClipboard *clipboard = nullptr);

    void CopyElement(TZDElement *el) override;
    TZDElement *PasteElement() override;
    // The duplicate made by the last paste, or null when it pasted nothing.
    TZDElement *LastPasted() const { return m_lastPasted; }

    TElementStream Stream;

private:
    QClipboard *clipboard() const;

    QClipboard *m_clipboard;
    QByteArray m_runToken;
    uint64_t m_copyNumber = 0;
    QPointer<TZDElement> m_copied;
    QPointer<TZDElement> m_lastPasted;
};
