#pragma once

#include <map>
#include <string>

#include "model/itemtable.h"
#include "model/fileservice.h"

namespace satchelry {

// Where the rows' records are read from during one command: the open character's bytes as
// this editor last read or wrote them (never a second read, which could meet another
// version), and each item file a row comes from, read once.
class RecordSources {
 public:
  RecordSources(FileService& files, const CharacterState& state) : files_(files), state_(state) {}

  // The 28 bytes a copy of the row moves: its record, which must lie wholly in its file and
  // begin with "JM", and the byte after it.
  [[nodiscard]] Result<Bytes> CopyOf(const ItemRow& row);

 private:
  Result<const Bytes*> ImageOf(const std::string& path);

  FileService& files_;
  const CharacterState& state_;
  std::map<std::string, Bytes> itemFiles_;
};

}  // namespace satchelry
