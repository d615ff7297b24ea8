// What the job list orders its rows by in one column: a figure's number
// (ui/job_row_texts.h), a name as people read names, or a row's state.
// Keys of one column compare with each other; the list decides ties (it
// keeps its own order among them).
#pragma once

#include <QCollator>
#include <QCollatorSortKey>

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

class TJobSortKey {
public:
  explicit TJobSortKey(int64_t number) : Number(number) {}
  explicit TJobSortKey(QCollatorSortKey name) : Name(std::move(name)) {}

  // Negative, zero or positive as this key goes before, with or after
  // `other`.
  int Compare(const TJobSortKey& other) const;

private:
  int64_t Number = 0;
  std::optional<QCollatorSortKey> Name;
};

// The order of file names: the user's language's, without regard to case,
// with runs of digits compared as numbers ("clip2" before "Clip10").
class TNameOrder {
public:
  TNameOrder();
  TJobSortKey Key(const std::string& name) const;

private:
  QCollator Collator;
};

} // namespace ui
