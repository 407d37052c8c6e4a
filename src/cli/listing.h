#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>

#include "model/itemtable.h"

namespace satchelry::cli {

// One item as `list --json` and `show --json` print it, from the row's own record; `offset` is
// where the record lies in its file.
nlohmann::json ItemJson(const ItemRow& row, std::size_t offset);
// The JSON text printed: two spaces of indent, invalid UTF-8 replaced.
std::string JsonText(const nlohmann::json& value);

// The header line and one tab-separated line per row, texts as the list view shows them.
void PrintTable(std::ostream& out, const std::vector<ItemRow>& rows, bool withName = false,
                const std::vector<std::string>& names = {});

}  // namespace satchelry::cli
