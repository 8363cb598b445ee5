#include "app/uQtDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

#include "views/uViewSupport.h"

std::optional<TFontDesc> TQtDialogs::GetFont(const TFontDesc &preset)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, ViewFontOf(preset), m_parent);
    if (!ok)
        return std::nullopt;
    return ViewDescOf(f, preset.Color);
}

std::optional<uint32_t> TQtDialogs::GetColor(uint32_t preset)
{
    const QColor c = QColorDialog::getColor(ViewColor(preset), m_parent);
    if (!c.isValid())
        return std::nullopt;
    return ViewColorOf(c);
}

std::optional<std::string> TQtDialogs::GetSaveFileName(const std::string &title,
                                                       const std::string &directory,
                                                       const std::string &preset)
{
    QFileDialog dialog(m_parent, ViewStr(title), ViewStr(directory));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(ViewStr(preset));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return ViewStdStr(dialog.selectedFiles().first());
}
