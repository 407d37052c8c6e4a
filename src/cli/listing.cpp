#include "cli/listing.h"

#include "editing/position.h"

namespace satchelry::cli {
namespace {

template <typename T>
nlohmann::json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json ItemJson(const ItemRow& row, std::size_t offset,
                        std::span<const std::uint8_t> image) {
  const RecordFields fields = ReadRecordFields(image, offset);
  nlohmann::json item;
  item["id"] = std::stoll(row.id);
  // A text comes from a field that lies past the end of the file when that field is missing.
  const auto text = [](const std::string& value, bool present) {
    return present ? nlohmann::json(value) : nlohmann::json(nullptr);
  };
  item["base"] = text(row.base, fields.typeWord.has_value());
  item["style"] = text(row.style, fields.quality.has_value());
  item["location"] = text(row.location, fields.location.has_value());
  item["dmax"] = text(row.dmax, fields.maxDurability.has_value());
  item["dact"] = text(row.dact, fields.currentDurability.has_value());
  item["offset"] = offset;
  item["container"] = fields.containerCode && fields.containerWord
                          ? nlohmann::json(ContainerName(
                                ContainerOf(*fields.containerCode, *fields.containerWord)))
                          : nlohmann::json(nullptr);
  item["row"] = OrNull(fields.row);
  item["column"] = OrNull(fields.column);
  item["identified"] = OrNull(fields.identified);
  item["socketed"] = OrNull(fields.socketed);
  return item;
}

void PrintTable(std::ostream& out, const std::vector<ItemRow>& rows, bool withName,
                const std::vector<std::string>& names) {
  out << "ID\tItem base\tStyle\tLocation\tDMAX\tDACT" << (withName ? "\tName" : "") << '\n';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ItemRow& row = rows[i];
    out << row.id << '\t' << row.base << '\t' << row.style << '\t' << row.location << '\t'
        << row.dmax << '\t' << row.dact;
    if (withName) out << '\t' << (i < names.size() ? names[i] : std::string{});
    out << '\n';
  }
}

}  // namespace satchelry::cli
