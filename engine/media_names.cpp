/*
 * Turns a file name given for an input or output into what the media libraries should open and the
 * local files it touches, then gathers those files into a TFileSet so that two sets can be
 * compared. ResolveMediaName decides between a plain local file, a name forced to "file:", and a
 * protocol name whose nested local names CollectLocalFiles digs out. FilesOfName feeds each local
 * file to TFileSet::Add or AddSequence. Overlaps matches two sets by file identity, by pattern
 * membership, and by equal sequence patterns.
 */
#include "engine/media_names.h"

#include "medialib/ff.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

namespace engine {

namespace {

// '+' is a scheme character, so "crypto+file:x" reads as the single scheme "crypto+file".
constexpr std::string_view kSchemeCharacters = "abcdefghijklmnopqrstuvwxyz"
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
// Protocols that wrap other names are looked into at most this deep.
constexpr int kMaxNesting = 8;

// The protocol a name starts with, as the libraries read it: the letters
// before the first ':' ("cache" of "cache:x.mp4"), or "subfile" of
// "subfile,,start,0,end,0,,:x.mp4"; empty for a plain path.
std::string_view SchemeOf(std::string_view name) {
  // A name made only of scheme characters, with no ':' or ',', reaches npos and counts as a plain
  // path.
  const std::size_t length = name.find_first_not_of(kSchemeCharacters);
  if (length == std::string_view::npos || length == 0)
    return {};
  if (name[length] == ':')
    return name.substr(0, length);
  if (name.substr(0, length) == "subfile" && name[length] == ',' &&
      name.find(':', length) != std::string_view::npos)
    return "subfile";
  return {};
}

bool KnownProtocol(std::string_view scheme, TNameUse use) {
  // For "crypto+file" both "crypto+file" and "crypto" are tried; a scheme without '+' is compared
  // whole twice.
  const std::string_view outer = scheme.substr(0, scheme.find('+'));
  void* opaque = nullptr;
  // The second argument picks the library's output protocols for writing and its input protocols
  // for reading.
  while (const char* name = ff::avio_enum_protocols(&opaque, use == TNameUse::nuWrite ? 1 : 0))
    if (scheme == name || outer == name)
      return true;
  return false;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat, not stat: a symbolic link whose target is gone still counts as an existing name.
  return lstat(path.c_str(), &info) == 0;
}

// "pipe:N" reads or writes descriptor N; "pipe:" the standard one.
int PipeDescriptor(std::string_view rest, TNameUse use) {
  // The default applies only when nothing follows "pipe:"; a negative number parses and is dropped
  // by the caller's fd >= 0 check.
  int fd = use == TNameUse::nuWrite ? 1 : 0;
  if (!rest.empty() &&
      std::from_chars(rest.data(), rest.data() + rest.size(), fd).ec != std::errc())
    return -1;
  return fd;
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The local files inside a name, protocols unwrapped.
void CollectLocalFiles(std::string_view name, TNameUse use, int depth,
                       std::vector<std::string>& files) {
  // Depths 0 through 8 are looked into, so at most nine nested levels are unwrapped.
  if (depth > kMaxNesting)
    return;
  const std::string_view scheme = SchemeOf(name);
  if (scheme.empty()) {
    if (!name.empty())
      files.emplace_back(name);
    return;
  }
  // For "subfile" this points past "subfile,", not past ':'; that branch takes the part after the
  // first ':' instead.
  const std::string_view rest = name.substr(std::min(name.size(), scheme.size() + 1));
  const std::size_t plus = scheme.find('+');
  if (plus != std::string_view::npos) { // "crypto+file:x": the protocol reads the rest
    // "crypto+file:x" recurses on "file:x", which then yields "x".
    CollectLocalFiles(name.substr(plus + 1), use, depth + 1, files);
  } else if (scheme == "file" || scheme == "concatf" || scheme == "bluray") {
    files.emplace_back(rest);
  } else if (scheme == "pipe") {
    if (const int fd = PipeDescriptor(rest, use); fd >= 0)
      files.push_back(DescriptorPath(fd));
  } else if (scheme == "concat" || scheme == "tee") {
    std::size_t begin = 0;
    // "<=" lets the last piece after the final '|' be visited; an empty piece ("a|" or an empty
    // rest) adds nothing because empty names are skipped.
    while (begin <= rest.size()) {
      const std::size_t bar = std::min(rest.find('|', begin), rest.size());
      CollectLocalFiles(rest.substr(begin, bar - begin), use, depth + 1, files);
      begin = bar + 1;
    }
  } else if (scheme == "subfile") {
    CollectLocalFiles(name.substr(name.find(':') + 1), use, depth + 1, files);
  } else if (scheme == "cache" || scheme == "async" || scheme == "crypto" || scheme == "md5" ||
             scheme == "hls") {
    CollectLocalFiles(rest, use, depth + 1, files);
  }
  // Any other protocol reaches no local file (network, data: URIs).
}

// Whether `leaf` is a member of the sequence `pattern`: each "%d" or "%0Nd"
// of the pattern stands for one or more digits, "%%" for a percent sign.
bool MatchesSequence(std::string_view pattern, std::string_view leaf) {
  // Only an empty leaf matches an empty pattern, so the whole leaf must be used up.
  if (pattern.empty())
    return leaf.empty();
  if (pattern[0] == '%') {
    std::size_t end = 1;
    while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9')
      ++end;
    // The width digits are not checked: "pic%03d.jpg" matches both "pic7.jpg" and "pic0012.jpg",
    // trying each run of digits from the shortest.
    if (end < pattern.size() && pattern[end] == 'd') {
      std::size_t digits = 0;
      while (digits < leaf.size() && leaf[digits] >= '0' && leaf[digits] <= '9') {
        ++digits;
        if (MatchesSequence(pattern.substr(end + 1), leaf.substr(digits)))
          return true;
      }
      return false;
    }
    // "%%" is cut to one '%' that is then compared as a literal; a '%' followed by anything else
    // is also literal.
    if (end == 1 && pattern.size() > 1 && pattern[1] == '%')
      pattern.remove_prefix(1);
  }
  return !leaf.empty() && leaf[0] == pattern[0] &&
         MatchesSequence(pattern.substr(1), leaf.substr(1));
}

bool IsNumberedPattern(std::string_view leaf) {
  for (std::size_t i = 0; i + 1 < leaf.size(); ++i) {
    if (leaf[i] != '%')
      continue;
    std::size_t end = i + 1;
    while (end < leaf.size() && leaf[end] >= '0' && leaf[end] <= '9')
      ++end;
    if (end < leaf.size() && leaf[end] == 'd')
      return true;
    // Skips the second '%' of "%%" so that "%%d" is not read as a number field.
    if (end == i + 1 && leaf[end] == '%')
      i = end;
  }
  return false;
}

} // namespace

TMediaName ResolveMediaName(const std::string& name, TNameUse use) {
  TMediaName result;
  result.LibraryUrl = name;
  const std::string_view scheme = SchemeOf(name);
  if (scheme.empty() || scheme == "file") {
    result.LocalPath = scheme.empty() ? name : name.substr(scheme.size() + 1);
    result.LocalFiles.push_back(result.LocalPath);
    return result;
  }
  // "Show: part 2.avi" has scheme "Show"; as long as no library protocol goes by that name and the
  // folder exists, it is opened as "file:Show: part 2.avi".
  if (Exists(name) || (!KnownProtocol(scheme, use) && IsFolder(platform::FolderOf(name)))) {
    result.LocalPath = name;
    result.LibraryUrl = "file:" + name;
    result.LocalFiles.push_back(name);
    return result;
  }
  if (scheme == "pipe")
    result.PipeFd = PipeDescriptor(std::string_view(name).substr(scheme.size() + 1), use);
  CollectLocalFiles(name, use, 0, result.LocalFiles);
  return result;
}

void TFileSet::Add(platform::TFileKey key) {
  // A key already matched by file identity or by a recorded sequence pattern is not stored twice.
  if (!Covers(key))
    Files.push_back(std::move(key));
}

void TFileSet::AddSequence(const std::string& pattern) {
  const std::string leaf = platform::LeafOf(pattern);
  if (!IsNumberedPattern(leaf)) {
    Add(platform::FileKey(pattern));
    return;
  }
  const std::string folder = platform::FolderOf(pattern);
  const std::optional<platform::TFileId> folderFile = platform::FileKey(folder).File;
  // An unreadable listing below still records the pattern, but a missing folder records nothing.
  if (!folderFile)
    return; // no such folder: no member exists, none can be written
  TSequence sequence{*folderFile, leaf};
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  while (const dirent* entry = listing ? readdir(listing.get()) : nullptr)
    if (MatchesSequence(leaf, entry->d_name))
      Add(platform::FileKey(folder + "/" + entry->d_name));
  // The pattern is recorded only after the listing: if it were recorded first, Covers would match
  // the members against it and Add would not store them as file keys.
  Sequences.push_back(std::move(sequence));
}

// A member of a sequence may have appeared since the folder was listed.
bool TFileSet::Covers(const platform::TFileKey& key) const {
  if (std::any_of(Files.begin(), Files.end(),
                  [&](const platform::TFileKey& file) { return platform::SameFile(file, key); }))
    return true;
  // A key that only names an entry (a file not written yet) is matched through its folder and the
  // sequence's pattern.
  return key.Entry &&
         std::any_of(Sequences.begin(), Sequences.end(), [&](const TSequence& sequence) {
           return sequence.Folder == key.Entry->Folder &&
                  MatchesSequence(sequence.Pattern, key.Entry->Name);
         });
}

bool TFileSet::Overlaps(const TFileSet& other) const {
  for (const platform::TFileKey& file : other.Files)
    if (Covers(file))
      return true;
  for (const platform::TFileKey& file : Files)
    if (other.Covers(file))
      return true;
  // Two sequences in one folder written differently ("%d" and "%03d") are not compared here; they
  // overlap only through listed members.
  for (const TSequence& mine : Sequences)
    for (const TSequence& theirs : other.Sequences)
      if (mine.Folder == theirs.Folder && mine.Pattern == theirs.Pattern)
        return true;
  return false;
}

TFileSet FilesOfName(const TMediaName& name, bool numbered) {
  TFileSet files;
  for (const std::string& path : name.LocalFiles) {
    if (numbered)
      files.AddSequence(path);
    else
      files.Add(platform::FileKey(path));
  }
  return files;
}

} // namespace engine
