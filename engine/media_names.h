// How a file name given for an input or an output reaches the media
// libraries, and which files on disk it reads or writes.
//
// The libraries read "name:rest" as protocol "name", so an ordinary file
// name with a colon ("Show: part 2.avi") would be refused as an unknown
// protocol. A name that is an existing file is a file; so is one whose
// folder exists unless it starts with a protocol the libraries have. Names
// that nest another name (cache:, async:, crypto:, subfile, concat:a|b,
// md5:, tee:a|b) are looked into, so that a run can tell which files it
// reads and writes whatever the spelling.
#pragma once

#include "platform/file_identity.h"

#include <string>
#include <vector>

namespace engine {

enum class TNameUse { nuRead, nuWrite };

struct TMediaName {
  // What to hand to the library: the name, or "file:" + name for a local
  // file whose name would read as a protocol.
  std::string LibraryUrl;
  // The local file when the whole name is one (no protocol around it).
  std::string LocalPath;
  // "pipe:N": descriptor N ("pipe:" alone: 0 to read, 1 to write); else -1.
  int PipeFd = -1;
  // Every local file the name reads or writes, the whole name's own or
  // those inside the protocols.
  std::vector<std::string> LocalFiles;
};

TMediaName ResolveMediaName(const std::string& name, TNameUse use);

// The files one input or output touches: files by their keys, and numbered
// image sequences by their folder and the pattern of their names (a member
// that does not exist yet can still be written).
class TFileSet {
public:
  void Add(platform::TFileKey key);
  // The existing members of a numbered sequence ("pic%03d.jpg") and the
  // pattern for the members still to come.
  void AddSequence(const std::string& pattern);
  bool Overlaps(const TFileSet& other) const;

private:
  struct TSequence {
    platform::TFileId Folder;
    std::string Pattern; // the leaf as written
  };
  bool Covers(const platform::TFileKey& key) const;

  std::vector<platform::TFileKey> Files;
  std::vector<TSequence> Sequences;
};

// The files of a resolved name; with `numbered`, a name holding a frame
// number pattern stands for the members of its image sequence.
TFileSet FilesOfName(const TMediaName& name, bool numbered);

} // namespace engine
