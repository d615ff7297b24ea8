/*
 * Loads the media libraries and calls through the entry table: an encoder lookup and a rescale of
 * 1000 ms to 1000000 µs.
 */
#include "medialib/ff.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaLibraryLoader, LoadsTheSystemLibrariesAndCallsThroughTheTable) {
  testsupport::LoadLibrariesOrFail();
  ASSERT_TRUE(medialib::LibrariesLoaded());
  EXPECT_NE(ff::avcodec_find_encoder_by_name("mpeg4"), nullptr);
  EXPECT_EQ(ff::av_rescale_q(1000, {1, 1000}, kMicrosecondBase), 1000000);
}

} // namespace
