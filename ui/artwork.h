// The program's pictures: SVG resources under the names the windows use
// ("add", "add1", "SMOK1", "SecN", …), looked up without regard to case and
// rendered sharp at the screen's device pixel ratio.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <stdexcept>

namespace ui {

// A picture name with no resource behind it.
class TMissingPicture : public std::runtime_error {
public:
  explicit TMissingPicture(const QString& name);
};

bool HasPicture(const QString& name);
// The picture's own size in device-independent pixels. Throws TMissingPicture.
QSize PictureSize(const QString& name);
// The picture drawn at `devicePixelRatio` (a pixmap that reports its size
// in device-independent pixels). Throws TMissingPicture.
QPixmap Picture(const QString& name, qreal devicePixelRatio);
// The picture drawn to fill `size` (a backdrop that stretches with its
// window). Throws TMissingPicture.
QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio);
// The program's icon for windows and the task bar.
QIcon ProgramIcon();

} // namespace ui
