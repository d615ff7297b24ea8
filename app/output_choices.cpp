/*
 * Saves and restores the option window's format and box choices in two text fields of the settings
 * record. The format is stored by name, with the empty name written as "other". The choices are
 * "name=index" items joined by ';', saved only for boxes that are read and off their initial
 * index. A restore therefore selects only what the user changed, and then picks the format through
 * a category button or a known page.
 */
#include "app/output_choices.h"

#include "platform/text_rules.h"

#include <QStringList>

namespace app {

namespace {

// The OTHEN button's format is the empty name; stored so it is not "none".
constexpr char kOtherFormat[] = "other";

} // namespace

void RememberOutputChoices(const profiles::TOptionModel& options, TMyRegistryInfo& record) {
  record.LastFormat = options.FormatName().empty() ? QString::fromLatin1(kOtherFormat)
                                                   : QString::fromStdString(options.FormatName());
  QStringList items;
  for (const profiles::TPage& page : profiles::Pages()) {
    for (const profiles::TBox& box : page.Boxes) {
      const int index = options.SelectedIndex(box.Name);
      // A box at index 3 whose initial index is 0 adds "Name=3". A box left at its initial index
      // adds nothing.
      if (box.Read && index != box.InitialIndex()) {
        items << QString::fromUtf8(box.Name.data(), static_cast<qsizetype>(box.Name.size())) +
                     QLatin1Char('=') + QString::number(index);
      }
    }
  }
  record.LastChoices = items.join(QLatin1Char(';'));
}

void RestoreOutputChoices(const TMyRegistryInfo& record, profiles::TOptionModel& options) {
  for (const QString& item : record.LastChoices.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // An item without '=' gives -1, and a leading '=' gives 0. The check below refuses both, as it
    // does a text that is not a number.
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    bool isNumber = false;
    const int index = item.mid(equals + 1).toInt(&isNumber);
    if (equals > 0 && isNumber) {
      options.SelectItem(item.left(equals).toStdString(), index); // refused: passed over
    }
  }
  const std::string format = platform::LowerCase(record.LastFormat.toStdString());
  if (format.empty()) {
    return; // the first start: the window's own initial format
  }
  // "other" turns back into the empty format name. A category button with that name wins over
  // selecting the page directly.
  const std::string formatName = format == kOtherFormat ? std::string() : format;
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons()) {
    if (button.FormatName == formatName) {
      options.CategoryButtonClick(button.Name);
      return;
    }
  }
  if (profiles::FindPage(formatName) != nullptr) {
    options.SelectFormat(formatName);
  }
}

} // namespace app
