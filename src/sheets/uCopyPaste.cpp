// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uCopyPaste.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <algorithm>

#include "instruments/uZDControls.h"

namespace {

// The token and the number are separated by one space; the token is hex.
constexpr char Separator = ' ';

// Puts a reference to an instrument on the system clipboard instead of the instrument itself. Each
// run makes a random 128-bit token, written as 32 hex digits, and each copy takes the next number;
// the clipboard holds the token, a space and the number. Pasting parses that text back and clones
// the remembered instrument only when the token is this run's, the number is the latest copy and
// the instrument is still on a sheet. Otherwise it gives null.
QByteArray newRunToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool onSomeSheet(const TZDElement *el)
{
    for (TSheet *sheet : Sheets().SheetList) {
        const auto &list = sheet->Instruments;
        if (std::find(list.begin(), list.end(), el) != list.end())
            return true;
    }
    return false;
}

} // namespace

void TElementStream::WriteElement(const QByteArray &runToken, uint64_t copyNumber)
{
    Data = runToken + Separator + QByteArray::number(static_cast<qulonglong>(copyNumber));
}

std::optional<uint64_t> TElementStream::ReadElement(const QByteArray &runToken) const
{
    const qsizetype sep = Data.indexOf(Separator);
    // A missing space or another run's token rejects the data before any number is parsed.
    if (sep < 0 || Data.left(sep) != runToken)
        return std::nullopt;
    bool ok = false;
    // toULongLong fails on an empty or non-numeric tail, which also gives nullopt.
    const qulonglong number = Data.mid(sep + 1).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

TCopyPaste::TCopyPaste(QClipboard *clipboard) : m_clipboard(clipboard), m_runToken(newRunToken())
{
}

QClipboard *TCopyPaste::clipboard() const
{
    return m_clipboard ? m_clipboard : QApplication::clipboard();
}

void TCopyPaste::CopyElement(TZDElement *el)
{
    // An instrument on no sheet is not copied, and the clipboard keeps its earlier contents.
    if (!el || !onSomeSheet(el))
        return;
    m_copied = el;
    // Because of the pre-increment the first copy is number 1, and each new copy makes every
    // earlier clipboard text unpasteable.
    Stream.WriteElement(m_runToken, ++m_copyNumber);
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(ClipboardFormat), Stream.Data);
    // The clipboard takes ownership of the QMimeData.
    clipboard()->setMimeData(data);
}

TZDElement *TCopyPaste::PasteElement()
{
    // This is reset first, so LastPasted reads null after any paste that fails.
    m_lastPasted = nullptr;
    const QMimeData *data = clipboard()->mimeData();
    if (!data || !data->hasFormat(QString::fromLatin1(ClipboardFormat)))
        return nullptr;
    Stream.Data = data->data(QString::fromLatin1(ClipboardFormat));
    const std::optional<uint64_t> number = Stream.ReadElement(m_runToken);
    // Only the latest copy of this run names an instrument; it must still be on a sheet.
    if (!number || *number != m_copyNumber || !m_copied || !onSomeSheet(m_copied))
        return nullptr;
    // m_copied and m_lastPasted are QPointers, so each reads null once its object is deleted
    // rather than dangling.
    m_lastPasted = m_copied->Clone();
    return m_lastPasted;
}
