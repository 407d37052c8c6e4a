// satchelry-cli: the editor's commands for scripts. Parsing and printing only; every rule
// lives in the core.

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/listing.h"
#include "model/opencharacter.h"
#include "platform/qtfileservice.h"

namespace satchelry::cli {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Report(const Error& error) {
  std::cerr << error.message << '\n';
  return kFailed;
}

int List(FileService& files, const std::string& character, bool json) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  const ItemTable& table = opened->table;
  if (!table.state.writable) std::cerr << ReadOnlyMessage(table.state) << '\n';
  if (!json) {
    PrintTable(std::cout, table.rows);
    return 0;
  }
  nlohmann::json out;
  out["path"] = table.state.path;
  out["list_offset"] = table.state.listOffset;
  out["count"] = table.state.itemCount;
  out["writable"] = table.state.writable;
  out["items"] = nlohmann::json::array();
  for (const ItemRow& row : table.rows) {
    out["items"].push_back(ItemJson(row, std::stoull(row.sourceOffset), opened->image));
  }
  std::cout << out.dump(2) << '\n';
  return 0;
}

int Run(int argc, char** argv) {
  CLI::App app{"Lists and edits the items of Diablo II character saves (1.00 to 1.06).",
               "satchelry-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "satchelry-cli 0.4");

  std::string character;
  bool json = false;
  auto* list = app.add_subcommand("list", "Print the item table of a character");
  list->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  list->add_flag("--json", json, "Print JSON instead of tab-separated text");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  QtFileService files;
  if (list->parsed()) return List(files, character, json);
  return kUsage;
}

}  // namespace
}  // namespace satchelry::cli

int main(int argc, char** argv) { return satchelry::cli::Run(argc, argv); }
