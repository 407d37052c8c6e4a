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

// The header line and one tab-separated line per row, texts as the list view shows them, then
// the columns named in `more`, each row's values of them in `values`.
void PrintTable(std::ostream& out, const std::vector<ItemRow>& rows,
                const std::vector<std::string>& more = {},
                const std::vector<std::vector<std::string>>& values = {});

}  // namespace satchelry::cli
