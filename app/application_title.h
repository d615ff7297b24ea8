// The application's title: the caption of its message boxes.
#pragma once

namespace app {

inline constexpr char ApplicationTitle[] = "Kelvaro Video Converter";

} // namespace app
