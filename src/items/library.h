#pragma once

// An item library: a folder of item files (a pack players trade, thousands of files in folders
// of their own), each file read once and described; files that do not read are listed apart
// with the reason, never failing the whole folder.

#include <string>
#include <string_view>
#include <vector>

#include "model/error.h"
#include "model/fileservice.h"
#include "model/nametables.h"

namespace satchelry {

struct LibraryItem {
  std::string path;     // the file, as found under the folder
  std::string folder;   // its folder relative to the library's ("" for the top)
  std::string file;     // its own name
  std::string name;     // the name the file gives the item, or its Item base
  std::string rarity;   // the Style column's words ("Unique item (gold)")
  int quality = -1;     // its rarity index, -1 for a record that holds none
  std::string type;     // the Item base of its type
  ItemSize size{1, 1};  // height and width in cells
  bool sizeKnown = false;
  std::string readAs;  // the versions its records read as, the one taken first
};

struct UnreadFile {
  std::string path;
  std::string why;
};

struct ItemLibrary {
  std::string folder;
  std::vector<LibraryItem> items;  // in the order of their paths
  std::vector<UnreadFile> unread;
};

// Every file whose name ends in ".d2i" under `folder` and its folders, in path order; a folder
// reached again through a link is walked once. Refused only when `folder` itself cannot be
// listed.
[[nodiscard]] Result<ItemLibrary> OpenItemLibrary(FileService& files, const std::string& folder);

// True when every word of `search` is found, case aside, in the item's path, name, rarity,
// type, size ("2x3") or versions; an empty search finds everything.
bool LibraryItemMatches(const LibraryItem& item, std::string_view search);

}  // namespace satchelry
