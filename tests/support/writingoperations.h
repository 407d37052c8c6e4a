#pragma once

// Every operation that writes a file, on one small set of files: the fault-injection and the
// history tests run each of them.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/fileservice.h"
#include "model/itemtable.h"
#include "support/fixtures.h"

namespace satchelry::test {

struct WritingOperation {
  const char* name;
  // Runs the operation on the table (a copy the test compares afterwards).
  std::function<Result<void>(FileService&, ItemTable&)> run;
};

// Every file's bytes by path; none for a file that does not exist.
using Snapshot = std::map<std::string, std::optional<Bytes>>;

// A signed save of five items (Hero.d2s), an item file (ring.d2i) whose place is free, a
// second character (Other.d2s), and the names of an item file and a backup not yet made.
class WritingFiles {
 public:
  explicit WritingFiles(const TempDir& dir);
  // Lays every file anew.
  void Lay() const;
  // Hero.d2s opened, its second row deleted and the ring added as a sixth row.
  ItemTable Table(FileService& files) const;
  Snapshot Take() const;
  const std::vector<std::string>& Paths() const { return paths_; }
  // The nine writing operations on these files.
  std::vector<WritingOperation> Operations() const;

 private:
  const TempDir& dir_;
  std::vector<std::string> paths_;
};

}  // namespace satchelry::test
