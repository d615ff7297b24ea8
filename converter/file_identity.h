// What tells two file names apart, for the converter's rule that no two
// tasks write one file and no task writes another task's input. A task's
// names are looked up once, when they are given, and kept in an index, so
// checking a new name against a long list costs neither a system call nor a
// comparison per task.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace converter {

struct TFileKey {
  std::string Path; // absolute, with links and "." / ".." resolved as far as it exists
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};

TFileKey FileKey(const std::string& name);

// The same file on disk when both existed when their keys were made (hard
// links and symbolic links included); otherwise the same resolved path.
bool SameFile(const TFileKey& a, const TFileKey& b);

// Keys of many owners (tasks), searched for one that is the same file as a
// given key by SameFile's rule without comparing with each: by device and
// inode where the file existed, by resolved path otherwise. Many owners may
// share a key (one input in many tasks); adding, removing and finding cost
// the same however many there are.
template <class TOwner> class TFileKeyIndex {
public:
  void Add(const TFileKey& key, TOwner owner) {
    if (key.Exists)
      ByFile[FileOf(key)].insert(owner);
    if (!key.Path.empty())
      ByPath[key.Path].Of(key.Exists).insert(owner);
  }
  void Remove(const TFileKey& key, TOwner owner) {
    if (key.Exists)
      if (auto found = ByFile.find(FileOf(key)); found != ByFile.end()) {
        EraseOne(found->second, owner);
        if (found->second.empty())
          ByFile.erase(found);
      }
    if (!key.Path.empty())
      if (auto found = ByPath.find(key.Path); found != ByPath.end()) {
        EraseOne(found->second.Of(key.Exists), owner);
        if (found->second.Existing.empty() && found->second.Missing.empty())
          ByPath.erase(found);
      }
  }
  void Clear() {
    ByFile.clear();
    ByPath.clear();
  }
  // An owner other than `except` with a key that SameFile matches with
  // `key`; `except` itself when there is none.
  TOwner Find(const TFileKey& key, TOwner except) const {
    if (key.Exists)
      if (auto found = ByFile.find(FileOf(key)); found != ByFile.end())
        if (const TOwner* other = AnyBut(found->second, except))
          return *other;
    // A key of a name that did not exist matches by its path any other key;
    // one of an existing file, only the keys of names that did not exist.
    if (!key.Path.empty())
      if (auto found = ByPath.find(key.Path); found != ByPath.end()) {
        if (const TOwner* other = AnyBut(found->second.Missing, except))
          return *other;
        if (!key.Exists)
          if (const TOwner* other = AnyBut(found->second.Existing, except))
            return *other;
      }
    return except;
  }

private:
  using TOwnerSet = std::unordered_multiset<TOwner>;
  using TFile = std::pair<dev_t, ino_t>;
  struct TFileHash {
    std::size_t operator()(const TFile& file) const noexcept {
      return std::hash<uint64_t>{}(static_cast<uint64_t>(file.second) * 31 +
                                   static_cast<uint64_t>(file.first));
    }
  };
  // The owners of one path, by whether the file existed when their key was made.
  struct TPathOwners {
    TOwnerSet Existing;
    TOwnerSet Missing;
    TOwnerSet& Of(bool exists) { return exists ? Existing : Missing; }
  };
  static TFile FileOf(const TFileKey& key) { return {key.Device, key.Inode}; }
  static void EraseOne(TOwnerSet& owners, TOwner owner) {
    if (auto found = owners.find(owner); found != owners.end())
      owners.erase(found);
  }
  // `except` is in a set at most once, so this looks at two owners at most.
  static const TOwner* AnyBut(const TOwnerSet& owners, TOwner except) {
    for (const TOwner& owner : owners)
      if (owner != except)
        return &owner;
    return nullptr;
  }

  std::unordered_map<TFile, TOwnerSet, TFileHash> ByFile;
  std::unordered_map<std::string, TPathOwners> ByPath;
};

} // namespace converter
