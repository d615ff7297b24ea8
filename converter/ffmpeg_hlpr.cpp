/*
 * Builds a session with default input and output records, and stops its run before destruction.
 * The list holds its sessions by unique_ptr, checks every index it is given, and hands ownership
 * out when a session is extracted.
 */
#include "converter/ffmpeg_hlpr.h"

#include "platform/text_format.h"

#include <stdexcept>
#include <utility>

namespace converter {

TFFmpegHlpr::TFFmpegHlpr(std::mutex& codecLock) : engine::TCustomFFmpegHlpr(codecLock) {
  ResetInputOptions();
  ResetOutputOptions();
}

TFFmpegHlpr::~TFFmpegHlpr() {
  StopAndWait();
}

void TFFmpegHlpr::ApplyOutputOptions(const TOutputOptions& options) {
  converter::ApplyOutputOptions(*this, options);
}

void TFFmpegHlpr::ApplyTarget(const TOutputOptions& options) {
  converter::ApplyTarget(*this, options);
}

void TFFmpegHlpr::ResetInputOptions() {
  InputOptions = TInputOptions{};
}

void TFFmpegHlpr::ResetOutputOptions() {
  InitOutputOptions(OutputOptions);
}

void TFFmpegList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range(
        platform::FormatText("Task index %d out of range (%d tasks)", index, Count()));
}

TFFmpegHlpr& TFFmpegList::operator[](int index) const {
  CheckIndex(index);
  return *Items[index];
}

int TFFmpegList::Add(std::unique_ptr<TFFmpegHlpr> session) {
  Items.push_back(std::move(session));
  // The new position is the last index; for example, a list of three sessions returns 3.
  return Count() - 1;
}

std::unique_ptr<TFFmpegHlpr> TFFmpegList::Extract(int index) {
  CheckIndex(index);
  std::unique_ptr<TFFmpegHlpr> session = std::move(Items[index]);
  // Erasing shifts each later session down one place, so a position taken before this call names a
  // different session past `index`.
  Items.erase(Items.begin() + index);
  return session;
}

std::vector<std::unique_ptr<TFFmpegHlpr>> TFFmpegList::ExtractAll() {
  // Leaves Items empty, so Count is 0 afterwards.
  return std::exchange(Items, {});
}

} // namespace converter
