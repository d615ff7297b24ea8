/*
 * Maps the target and norm enums to the engine's names. Any target with no preset name yields an
 * empty view, and any norm but PAL or NTSC yields "auto".
 */
#include "converter/disc_target.h"

namespace converter {

std::string_view TargetName(TTarget target) {
  switch (target) {
  case TTarget::tgVcd:
    return "vcd";
  case TTarget::tgSvcd:
    return "svcd";
  case TTarget::tgDvd:
    return "dvd";
  case TTarget::tgNone:
    break;
  }
  // tgNone and any value outside the enum reach here, so callers read an empty name as "no
  // target".
  return {};
}

std::string_view TargetNormName(TTargetNorm norm) {
  switch (norm) {
  case TTargetNorm::tnPal:
    return "pal";
  case TTargetNorm::tnNtsc:
    return "ntsc";
  case TTargetNorm::tnAuto:
    break;
  }
  return "auto";
}

} // namespace converter
