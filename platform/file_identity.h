// Whether two names mean the same file on disk, whatever their spelling:
// relative or absolute, with "." and "..", through symbolic links to the
// file or to a folder on the way, or by another hard link. Every "is this
// the same file" question of the program is answered here.
//
// A name is looked up once, into a key, and keys are compared later. Files
// appear and go between two lookups: a task's output name did not exist when
// it was given and a file has been written there since, or an input that
// existed has been deleted. So a key holds three things the name meant when
// it was taken, and two keys are the same file when any one of them is the
// same:
//  - the file it named, by device and inode, when there was one: hard links
//    and every spelling of an existing file;
//  - the folder entry it named: its folder by device and inode, and its last
//    part once symbolic links in that part are followed (a link to nothing
//    leads to the name it would create). This matches a name that existed
//    with a later spelling of it that does not, and the other way round;
//  - the absolute path it named, with links and "." / ".." resolved as far
//    as it existed. Files are written by name when a run comes, so a folder
//    removed and made again under the same name is still the same place.
// A name can match something that moved away since it was taken (a folder
// renamed): the answer errs on the side of "the same file", which refuses a
// name rather than lets one file be written twice. What no key can see is a
// folder link pointed elsewhere after both keys were taken (when they were
// taken, the two names were different places), nor a hard link made to a
// file that was not there when the other key was taken; a run puts its
// result in place by renaming, which replaces a name and never writes
// through it into the file's other names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform {

// A file, or a folder, on one device.
struct TFileId {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileId&) const = default;
};

// One name in one folder.
struct TFolderEntry {
  TFileId Folder;
  std::string Name;
  bool operator==(const TFolderEntry&) const = default;
};

struct TFileKey {
  std::optional<TFileId> File;       // when the name led to a file
  std::optional<TFolderEntry> Entry; // when the name's folder existed
  std::string Path;                  // empty only for an empty name
};

// The key of the file `path` opens or would create. Costs a few system
// calls; may be called on any thread.
TFileKey FileKey(const std::string& path);

bool SameFile(const TFileKey& a, const TFileKey& b);

// Keys of many owners (the tasks of a list, the files of a batch), searched
// by SameFile's rule for one matching a given key without comparing with
// each: adding, removing and finding cost the same however many there are.
// Many owners may share a key (one input in many tasks). Not thread-safe.
template <class TOwner> class TFileKeyIndex {
public:
  void Add(const TFileKey& key, TOwner owner) {
    if (key.File)
      ByFile[*key.File].insert(owner);
    if (key.Entry)
      ByEntry[*key.Entry].insert(owner);
    if (!key.Path.empty())
      ByPath[key.Path].insert(owner);
  }
  // Takes out what Add(key, owner) put in; the key must be the same.
  void Remove(const TFileKey& key, TOwner owner) {
    if (key.File)
      EraseOne(ByFile, *key.File, owner);
    if (key.Entry)
      EraseOne(ByEntry, *key.Entry, owner);
    if (!key.Path.empty())
      EraseOne(ByPath, key.Path, owner);
  }
  void Clear() {
    ByFile.clear();
    ByEntry.clear();
    ByPath.clear();
  }
  // An owner other than `except` whose key is the same file as `key`;
  // `except` itself when there is none.
  TOwner Find(const TFileKey& key, TOwner except) const {
    const TOwner* other = nullptr;
    if (key.File)
      other = AnyBut(ByFile, *key.File, &except);
    if (!other && key.Entry)
      other = AnyBut(ByEntry, *key.Entry, &except);
    if (!other && !key.Path.empty())
      other = AnyBut(ByPath, key.Path, &except);
    return other ? *other : except;
  }
  // Whether any owner's key is the same file as `key`.
  bool Contains(const TFileKey& key) const {
    return (key.File && ByFile.contains(*key.File)) ||
           (key.Entry && ByEntry.contains(*key.Entry)) ||
           (!key.Path.empty() && ByPath.contains(key.Path));
  }

private:
  using TOwnerSet = std::unordered_multiset<TOwner>;
  struct TPartHash {
    std::size_t operator()(const TFileId& file) const noexcept {
      return std::hash<uint64_t>{}(file.Inode * 31 + file.Device);
    }
    std::size_t operator()(const TFolderEntry& entry) const noexcept {
      return (*this)(entry.Folder) ^ std::hash<std::string>{}(entry.Name);
    }
    std::size_t operator()(const std::string& path) const noexcept {
      return std::hash<std::string>{}(path);
    }
  };
  template <class TPart> using TOwnersBy = std::unordered_map<TPart, TOwnerSet, TPartHash>;

  template <class TPart>
  static void EraseOne(TOwnersBy<TPart>& owners, const TPart& part, TOwner owner) {
    const auto found = owners.find(part);
    if (found == owners.end())
      return;
    if (const auto one = found->second.find(owner); one != found->second.end())
      found->second.erase(one);
    if (found->second.empty())
      owners.erase(found);
  }
  // An owner of `part` other than `*except`, or nullptr. `except` is among
  // a part's owners at most once, so this looks at two owners at most.
  template <class TPart>
  static const TOwner* AnyBut(const TOwnersBy<TPart>& owners, const TPart& part,
                              const TOwner* except) {
    const auto found = owners.find(part);
    if (found == owners.end())
      return nullptr;
    for (const TOwner& owner : found->second)
      if (owner != *except)
        return &owner;
    return nullptr;
  }

  TOwnersBy<TFileId> ByFile;
  TOwnersBy<TFolderEntry> ByEntry;
  TOwnersBy<std::string> ByPath;
};

// The file `path` names once every symbolic link on the way to it is
// followed; a link to nothing leads to the name it points at. Empty with
// errno = ELOOP for a loop.
std::string FollowLinks(std::string path);

// The folder part of a path ("." when it has none) and its last part.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

} // namespace platform
