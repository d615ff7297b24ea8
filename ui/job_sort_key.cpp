#include "ui/job_sort_key.h"

#include <QLocale>
#include <QString>

namespace ui {

int TJobSortKey::Compare(const TJobSortKey& other) const {
  if (Name && other.Name) {
    return Name->compare(*other.Name);
  }
  return Number < other.Number ? -1 : Number > other.Number ? 1 : 0;
}

namespace {

// The C locale has no collation of its own: the toolkit would compare its
// names code by code, "Clip10" before "clip2". Such a session still gets
// names in the order people read them.
QLocale NameLocale() {
  const QLocale locale;
  return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

} // namespace

TNameOrder::TNameOrder() : Collator(NameLocale()) {
  Collator.setCaseSensitivity(Qt::CaseInsensitive);
  Collator.setNumericMode(true);
}

TJobSortKey TNameOrder::Key(const std::string& name) const {
  return TJobSortKey(Collator.sortKey(QString::fromStdString(name)));
}

} // namespace ui
