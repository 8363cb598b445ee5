// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uQtDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

#include "views/uViewSupport.h"

std::optional<TFontDesc> TQtDialogs::GetFont(const TFontDesc &preset)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, FontOfDesc(preset, QFont::TypeWriter), m_parent);
    // Cancelling leaves ok false and gives nullopt, not the preset.
    if (!ok)
        return std::nullopt;
    // The font dialog picks no colour, so the result carries the preset's colour unchanged.
    return DescOfFont(f, preset.Color, 10);
}

std::optional<uint32_t> TQtDialogs::GetColor(uint32_t preset)
{
    const QColor c = QColorDialog::getColor(ZDColor(preset), m_parent);
    // A cancelled colour dialog returns an invalid QColor, which is mapped to nullopt.
    if (!c.isValid())
        return std::nullopt;
    return ZDColorOf(c);
}

std::optional<std::string> TQtDialogs::GetSaveFileName(const std::string &title,
                                                       const std::string &directory,
                                                       const std::string &preset)
{
    QFileDialog dialog(m_parent, QStr(title), QStr(directory));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The preset name is preselected in the save dialog.
    dialog.selectFile(QStr(preset));
    // A rejected dialog, or one accepted with nothing selected, gives nullopt. Otherwise only the
    // first selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return StdStr(dialog.selectedFiles().first());
}
