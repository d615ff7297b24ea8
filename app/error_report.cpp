/*
 * Turns an escaped exception into the dialog's text and kind by rethrowing it and catching engine
 * errors first.
 */
#include "app/error_report.h"

#include "engine/ffmpeg_exception.h"

#include <stdexcept>

namespace app {

std::string WithFullStop(std::string message) {
  // The cast makes UTF-8 bytes count as past '.': "Disk full" gains one, "Stopped!" keeps its end.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

TErrorReport DescribeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const engine::FFMpegException& e) {
    return {WithFullStop(e.what()), TErrorKind::ekEngine};
  } catch (const std::exception& e) {
    return {WithFullStop(e.what()), TErrorKind::ekOther};
  } catch (...) {
    return {WithFullStop("Unknown error"), TErrorKind::ekOther};
  }
}

} // namespace app
