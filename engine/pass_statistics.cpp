#include "engine/pass_statistics.h"

#include <cinttypes>
#include <cstdio>
#include <set>
#include <string_view>

namespace engine {

bool ReadsMpegVideoPassStatistics(const AVCodec& encoder) {
  static const std::set<std::string_view> kNames = {
      "mpeg1video", "mpeg2video", "mpeg4", "h261",  "h263",  "h263p", "msmpeg4v2", "msmpeg4",
      "wmv1",       "wmv2",       "flv",   "rv10",  "rv20",  "mjpeg", "amv",       "speedhq"};
  return encoder.name && kNames.count(encoder.name) > 0;
}

std::string DamageInPassStatistics(const std::string& text) {
  std::size_t entries = 0;
  for (char c : text)
    entries += c == ';';
  if (entries == 0)
    return "it holds no entry";
  std::size_t begin = 0;
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const std::size_t end = text.find(';', begin);
    const std::string field(text, begin, end - begin);
    begin = end + 1;
    int in = -1, out = -1, type = -1, itex = -1, ptex = -1, mv = -1, misc = -1, fcode = -1,
        bcode = -1, icount = -1, skipcount = -1, hbits = -1;
    float q = -1;
    int64_t mcVariance = -1, variance = -1;
    const int read = std::sscanf(field.c_str(),
                                 " in:%d out:%d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d "
                                 "fcode:%d bcode:%d mc-var:%" SCNd64 " var:%" SCNd64
                                 " icount:%d skipcount:%d hbits:%d",
                                 &in, &out, &type, &q, &itex, &ptex, &mv, &misc, &fcode, &bcode,
                                 &mcVariance, &variance, &icount, &skipcount, &hbits);
    const std::string where = "entry " + std::to_string(entry + 1);
    if (read != 15)
      return where + " is incomplete";
    if (in < 0 || static_cast<std::size_t>(in) >= entries || out < 0)
      return where + " has a picture number out of range";
    if (type < AV_PICTURE_TYPE_I || type > AV_PICTURE_TYPE_S)
      return where + " has an unknown picture type";
    if (!(q > 0) || itex < 0 || ptex < 0 || mv < 0 || misc < 0 || fcode < 0 || bcode < 0 ||
        mcVariance < 0 || variance < 0 || icount < 0 || skipcount < 0 || hbits < 0)
      return where + " has a negative or zero figure";
  }
  return {};
}

} // namespace engine
