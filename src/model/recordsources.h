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

  // What a copy of the row moves: its record and those in its sockets, which must lie wholly
  // in its file and begin with "JM", and the byte after them.
  [[nodiscard]] Result<Bytes> CopyOf(const ItemRow& row);
  // The fields of the row's record, read by the layout its bits give.
  [[nodiscard]] Result<RecordFields> FieldsOf(const ItemRow& row);
  // True when the row's record is read by its bits: in an item file, or in a game save.
  bool ByBits(const ItemRow& row) const;

 private:
  Result<const Bytes*> ImageOf(const std::string& path);

  FileService& files_;
  const CharacterState& state_;
  std::map<std::string, Bytes> itemFiles_;
};

}  // namespace satchelry
