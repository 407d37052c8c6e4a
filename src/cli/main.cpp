// satchelry-cli: the editor's commands for scripts. Parsing and printing only; every rule
// lives in the core.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>

#include "cli/listing.h"
#include "commands/commands.h"
#include "editing/positionedit.h"
#include "editing/properties.h"
#include "history/history.h"
#include "history/historyfileservice.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"

namespace satchelry::cli {
namespace {

// The exit code tells what happened to the files: 0 the change is in place, 1 nothing was
// written, 3 the new file is in place but could not be confirmed on the disk.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kUnconfirmed = 3;

int Report(const Error& error) {
  std::cerr << error.message << '\n';
  return error.code == ErrorCode::kUnconfirmed ? kUnconfirmed : kFailed;
}

int List(FileService& files, const std::string& character, bool json) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  const ItemTable& table = *opened;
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
  for (const ItemRow& row : table.rows) out["items"].push_back(ItemJson(row, row.offset));
  std::cout << JsonText(out) << '\n';
  return 0;
}

int Extract(HistoryFileService& files, const std::string& character, const std::string& id,
            const std::string& destination, const std::optional<std::string>& name, bool force) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  const auto row = RowOfId(*opened, id);
  if (!row) return Report(row.error());
  const std::string itemName =
      name.value_or(TextsOf(opened->rows[static_cast<std::size_t>(*row)]).base);
  auto extracted = commands::Extract(files, *opened, *row, destination, itemName,
                                     force ? Replace::kYes : Replace::kNo);
  if (!extracted && extracted.error().code == ErrorCode::kDestinationExists) {
    std::cerr << extracted.error().message << " Add --force to replace it.\n";
    return kFailed;
  }
  if (!extracted) return Report(extracted.error());
  std::cout << "Item exported to file :" << destination << '\n';
  return 0;
}

int Show(FileService& files, const std::string& itemFile, bool json) {
  auto content = ReadItemFile(files, itemFile);
  if (!content) return Report(content.error());
  // The item's row as a list shows it, with its own texts rather than its name as its base.
  ItemRow row = RowsOfItemFile(*content, itemFile, 0).front();
  row.itemName.reset();
  if (!json) {
    PrintTable(std::cout, {row}, true, {content->name});
    return 0;
  }
  nlohmann::json out = ItemJson(row, 0);
  out["name"] = content->name;
  std::cout << JsonText(out) << '\n';
  return 0;
}

int Save(HistoryFileService& files, const std::string& character) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  auto saved = commands::Save(files, *opened);
  if (!saved) return Report(saved.error());
  std::cout << "Your character has been recompiled with success !\n";
  return 0;
}

int Delete(HistoryFileService& files, const std::string& character,
           const std::vector<std::string>& ids) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  auto saved = commands::DeleteAndSave(files, *opened, ids);
  if (!saved) return Report(saved.error());
  std::cout << "Your character has been recompiled with success !\n";
  return 0;
}

const std::map<std::string, Container> kContainers = {{"inventory", Container::kInventory},
                                                      {"stash", Container::kStash},
                                                      {"belt", Container::kBelt},
                                                      {"cube", Container::kHoradrimCube}};

int Add(HistoryFileService& files, const std::string& character, const std::string& itemFile,
        const std::string& container, int column, int row) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  auto added = commands::Add(files, *opened, itemFile, kContainers.at(container), {row, column});
  if (!added) return Report(added.error());
  std::cout << "Your character has been recompiled with success !\n";
  return 0;
}

int Move(HistoryFileService& files, const std::string& character, const std::string& id,
         const std::string& container, int column, int row) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  const auto index = RowOfId(*opened, id);
  if (!index) return Report(index.error());
  auto moved = commands::Move(files, *opened, *index, kContainers.at(container), {row, column});
  if (!moved) return Report(moved.error());
  std::cout << kPositionSaved << '\n';
  return 0;
}

int Edit(HistoryFileService& files, const std::string& character, const std::string& id,
         const PropertyOptions& options) {
  auto opened = OpenCharacter(files, character);
  if (!opened) return Report(opened.error());
  const auto index = RowOfId(*opened, id);
  if (!index) return Report(index.error());
  if (auto edited = commands::Edit(files, *opened, *index, options); !edited)
    return Report(edited.error());
  std::cout << kItemUpdated << '\n';
  return 0;
}

int Transfer(HistoryFileService& files, const std::string& source, const std::string& destination) {
  if (auto moved = commands::Transfer(files, source, destination); !moved)
    return Report(moved.error());
  std::cout << kTransferDone << '\n';
  return 0;
}

int ListHistory(History& history, const std::string& file, bool json) {
  auto versions = history.Versions(file);
  if (!versions) return Report(versions.error());
  if (!json) {
    std::cout << "Version\tTime\tState\tOperation\n";
    for (const Version& v : *versions) {
      std::cout << v.number << '\t' << v.time << '\t' << VersionState(v) << '\t' << v.operation
                << '\n';
    }
    return 0;
  }
  nlohmann::json out;
  out["path"] = file;
  out["versions"] = nlohmann::json::array();
  for (const Version& v : *versions) {
    out["versions"].push_back({{"number", v.number},
                               {"time", v.time},
                               {"operation", v.operation},
                               {"undone", v.undone},
                               {"state", VersionState(v)},
                               {"before_size", v.beforeSize},
                               {"before_sha256", v.beforeHash},
                               {"after_size", v.afterSize},
                               {"after_sha256", v.afterHash}});
  }
  std::cout << JsonText(out) << '\n';
  return 0;
}

int TakeBack(const Result<Version>& done, const char* said) {
  if (!done) return Report(done.error());
  std::cout << said << done->operation << '\n';
  return 0;
}

std::optional<bool> YesNo(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  return *answer == "yes";
}

int Run(int argc, char** argv) {
  CLI::App app{"Lists and edits the items of Diablo II character saves (1.00 to 1.06).",
               "satchelry-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "satchelry-cli 0.4");
  // Before or after the command's own words.
  app.fallthrough();
  double wait = 10;
  app.add_option("--wait", wait,
                 "Seconds to wait for another program that is writing the file (default 10)")
      ->check(CLI::Range(0.0, 3600.0));
  bool noHistory = false;
  app.add_flag("--no-history", noHistory,
               "Write without keeping the replaced version in the history");
  std::size_t keep = kDefaultVersionsKept;
  app.add_option("--keep-versions", keep, "Versions of each file the history keeps (default 100)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));

  std::string character;
  bool json = false;
  auto* list = app.add_subcommand("list", "Print the item table of a character");
  list->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  list->add_flag("--json", json, "Print JSON instead of tab-separated text");

  std::string id, destination, itemFile;
  std::optional<std::string> name;
  auto* extract = app.add_subcommand("extract", "Write one item of a character to an item file");
  extract->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  extract->add_option("ID", id, "The item's ID, as list prints it")->required();
  extract->add_option("DESTINATION", destination, "The item file to write (.d2i)")->required();
  extract->add_option("--name", name, "The item name stored in the file (default: its Item base)");
  bool force = false;
  extract->add_flag("--force", force, "Replace DESTINATION when it exists");

  auto* show = app.add_subcommand("show", "Print the item held by an item file");
  show->add_option("ITEMFILE", itemFile, "The item file (.d2i)")->required();
  show->add_flag("--json", json, "Print JSON instead of tab-separated text");

  auto* save = app.add_subcommand("save", "Rebuild a character from its own items, unchanged");
  save->add_option("CHARACTER", character, "The character file (.d2s)")->required();

  std::vector<std::string> ids;
  auto* remove = app.add_subcommand("delete", "Remove items from a character and save it");
  remove->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  remove->add_option("ID", ids, "The IDs of the items, as list prints them")->required();

  std::string container = "inventory";
  int column = 0, row = 0;
  auto* add = app.add_subcommand("add", "Add an item file's item to a character and save it");
  add->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  add->add_option("ITEMFILE", itemFile, "The item file (.d2i); it is not changed")->required();
  add->add_option("--container", container, "inventory or stash (default: inventory)")
      ->check(CLI::IsMember({"inventory", "stash"}));
  add->add_option("--column", column, "The column of the item's top-left cell (default 0)");
  add->add_option("--row", row, "The row of the item's top-left cell (default 0)");

  auto* move = app.add_subcommand("move", "Write a new place into an item's record");
  move->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  move->add_option("ID", id, "The item's ID, as list prints it")->required();
  move->add_option("--container", container, "inventory, stash, belt or cube")
      ->required()
      ->check(CLI::IsMember({"inventory", "stash", "belt", "cube"}));
  move->add_option("--column", column, "The column of the item's top-left cell")->required();
  move->add_option("--row", row, "The row of the item's top-left cell")->required();

  PropertyOptions properties;
  std::optional<std::string> identified, socketed;
  auto* edit = app.add_subcommand("edit", "Change an item's rarity, flags and durabilities");
  edit->add_option("CHARACTER", character, "The character file (.d2s)")->required();
  edit->add_option("ID", id, "The item's ID, as list prints it")->required();
  edit->add_option("--rarity", properties.rarity, "A rarity's name, or its index from 0 to 7");
  edit->add_option("--identified", identified, "yes or no")->check(CLI::IsMember({"yes", "no"}));
  edit->add_option("--socketed", socketed, "yes or no")->check(CLI::IsMember({"yes", "no"}));
  edit->add_option("--max", properties.maxDurability,
                   "Maximum durability, 0 to 255 (0: indestructible)");
  edit->add_option("--current", properties.currentDurability, "Current durability, 0 to 255");

  std::string source, target;
  auto* transfer = app.add_subcommand("transfer", "Copy one character's item list over another's");
  transfer->add_option("SOURCE", source, "The character whose items are copied (.d2s)")->required();
  transfer->add_option("DESTINATION", target, "The character that receives them (.d2s)")
      ->required();

  std::string file;
  auto* history =
      app.add_subcommand("history", "List the versions of a file this program replaced");
  history->add_option("FILE", file, "The character or item file")->required();
  history->add_flag("--json", json, "Print JSON instead of tab-separated text");
  auto* undo = app.add_subcommand("undo", "Take back the last write of a file");
  undo->add_option("FILE", file, "The character or item file")->required();
  auto* redo = app.add_subcommand("redo", "Write again the last write taken back");
  redo->add_option("FILE", file, "The character or item file")->required();
  std::uint64_t number = 0;
  auto* restore =
      app.add_subcommand("restore", "Write a version of the history back, as a new version");
  restore->add_option("FILE", file, "The character or item file")->required();
  restore->add_option("N", number, "The version's number, as history prints it")->required();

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

  SystemFileService files;
  bool told = false;
  files.SetLockWait(std::chrono::milliseconds(static_cast<long long>(wait * 1000)),
                    {.waiting =
                         [&](const std::string& path) {
                           if (!told) {
                             std::cerr << "Another program is writing \"" << path
                                       << "\"; waiting for it to finish (at most " << wait
                                       << " seconds).\n";
                             told = true;
                           }
                           return true;
                         },
                     .over = {}});
  History versions(
      files, {.folder = DefaultHistoryFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
              .enabled = !noHistory,
              .keep = keep});
  HistoryFileService tracked(files, versions);
  int result = kUsage;
  if (list->parsed()) result = List(files, character, json);
  if (extract->parsed()) result = Extract(tracked, character, id, destination, name, force);
  if (show->parsed()) result = Show(files, itemFile, json);
  if (save->parsed()) result = Save(tracked, character);
  if (remove->parsed()) result = Delete(tracked, character, ids);
  if (add->parsed()) result = Add(tracked, character, itemFile, container, column, row);
  if (move->parsed()) result = Move(tracked, character, id, container, column, row);
  if (transfer->parsed()) result = Transfer(tracked, source, target);
  if (edit->parsed()) {
    properties.identified = YesNo(identified);
    properties.socketed = YesNo(socketed);
    result = Edit(tracked, character, id, properties);
  }
  if (history->parsed()) result = ListHistory(versions, file, json);
  if (undo->parsed()) result = TakeBack(versions.Undo(file), "Undone: ");
  if (redo->parsed()) result = TakeBack(versions.Redo(file), "Redone: ");
  if (restore->parsed()) result = TakeBack(versions.Restore(file, number), "Done: ");
  std::cout.flush();
  if (!std::cout) {
    // A listing that never arrived is a failure. A command that changed a file did its work
    // all the same: its exit code says so, and a script must not repeat it.
    if (list->parsed() || show->parsed() || history->parsed()) {
      std::cerr << "The output could not be written.\n";
      return kFailed;
    }
    std::cerr << "The outcome could not be printed: standard output cannot be written. The exit "
                 "code tells it.\n";
  }
  return result;
}

}  // namespace
}  // namespace satchelry::cli

int main(int argc, char** argv) {
  satchelry::IgnoreSignalsThatEndAWrite();
  return satchelry::cli::Run(argc, argv);
}
