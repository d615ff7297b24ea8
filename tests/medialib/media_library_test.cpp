#include "medialib/ff.h"
#include "tests/support/test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

// This program loads and unloads the libraries again and again, and with
// them a dozen libraries that keep thread-local storage. The leak checker of
// this toolchain keeps stale records of the unloaded modules' thread-local
// blocks and crashes on them at exit, so here it leaves thread-local storage
// out of its scan. The only blocks that storage alone then holds are the C
// library's own per-thread tables (the thread's module table and its
// dynamic-linker error text), which are therefore not reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_resize_dtv\n"
         "leak:_dlerror_run\n";
}
#endif

namespace {

using medialib::TLibraryId;
using medialib::TLibrarySearch;
namespace fs = std::filesystem;

// Where the system keeps a loaded library (its file name resolved by the
// dynamic linker), found through one of its entry points.
fs::path SystemLibraryPath(void* entryPoint) {
  Dl_info info{};
  if (!dladdr(entryPoint, &info) || !info.dli_fname)
    return {};
  return info.dli_fname;
}

// The failure tests start unloaded and leave the system libraries loaded
// again for the tests that follow them in the same program.
class MediaLibraryLoader : public ::testing::Test {
protected:
  void SetUp() override { medialib::UnloadMediaLibraries(); }
  void TearDown() override { testsupport::LoadLibrariesOrFail(); }

  // A library folder with copies of the system's `libraries` under their
  // versioned names (copies, not links: the dynamic linker would take a link
  // for the system's own file).
  void CopySystemLibraries(const std::vector<TLibraryId>& libraries) {
    testsupport::LoadLibrariesOrFail();
    const std::vector<std::pair<TLibraryId, void*>> anchors{
        {TLibraryId::avcodec, reinterpret_cast<void*>(medialib::Entries.avcodec_open2)},
        {TLibraryId::avformat, reinterpret_cast<void*>(medialib::Entries.avformat_open_input)},
        {TLibraryId::avutil, reinterpret_cast<void*>(medialib::Entries.av_malloc)},
        {TLibraryId::swscale, reinterpret_cast<void*>(medialib::Entries.sws_scale)},
        {TLibraryId::swresample, reinterpret_cast<void*>(medialib::Entries.swr_init)},
    };
    std::vector<std::pair<fs::path, std::string>> copies;
    for (const auto& [id, anchor] : anchors) {
      for (TLibraryId wanted : libraries)
        if (wanted == id)
          copies.emplace_back(SystemLibraryPath(anchor), medialib::LibraryFileName(id, true));
    }
    medialib::UnloadMediaLibraries();
    for (const auto& [source, name] : copies)
      fs::copy_file(source, Folder.Path() / name);
  }

  std::string InFolder(const std::string& fileName) const { return Folder.File(fileName); }

  testsupport::TTempDir Folder;
};

TEST(MediaLibraryFileName, VersionedNamesCarryTheHeadersMajorVersion) {
  struct Case {
    TLibraryId Library;
    const char* Versioned;
    const char* Plain;
  } cases[] = {
      {TLibraryId::avcodec, "libavcodec.so.59", "libavcodec.so"},
      {TLibraryId::avformat, "libavformat.so.59", "libavformat.so"},
      {TLibraryId::avutil, "libavutil.so.57", "libavutil.so"},
      {TLibraryId::swscale, "libswscale.so.6", "libswscale.so"},
      {TLibraryId::swresample, "libswresample.so.4", "libswresample.so"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(medialib::LibraryFileName(c.Library, true), c.Versioned);
    EXPECT_EQ(medialib::LibraryFileName(c.Library, false), c.Plain);
  }
}

TEST_F(MediaLibraryLoader, ReportsTheFirstLibraryTheFolderLacks) {
  struct Case {
    const char* Name;
    std::vector<TLibraryId> InFolder;
    bool VersionedNames;
    const char* Missing;
  } cases[] = {
      {"empty folder, versioned names", {}, true, "libavcodec.so.59"},
      {"empty folder, plain names", {}, false, "libavcodec.so"},
      // Only the versioned files are there, and the plain names are asked for.
      {"versioned files, plain names",
       {TLibraryId::avcodec, TLibraryId::avformat},
       false,
       "libavcodec.so"},
      // The libraries are taken in their order: codec, format, util, ...
      {"codec and format only",
       {TLibraryId::avcodec, TLibraryId::avformat},
       true,
       "libavutil.so.57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& entry : fs::directory_iterator(Folder.Path()))
      fs::remove(entry.path());
    CopySystemLibraries(c.InFolder);

    EXPECT_FALSE(medialib::LoadMediaLibraries(Folder.Path().string(), c.VersionedNames,
                                              TLibrarySearch::lsFolderOnly));
    EXPECT_FALSE(medialib::LibrariesLoaded());
    EXPECT_EQ(medialib::LoadError(),
              "Load libraray " + std::string(c.Missing) + " error: " + InFolder(c.Missing) +
                  ": cannot open shared object file: No such file or directory");
    EXPECT_EQ(medialib::Entries.avcodec_open2, nullptr);
  }
}

TEST_F(MediaLibraryLoader, ReportsTheFirstEntryPointALibraryLacksAndUnloadsIt) {
  const std::string stubPath = InFolder("libavcodec.so.59");
  fs::copy_file(KV_STUB_LIBRARY, stubPath);

  // The folder's copy is taken even though the system has a good one.
  EXPECT_FALSE(medialib::LoadMediaLibraries(Folder.Path().string(), true,
                                            TLibrarySearch::lsFolderThenSystem));
  EXPECT_FALSE(medialib::LibrariesLoaded());
  EXPECT_EQ(medialib::LoadError(), "Load function avcodec_alloc_context3@libavcodec.so.59 error: " +
                                       stubPath + ": undefined symbol: avcodec_alloc_context3");
  EXPECT_EQ(dlopen(stubPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library that failed is still loaded";
}

TEST_F(MediaLibraryLoader, TakesWhatTheFolderLacksFromTheSystem) {
  EXPECT_TRUE(medialib::LoadMediaLibraries(Folder.Path().string(), true,
                                           TLibrarySearch::lsFolderThenSystem))
      << medialib::LoadError();
  EXPECT_EQ(medialib::LoadError(), "");
}

TEST_F(MediaLibraryLoader, TheFolderServesItsLibrariesDependenciesToo) {
  testsupport::LoadLibrariesOrFail();
  const fs::path systemAvutil =
      SystemLibraryPath(reinterpret_cast<void*>(medialib::Entries.av_malloc));
  CopySystemLibraries({TLibraryId::avcodec, TLibraryId::avformat, TLibraryId::avutil,
                       TLibraryId::swscale, TLibraryId::swresample});
  ASSERT_EQ(dlopen(systemAvutil.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  ASSERT_TRUE(
      medialib::LoadMediaLibraries(Folder.Path().string(), true, TLibrarySearch::lsFolderOnly))
      << medialib::LoadError();
  EXPECT_EQ(SystemLibraryPath(reinterpret_cast<void*>(medialib::Entries.av_malloc)),
            InFolder("libavutil.so.57"));
  // libavcodec and libavformat need libavutil: had they bound to the
  // system's copy, it would be loaded now.
  EXPECT_EQ(dlopen(systemAvutil.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_NE(ff::avcodec_find_encoder_by_name("mpeg4"), nullptr);
}

TEST_F(MediaLibraryLoader, AFailureIsClearedByTheNextSuccessfulLoad) {
  ASSERT_FALSE(
      medialib::LoadMediaLibraries(Folder.Path().string(), true, TLibrarySearch::lsFolderOnly));
  ASSERT_NE(medialib::LoadError(), "");

  EXPECT_TRUE(medialib::LoadMediaLibraries("", true));
  EXPECT_TRUE(medialib::LibrariesLoaded());
  EXPECT_EQ(medialib::LoadError(), "");
}

TEST_F(MediaLibraryLoader, ASecondLoadAfterSuccessIgnoresItsArguments) {
  ASSERT_TRUE(medialib::LoadMediaLibraries("", true));
  // An empty folder with no fallback would fail if it were looked at.
  EXPECT_TRUE(
      medialib::LoadMediaLibraries(Folder.Path().string(), false, TLibrarySearch::lsFolderOnly));
  EXPECT_EQ(medialib::LoadError(), "");
}

TEST_F(MediaLibraryLoader, UnloadingClearsTheStateAndTheEntryPoints) {
  ASSERT_TRUE(medialib::LoadMediaLibraries("", true));
  medialib::UnloadMediaLibraries();
  EXPECT_FALSE(medialib::LibrariesLoaded());
  EXPECT_EQ(medialib::Entries.av_malloc, nullptr);
  EXPECT_EQ(medialib::Entries.swr_init, nullptr);
}

TEST_F(MediaLibraryLoader, TakesTheLogThresholdFromTheLibraryWhenLoaded) {
  medialib::SetLogThreshold(-1);
  ASSERT_TRUE(medialib::LoadMediaLibraries("", true));
  EXPECT_EQ(medialib::LogThreshold(), medialib::EngineLogLevel(ff::av_log_get_level()));
  EXPECT_NE(medialib::LogThreshold(), -1);
}

TEST(MediaLibraryLoaderBinding, TheProgramItselfLinksNoMediaLibrary) {
  testsupport::LoadLibrariesOrFail();
  // The libraries are loaded privately: their names are reachable only
  // through the entry-point table, never through the program's own linking.
  for (const char* name :
       {"avcodec_open2", "avformat_open_input", "av_malloc", "sws_scale", "swr_init"})
    EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
  EXPECT_NE(ff::avcodec_find_encoder_by_name("mpeg4"), nullptr);
  EXPECT_EQ(ff::av_rescale_q(1000, {1, 1000}, kMicrosecondBase), 1000000);
}

TEST(MediaLibraryLogLevels, MapBetweenTheLibraryAndTheEngineScale) {
  struct Case {
    int Library;
    int Engine;
  } toEngine[] = {{AV_LOG_QUIET, -1},  {AV_LOG_PANIC, 0},   {AV_LOG_FATAL, 0},
                  {AV_LOG_ERROR, 0},   {AV_LOG_WARNING, 1}, {AV_LOG_INFO, 1},
                  {AV_LOG_VERBOSE, 2}, {AV_LOG_DEBUG, 2},   {AV_LOG_TRACE, 2}};
  for (const Case& c : toEngine)
    EXPECT_EQ(medialib::EngineLogLevel(c.Library), c.Engine) << c.Library;
  const Case toLibrary[] = {
      {AV_LOG_QUIET, -1}, {AV_LOG_ERROR, 0}, {AV_LOG_INFO, 1}, {AV_LOG_DEBUG, 2}};
  for (const Case& c : toLibrary)
    EXPECT_EQ(medialib::LibraryLogLevel(c.Engine), c.Library) << c.Engine;
}

} // namespace
