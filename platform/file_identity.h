// Which file on disk a name means, whatever its spelling: relative or
// absolute paths, symbolic links and hard links to one file all give the
// same identity. A name that does not exist yet is identified by its folder
// and its last part, so two spellings of one file still to be written match.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  // Empty for an existing file; the name in the folder (Device, Inode) for
  // one that does not exist yet.
  std::string Leaf;
  bool operator==(const TFileIdentity&) const = default;
};

struct TFileIdentityHash {
  std::size_t operator()(const TFileIdentity& identity) const noexcept {
    return std::hash<uint64_t>{}(identity.Inode * 31 + identity.Device) ^
           std::hash<std::string>{}(identity.Leaf);
  }
};

// The identity of the file `path` opens or would create (a dangling link
// leads to the file it would create); empty when not even its folder exists.
std::optional<TFileIdentity> IdentityOfPath(const std::string& path);

// The identity of an open descriptor's file; empty for a closed descriptor.
std::optional<TFileIdentity> IdentityOfDescriptor(int fd);

// The folder part of a path ("." when it has none) and its last part.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

} // namespace platform
