/*
 * Checks the statistics text a first pass leaves for the second pass, and bounds the bit rate that
 * the second pass can reach with it. ReadEntries splits the text at each ';' and reads every entry
 * with one sscanf. It stops at the first entry that fails a check and reports why through its
 * `damage` argument. DamageInPassStatistics returns only that report. LowestSecondPassBitRate uses
 * the entries only when the report is empty.
 */
#include "engine/pass_statistics.h"

#include <cinttypes>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

namespace engine {

namespace {

// Every field starts at -1. Entries after the first damaged one are never read and keep these
// values, but no caller uses them once `damage` is set.
struct TPassEntry {
  int In = -1, Out = -1, Type = -1, ITex = -1, PTex = -1, Mv = -1, Misc = -1, FCode = -1,
      BCode = -1, ICount = -1, SkipCount = -1, HBits = -1;
  float Q = -1;
  int64_t McVariance = -1, Variance = -1;
};

// The entries of `text` (each ended by ';'), read as the rate control reads
// them; `damage` says what is wrong with the first one that is not as a
// first pass writes it, or the text holds no entry.
std::vector<TPassEntry> ReadEntries(const std::string& text, std::string& damage) {
  // The entry count is the number of ';' characters, so text after the last ';' is ignored:
  // "a;b;c" gives two entries.
  std::size_t count = 0;
  for (char c : text)
    count += c == ';';
  if (count == 0)
    damage = "it holds no entry";
  std::vector<TPassEntry> entries(count);
  std::size_t begin = 0;
  // Each of these finds succeeds, because `i` stays below the number of ';' characters.
  for (std::size_t i = 0; i < count && damage.empty(); ++i) {
    const std::size_t end = text.find(';', begin);
    const std::string field(text, begin, end - begin);
    begin = end + 1;
    TPassEntry& e = entries[i];
    // The leading space in the format skips whitespace, including line breaks between entries. A
    // complete entry fills all 15 fields.
    const int read = std::sscanf(field.c_str(),
                                 " in:%d out:%d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d "
                                 "fcode:%d bcode:%d mc-var:%" SCNd64 " var:%" SCNd64
                                 " icount:%d skipcount:%d hbits:%d",
                                 &e.In, &e.Out, &e.Type, &e.Q, &e.ITex, &e.PTex, &e.Mv, &e.Misc,
                                 &e.FCode, &e.BCode, &e.McVariance, &e.Variance, &e.ICount,
                                 &e.SkipCount, &e.HBits);
    const std::string where = "entry " + std::to_string(i + 1);
    // The picture number must index the entries (In below count), while Out only has to be
    // non-negative. !(e.Q > 0) also rejects a NaN quantiser.
    if (read != 15)
      damage = where + " is incomplete";
    else if (e.In < 0 || static_cast<std::size_t>(e.In) >= count || e.Out < 0)
      damage = where + " has a picture number out of range";
    else if (e.Type < AV_PICTURE_TYPE_I || e.Type > AV_PICTURE_TYPE_S)
      damage = where + " has an unknown picture type";
    else if (!(e.Q > 0) || e.ITex < 0 || e.PTex < 0 || e.Mv < 0 || e.Misc < 0 || e.FCode < 0 ||
             e.BCode < 0 || e.McVariance < 0 || e.Variance < 0 || e.ICount < 0 ||
             e.SkipCount < 0 || e.HBits < 0)
      damage = where + " has a negative or zero figure";
  }
  return entries;
}

} // namespace

// Matches on the encoder's name only; an encoder without a name is not counted.
bool ReadsMpegVideoPassStatistics(const AVCodec& encoder) {
  static const std::set<std::string_view> kNames = {
      "mpeg1video", "mpeg2video", "mpeg4", "h261",  "h263",  "h263p", "msmpeg4v2", "msmpeg4",
      "wmv1",       "wmv2",       "flv",   "rv10",  "rv20",  "mjpeg", "amv",       "speedhq"};
  return encoder.name && kNames.count(encoder.name) > 0;
}

// The parsed entries are thrown away; only the first damage report is returned.
std::string DamageInPassStatistics(const std::string& text) {
  std::string damage;
  ReadEntries(text, damage);
  return damage;
}

// Example: a single entry with itex 1000, ptex 500, q 4×FF_QP2LAMBDA, mv 100 and misc 50, with
// qmax 31, gives 1500×4/31 ≈ 193.5 texture bits plus 150 motion and header bits, about 343.5 bits.
// At 25 frames per second that is about 8589 bit/s.
double LowestSecondPassBitRate(const std::string& text, double framesPerSecond, int qmax) {
  std::string damage;
  const std::vector<TPassEntry> entries = ReadEntries(text, damage);
  // Returns 0 for damaged or empty text, and for a qmax that is zero or negative, which would
  // divide by zero below.
  if (!damage.empty() || entries.empty() || qmax <= 0)
    return 0;
  double bits = 0;
  for (const TPassEntry& e : entries) {
    bits += (static_cast<double>(e.ITex) + e.PTex) * e.Q / (qmax * double{FF_QP2LAMBDA});
    // Motion and header bits do not shrink with the quantiser; the rate
    // control leaves them out for S pictures.
    if (e.Type != AV_PICTURE_TYPE_S)
      bits += static_cast<double>(e.Mv) + e.Misc;
  }
  // The mean bits per picture, multiplied by the frame rate.
  return bits * framesPerSecond / static_cast<double>(entries.size());
}

} // namespace engine
