// kvconvert's --log FILE: the batch's log lines, written at its end. The
// file starts with a line of its own (kLogFirstLine), by which a later run
// knows a file it may replace: --log never replaces a file of the batch, a
// device or a pipe, or a file this program did not write, so a misplaced
// --log (`--log *.mp4`) can never turn a media file into a log. "-" writes
// the lines to standard output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

inline constexpr char kLogFirstLine[] = "Kelvaro Video Converter log";
inline constexpr char kLogToStandardOutput[] = "-";

// Why `path` cannot take the log of a batch of `batchFiles` (its inputs and
// the outputs named so far), or an empty text when it can.
std::string LogFileRefusal(const std::string& path, const std::vector<std::string>& batchFiles);

// Writes the lines (each ended by CR LF, after the first line) to `path`,
// in place of an earlier log; to `standardOutput` for "-". Returns an empty
// text, or what went wrong.
std::string WriteLogFile(const std::string& path, const std::vector<std::string>& lines,
                         std::FILE* standardOutput);

} // namespace cli
