// The disc standards a task's output can be made to (the engine's target
// presets) and the television norm each is made for. The numbers are those
// a task record has always used for them, so a value written as a number
// means the same.
#pragma once

#include <string_view>

namespace converter {

enum class TTarget { tgNone = 0, tgVcd = 1, tgSvcd = 2, tgDvd = 3 };

// tnAuto lets the chosen frame rate, else the inputs' rate, decide.
enum class TTargetNorm { tnAuto = 0, tnPal = 1, tnNtsc = 2 };

// The engine's preset names: "vcd", "svcd", "dvd"; empty for tgNone.
std::string_view TargetName(TTarget target);
// The engine's norm names: "auto", "pal", "ntsc".
std::string_view TargetNormName(TTargetNorm norm);

} // namespace converter
