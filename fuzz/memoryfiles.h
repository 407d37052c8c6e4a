/*
 * Keeps whole files in one map from path to bytes, which a fuzz target fills before a call and
 * compares after it. Every operation works on that map with the path as an exact key, so "a/b" and
 * "a//b" are two files, and folders exist only as prefixes of keys.
 */
#pragma once

// A file service over files held in memory, for the fuzz targets: no disk, nothing left over.

#include <map>
#include <string>

#include "model/fileservice.h"

namespace satchelry::fuzz {

class MemoryFiles : public FileService {
 public:
  std::map<std::string, Bytes> files;

  Result<Bytes> ReadAll(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) return Fail(ErrorCode::kFileAccess, "no such file");
    return found->second;
  }
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override {
    files[path] = data;
    return {};
  }
  // A taken destination fails before the source is looked up, so a refused copy changes nothing.
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override {
    if (files.count(to) != 0) return Fail(ErrorCode::kFileAccess, "exists");
    auto source = ReadAll(from);
    if (!source) return std::unexpected(source.error());
    files[to] = *source;
    return {};
  }
  Result<void> Remove(const std::string& path) override {
    if (files.erase(path) == 0) return Fail(ErrorCode::kFileAccess, "no such file");
    return {};
  }
  Result<std::uint64_t> Length(const std::string& path) override {
    auto image = ReadAll(path);
    if (!image) return std::unexpected(image.error());
    return image->size();
  }
  bool Exists(const std::string& path) override { return files.count(path) != 0; }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  // Paths are names here: no disk is looked at.
  std::string ResolvedPath(const std::string& path) override { return path; }
  // Nothing to record: writing "a/b" needs no "a" first.
  Result<void> CreateFolders(const std::string&) override { return {}; }
  // An unknown folder gives an empty list, not an error; names come in the map's sorted order.
  Result<std::vector<std::string>> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      // Direct children only: for "excel", "excel/a.txt" gives "a.txt", while "excel/x/a.txt" and
      // a bare "excel/" are passed over.
      if (name.size() > path.size() + 1 && name.starts_with(path + "/") &&
          name.find('/', path.size() + 1) == std::string::npos) {
        names.push_back(name.substr(path.size() + 1));
      }
    }
    return names;
  }
};

}  // namespace satchelry::fuzz
