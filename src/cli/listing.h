#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <optional>
#include <span>

#include "model/itemtable.h"

namespace satchelry::cli {

// One item as `list --json` and `show --json` print it: its record at `offset` of `image`,
// read by its bits where `byBits` (a game save, an item file); `parent` is the ID of the item
// whose socket holds it, if any.
nlohmann::json ItemJson(const ItemRow& row, std::size_t offset, std::span<const std::uint8_t> image,
                        bool byBits, const std::optional<std::string>& parent);

// The header line and one tab-separated line per row, texts as the list view shows them.
void PrintTable(std::ostream& out, const std::vector<ItemRow>& rows, bool withName = false,
                const std::vector<std::string>& names = {});

}  // namespace satchelry::cli
