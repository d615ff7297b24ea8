/*
 * Checks the message LibraryErrorText builds from a library error code and a file name. Every
 * message starts with the name; several codes share one text; a code outside the known set falls
 * back to a plain opening error. The image-pattern case shows a multi-line help whose lines are
 * joined with CR LF.
 */
#include "medialib/error_text.h"

#include "medialib/av_headers.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryErrorText, KeysOnTheMeaningOfTheCode) {
  // Pairs an error code with the full message expected for clip.avi.
  struct Case {
    int Code;
    const char* Text;
  } cases[] = {
      {AVERROR(ENOENT), "clip.avi: no such file or directory"},
      {AVERROR_INVALIDDATA, "clip.avi: Unknown format"},
      {AVERROR_DEMUXER_NOT_FOUND, "clip.avi: Unknown format"},
      {AVERROR(EINVAL), "clip.avi: Error while parsing header"},
      {AVERROR(ENOMEM), "clip.avi: memory allocation error occurred"},
      {AVERROR(EIO), "clip.avi: I/O error occurred\r\nUsually that means that input file is "
                     "truncated and/or corrupted."},
      {AVERROR_EOF, "clip.avi: I/O error occurred\r\nUsually that means that input file is "
                    "truncated and/or corrupted."},
      {AVERROR(ENOSPC), "clip.avi: no space left on device"},
      {AVERROR(EACCES), "clip.avi: Error while opening file: Permission denied"},
      {AVERROR(ENAMETOOLONG), "clip.avi: Error while opening file: File name too long"},
      {-1234567, "clip.avi: Error while opening file"},
  };
  // The code is streamed into the failure message so that a mismatch names its case.
  for (const Case& c : cases)
    EXPECT_EQ(medialib::LibraryErrorText(c.Code, "clip.avi"), c.Text) << c.Code;
}

TEST(LibraryErrorText, ImagePatternTextCarriesTheHelp) {
  EXPECT_EQ(medialib::LibraryErrorText(AVERROR(EDOM), "img.jpg"),
            "img.jpg: Incorrect image filename syntax.\r\n"
            "Use '%d' to specify the image number:\r\n"
            "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
            "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.");
}

} // namespace
