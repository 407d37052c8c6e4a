#pragma once

// The words a write's version is kept under in the history, and that Undo and Redo are named
// after: "Move item 3 (Scale Mail) to the Stash, column 2, row 1".

#include <string>
#include <vector>

#include "editing/position.h"
#include "model/itemtable.h"

namespace satchelry {

std::string SaveOperation(const ItemTable& table);
std::string DeleteOperation(const ItemTable& table, const std::vector<std::string>& ids);
std::string MoveOperation(const ItemTable& table, int row, Container container, Cell place);
std::string MoveToPageOperation(const ItemTable& table, int row, std::size_t page, Cell place);
std::string PlaceOperation(const std::string& itemFile, Container container, Cell place);
std::string AddOperation(const std::string& itemFile, Container container, Cell place);
std::string EditOperation(const ItemTable& table, int row);
std::string ExtractOperation(const ItemTable& table, int row);
std::string TransferOperation(const std::string& source);
inline constexpr const char* kSavePictureWords = "Save a picture of the character's items";

}  // namespace satchelry
