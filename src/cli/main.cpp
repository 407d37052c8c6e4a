// satchelry-cli: the editor's commands for scripts. Parsing and printing only; every rule
// lives in the core.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "cli/listing.h"
#include "commands/commands.h"
#include "editing/grid.h"
#include "editing/positionedit.h"
#include "editing/properties.h"
#include "history/history.h"
#include "history/historyfileservice.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "items/library.h"
#include "model/gamesave.h"
#include "model/laterrecord.h"
#include "model/opencharacter.h"
#include "model/stashfile.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"

namespace satchelry::cli {
namespace {

// The exit code tells what happened to the files: 0 the change is in place, 1 nothing was
// written, 3 the new file is in place but could not be confirmed on the disk.
constexpr int kFailed = 1;
// Given when the command line does not parse, which is before any command has run.
constexpr int kUsage = 2;
constexpr int kUnconfirmed = 3;

// Prints the error on the error stream, which keeps it out of output that a script parses, and
// turns it into the exit code: kUnconfirmed gives 3, every other error gives 1.
int Report(const Error& error) {
  std::cerr << error.message << '\n';
  return error.code == ErrorCode::kUnconfirmed ? kUnconfirmed : kFailed;
}

// Takes the plain file service, as it writes nothing, and prints the rows as a table or as one
// JSON object. A file that cannot be written back is still listed with exit code 0; the message
// about it goes to the error stream, so the output stays parseable.
int List(FileService& files, const std::string& character, bool json) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  const ItemTable& table = *opened;
  if (!table.state.writable) std::cerr << ReadOnlyMessage(table.state) << '\n';
  const bool paged = HasPages(table.state.stash);
  if (!json) {
    // A stash of pages gives each item's page, from 1 as the game numbers them.
    std::vector<std::vector<std::string>> pages;
    // Every row gets an entry, also one without a page, because PrintTable pairs rows and values
    // by index. A page index of 0 is printed as 1, a missing one as an empty text.
    for (const ItemRow& row : table.rows)
      pages.push_back({row.page ? std::to_string(*row.page + 1) : std::string{}});
    // Without pages the list of extra columns is empty, and PrintTable then never looks at the
    // values collected above.
    PrintTable(std::cout, table.rows,
               paged ? std::vector<std::string>{"Page"} : std::vector<std::string>{}, pages);
    return 0;
  }
  nlohmann::json out;
  out["path"] = table.state.path;
  out["stash"] = table.state.stash == StashKind::kNone
                     ? nlohmann::json(nullptr)
                     : nlohmann::json(StashKindName(table.state.stash));
  out["list_offset"] = table.state.listOffset;
  out["count"] = table.state.itemCount;
  out["writable"] = table.state.writable;
  // Version 105 tells its edition: 1 classic, 2 expansion, 3 Reign of the Warlock.
  out["edition"] = table.state.edition ? nlohmann::json(*table.state.edition) : nullptr;
  out["items"] = nlohmann::json::array();
  for (const ItemRow& row : table.rows) {
    nlohmann::json item = ItemJson(row, row.offset);
    // The key appears only when the file has pages, and is null for an item that lies on none, so
    // a script can tell the two cases apart.
    if (paged) item["page"] = row.page ? nlohmann::json(*row.page + 1) : nlohmann::json(nullptr);
    out["items"].push_back(std::move(item));
  }
  if (paged) {
    out["pages"] = nlohmann::json::array();
    const auto& frame = table.state.stashFrame;
    // The frame is optional: without one the loop does not run and "pages" stays an empty array.
    for (std::size_t p = 0; frame && p < frame->pages.size(); ++p) {
      const StashPage& page = frame->pages[p];
      nlohmann::json entry = {{"page", p + 1}, {"items", page.items}};
      // The keys of a page depend on the kind of stash, so a reader of the JSON has to look at
      // "stash" first: gold and type for a shared stash, name and flags for the other kinds with
      // pages.
      if (table.state.stash == StashKind::kSharedStash) {
        entry["gold"] = page.gold;
        entry["type"] = page.type;
      } else {
        entry["name"] = page.name;
        entry["flags"] = page.flags ? nlohmann::json(*page.flags) : nlohmann::json(nullptr);
      }
      out["pages"].push_back(std::move(entry));
    }
    // Left out altogether, not null, when the frame holds no shared gold.
    if (frame && frame->sharedGold) out["shared_gold"] = *frame->sharedGold;
  }
  std::cout << JsonText(out) << '\n';
  return 0;
}

// Finds the row by its ID and writes that item to a file of its own. Without a name from the
// command line the row's base text is handed on as the name. The destination is replaced only when
// force is set.
int Extract(HistoryFileService& files, const std::string& character, const std::string& id,
            const std::string& destination, const std::optional<std::string>& name, bool force,
            ItemFileFormat format) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  const auto row = RowOfId(*opened, id);
  if (!row) return Report(row.error());
  const std::string itemName =
      name.value_or(TextsOf(opened->rows[static_cast<std::size_t>(*row)]).base);
  auto extracted = commands::Extract(files, *opened, *row, destination, itemName,
                                     force ? Replace::kYes : Replace::kNo, format);
  // This one error is printed here and not through Report, because the advice names an option that
  // only the command line has.
  if (!extracted && extracted.error().code == ErrorCode::kDestinationExists) {
    std::cerr << extracted.error().message << " Add --force to replace it.\n";
    return kFailed;
  }
  if (!extracted) return Report(extracted.error());
  std::cout << "Item exported to file :" << destination << '\n';
  return 0;
}

// Reads an item file and prints its item in the form List uses for a row, with the name and the
// versions it reads as added to it.
int Show(FileService& files, const std::string& itemFile, bool json) {
  auto content = commands::ReadItem(files, itemFile);
  if (!content) return Report(content.error());
  // The item's row as a list shows it, with its own texts rather than its name as its base.
  ItemRow row = RowsOfItemFile(*content, itemFile, 0).front();
  row.itemName.reset();
  // The versions the records read as: the one taken first.
  const ItemFileRecords& records = content->records;
  // readsAs can be empty; the version taken is then the only entry, so the text built below names
  // at least one version.
  std::vector<std::uint32_t> versions = records.readsAs;
  if (versions.empty()) versions.push_back(records.saveVersion);
  std::string readAs;
  for (const std::uint32_t v : versions) {
    // Entries are joined with a comma and a blank, without one in front of the first. Version 0
    // stands for the saves of 1.00 to 1.06 and has no name in LaterKindName's terms here, so it is
    // written out.
    readAs += std::string(readAs.empty() ? "" : ", ") + (v == 0 ? "1.00-1.06" : LaterKindName(v));
  }
  if (!json) {
    PrintTable(std::cout, {row}, {"Name", "Read as"}, {{content->name, readAs}});
    return 0;
  }
  nlohmann::json out = ItemJson(row, 0);
  out["name"] = content->name;
  out["format"] = records.bare ? "bare" : "satchelry";
  out["read_as"] = records.saveVersion == 0 ? kReadVersion : records.saveVersion;
  // Filled for bare files only, whose bytes do not say their version. A file in the satchelry
  // layout says it, so its list stays empty and "read_as" alone tells.
  out["reads_as"] = records.bare ? versions : std::vector<std::uint32_t>{};
  std::cout << JsonText(out) << '\n';
  return 0;
}

// Reads the whole folder first and filters afterwards, so the search narrows the items but never
// the list of unread files. Unread files leave the exit code at 0; only a library that cannot be
// opened fails the command.
int Library(FileService& files, const std::string& folder, bool json, const std::string& search) {
  auto library = commands::OpenLibrary(files, folder);
  if (!library) return Report(library.error());
  // These point into library->items, which must therefore not change before the items are printed.
  std::vector<const LibraryItem*> found;
  for (const LibraryItem& item : library->items) {
    if (LibraryItemMatches(item, search)) found.push_back(&item);
  }
  // Two cells wide and three high gives "2x3". An unknown size gives an empty text in the table,
  // while the JSON below tests sizeKnown itself and gives null.
  const auto size = [](const LibraryItem& item) {
    return item.sizeKnown ? std::to_string(item.size.width) + "x" + std::to_string(item.size.height)
                          : std::string{};
  };
  if (json) {
    nlohmann::json out = {{"folder", library->folder},
                          {"items", nlohmann::json::array()},
                          {"unread", nlohmann::json::array()}};
    for (const LibraryItem* item : found) {
      out["items"].push_back({{"path", item->path},
                              {"folder", item->folder},
                              {"file", item->file},
                              {"name", item->name},
                              {"rarity", item->rarity},
                              {"type", item->type},
                              {"size", item->sizeKnown ? nlohmann::json(size(*item)) : nullptr},
                              {"read_as", item->readAs}});
    }
    // In JSON the unread files are part of the object on standard output; the tab-separated form
    // sends them to the error stream instead.
    for (const UnreadFile& unread : library->unread) {
      out["unread"].push_back({{"path", unread.path}, {"why", unread.why}});
    }
    std::cout << JsonText(out) << '\n';
    return 0;
  }
  std::cout << "File\tName\tRarity\tType\tSize\tRead as\n";
  for (const LibraryItem* item : found) {
    // With an empty folder the slash is left out too, so the path printed does not begin with one.
    std::cout << (item->folder.empty() ? item->file : item->folder + "/" + item->file) << '\t'
              << item->name << '\t' << item->rarity << '\t' << item->type << '\t' << size(*item)
              << '\t' << item->readAs << '\n';
  }
  // What does not read is listed apart, on the error stream, and fails nothing.
  for (const UnreadFile& unread : library->unread) {
    std::cerr << "Not read: " << unread.why << '\n';
  }
  return 0;
}

// Opens the character and saves it with no change in between. The write goes through the
// HistoryFileService, which ties it to the history that undo, redo and restore work on.
int Save(HistoryFileService& files, const std::string& character) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  auto saved = commands::Save(files, *opened);
  if (!saved) return Report(saved.error());
  std::cout << "Your character has been recompiled with success !\n";
  return 0;
}

// Passes all the IDs on in a single call, so several items go with one save. They are not looked
// up here first, as the commands for one item do with RowOfId; DeleteAndSave gets them as typed.
int Delete(HistoryFileService& files, const std::string& character,
           const std::vector<std::string>& ids) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  auto saved = commands::DeleteAndSave(files, *opened, ids);
  if (!saved) return Report(saved.error());
  std::cout << "Your character has been recompiled with success !\n";
  return 0;
}

// Looks the item up in the source only. The destination goes on as a path and the wanted place as
// a GivePlace, parts of which may be unset, so the place printed at the end is read from the
// result and not from the options.
int Give(HistoryFileService& files, const std::string& source, const std::string& id,
         const std::string& destination, const GivePlace& place) {
  auto opened = commands::Open(files, source);
  if (!opened) return Report(opened.error());
  const auto index = RowOfId(*opened, id);
  if (!index) return Report(index.error());
  auto given = commands::Give(files, *opened, *index, destination, place);
  if (!given) return Report(given.error());
  for (const std::string& note : given->added.notes) std::cout << note << '\n';
  // The page is named only when the result says the destination has pages. It counts from 0 in the
  // result and from 1 in print: index 2 reads "page 3".
  std::cout << "Item given to \"" << destination << "\": "
            << (given->paged ? "page " + std::to_string(given->page + 1) + ", " : std::string{})
            << "the " << ContainerName(given->container) << ", column " << given->cell.column
            << ", row " << given->cell.row << '\n';
  return 0;
}

// A stash's page: its gold or its name.
int Page(HistoryFileService& files, const std::string& file, std::size_t page,
         const std::optional<std::uint32_t>& gold, const std::optional<std::string>& name) {
  auto opened = commands::Open(files, file);
  if (!opened) return Report(opened.error());
  // Gold and name are separate writes, each made only when its option was typed. The command line
  // accepts one of the two at a time, so a run makes a single write.
  if (gold) {
    // page is unsigned, so a 0 would wrap round to a huge index here. The range check on the
    // command line keeps it at 1 or more.
    if (auto set = commands::SetPageGold(files, *opened, page - 1, *gold); !set)
      return Report(set.error());
  }
  if (name) {
    if (auto set = commands::SetPageName(files, *opened, page - 1, *name); !set)
      return Report(set.error());
  }
  std::cout << "Page " << page << " has been saved\n";
  return 0;
}

int AddPage(HistoryFileService& files, const std::string& file) {
  auto opened = commands::Open(files, file);
  if (!opened) return Report(opened.error());
  if (auto added = commands::AppendPage(files, *opened); !added) return Report(added.error());
  // The new page comes after the last one, so the number of pages is also its number. The count is
  // read only once AppendPage has succeeded.
  std::cout << "Page " << opened->state.stashFrame->pages.size() << " has been added\n";
  return 0;
}

int RemovePage(HistoryFileService& files, const std::string& file, std::size_t page) {
  auto opened = commands::Open(files, file);
  if (!opened) return Report(opened.error());
  // The number typed counts from 1 and the index from 0: page 3 is index 2. The message below
  // repeats the number as it was typed.
  if (auto removed = commands::RemovePage(files, *opened, page - 1); !removed)
    return Report(removed.error());
  std::cout << "Page " << page << " has been removed\n";
  return 0;
}

// Turns the words of --container into containers. The lookups use at(), which throws for a word
// that is not here, so each word an option's IsMember check accepts, and each default, needs an
// entry.
const std::map<std::string, Container> kContainers = {{"inventory", Container::kInventory},
                                                      {"stash", Container::kStash},
                                                      {"belt", Container::kBelt},
                                                      {"cube", Container::kHoradrimCube}};

// Takes the column before the row, as the command line does, while Cell is built with the row
// first. Both are plain ints, so a swap would still compile and would put the item in another
// cell.
int Add(HistoryFileService& files, const std::string& character, const std::string& itemFile,
        const std::string& container, int column, int row, const AddOptions& options) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  auto added =
      commands::Add(files, *opened, itemFile, kContainers.at(container), {row, column}, options);
  // Gets its own advice, since an option of this command answers it: with --drop-realm-data the
  // item is added without that data. Nothing else is retried here; the user has to run the command
  // again.
  if (!added && added.error().code == ErrorCode::kRealmData) {
    std::cerr << added.error().message << " Add --drop-realm-data to add it without.\n";
    return kFailed;
  }
  if (!added) return Report(added.error());
  for (const std::string& note : added->notes) std::cout << note << '\n';
  std::cout << "Your character has been recompiled with success !\n";
  return 0;
}

// Finds the row by ID and writes its new place by one of two calls. With a page the item goes to
// that page of the file, and the container word is not consulted; without one the word picks the
// container.
int Move(HistoryFileService& files, const std::string& character, const std::string& id,
         const std::string& container, int column, int row, std::optional<std::size_t> page) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  const auto index = RowOfId(*opened, id);
  if (!index) return Report(index.error());
  // Pages are numbered from 1, as the game shows them.
  auto moved =
      page ? commands::MoveToPage(files, *opened, *index, *page - 1, {row, column})
           : commands::Move(files, *opened, *index, kContainers.at(container), {row, column});
  if (!moved) return Report(moved.error());
  std::cout << kPositionSaved << '\n';
  return 0;
}

// Works in two steps: OptionChanges turns the options into changes for this very item, and
// commands::Edit writes them. When the first step fails, the function returns before the writing
// call is reached.
int Edit(HistoryFileService& files, const std::string& character, const std::string& id,
         const PropertyOptions& options) {
  auto opened = commands::Open(files, character);
  if (!opened) return Report(opened.error());
  const auto index = RowOfId(*opened, id);
  if (!index) return Report(index.error());
  auto changes = OptionChanges(*opened, *index, options);
  if (!changes) return Report(changes.error());
  if (auto edited = commands::Edit(files, *opened, *index, *changes); !edited)
    return Report(edited.error());
  std::cout << kItemUpdated << '\n';
  return 0;
}

// Opens neither file itself; both paths go straight to commands::Transfer. Items left out are
// listed on standard output and do not fail the command, so a script that minds them has to read
// the lines, not the exit code.
int Transfer(HistoryFileService& files, const std::string& source, const std::string& destination,
             bool skipUnconvertible) {
  auto moved = commands::Transfer(files, source, destination,
                                  TransferOptions{.skipUnconvertible = skipUnconvertible});
  if (!moved) return Report(moved.error());
  for (const std::string& line : moved->skipped) std::cout << line << '\n';
  for (const std::string& line : moved->notes) std::cout << line << '\n';
  std::cout << kTransferDone << '\n';
  return 0;
}

// Prints the versions in the order commands::Versions gives them, those undone included, with
// their state beside them. It works on the history directly and needs no opened character.
int ListHistory(History& history, const std::string& file, bool json) {
  auto versions = commands::Versions(history, file);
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
    // The size and SHA-256 of the file before and after each write are given in the JSON only; the
    // table leaves them out.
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

// Serves undo, redo and restore alike: each of them yields a Version or an error. `said` is the
// text put before that version's operation, such as "Undone: ".
int TakeBack(const Result<Version>& done, const char* said) {
  if (!done) return Report(done.error());
  std::cout << said << done->operation << '\n';
  return 0;
}

// Keeps three cases apart: an option that was not typed gives nullopt, "yes" gives true and any
// other word false. The IsMember checks let only "yes" and "no" through, so false really means
// that "no" was typed.
std::optional<bool> YesNo(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  return *answer == "yes";
}

// What a command reaches: the file service, the history and the file service through it.
struct Services {
  // These are references to objects that live in Run, so a runner must not keep them beyond its
  // call.
  FileService& files;
  History& history;
  HistoryFileService& tracked;
};
using Runner = std::function<int(Services&)>;

// A subcommand: its name, what it does, and how it declares its own options, giving what runs
// it once they are parsed. A listing's output must arrive; a write's outcome is its exit code.
struct Command {
  const char* name;
  const char* help;
  bool lists;
  // Run calls this for every command before parsing, also for those that were not typed, so it
  // must do nothing but declare options. Their values are not known yet when it returns.
  std::function<Runner(CLI::App&)> declare;
};

constexpr const char* kCharacterHelp = "The character file (.d2s)";
constexpr const char* kIdHelp = "The item's ID, as list prints it";
constexpr const char* kJsonHelp = "Print JSON instead of tab-separated text";
constexpr const char* kFileHelp = "The character or item file";

struct ListOptions {
  std::string character;
  bool json = false;
};
struct ExtractOptions {
  std::string character, id, destination;
  // Unset when --name is not typed, which lets Extract fall back on the item's base text.
  std::optional<std::string> name;
  bool force = false;
  // A default does not pass through the option's check, so it has to be one of the accepted words
  // by itself.
  std::string format = "bare";
};
struct ShowOptions {
  std::string itemFile;
  bool json = false;
};
struct LibraryOptions {
  std::string folder, search;
  bool json = false;
};
struct SaveOptions {
  std::string character;
};
struct DeleteOptions {
  std::string character;
  std::vector<std::string> ids;
};
struct AddArguments {
  // The default container must be a key of kContainers, since Add looks it up with at() whether or
  // not the option was typed.
  std::string character, itemFile, container = "inventory";
  int column = 0, row = 0;
  bool keepId = false, dropRealmData = false;
  // Held as typed, from 1; the runner takes 1 off before passing it on.
  std::optional<std::size_t> page;
};
struct GiveOptions {
  std::string source, id, destination;
  std::optional<std::size_t> page;
  std::optional<std::string> container;
  // Optional because 0 is a valid column and row: an unset pair means that no cell was asked for,
  // which a default of 0 could not say.
  std::optional<int> column, row;
  bool dropRealmData = false;
};
struct PageOptions {
  std::string file;
  std::size_t page = 1;
  std::optional<std::uint32_t> gold;
  std::optional<std::string> name;
};
struct MoveOptions {
  std::string character, id, container;
  int column = 0, row = 0;
  std::optional<std::size_t> page;
};
constexpr const char* kPageHelp = "In a stash file of pages: the page, from 1";
struct EditOptions {
  std::string character, id;
  PropertyOptions properties;
  // Held as words so that IsMember can check them, and turned by the runner into the optional
  // flags inside properties.
  std::optional<std::string> identified, socketed, ethereal;
};
struct TransferArguments {
  std::string source, destination;
  bool skipUnconvertible = false;
};
// Shared by history, undo, redo and restore. Only history binds json and only restore binds
// number; in the other commands they keep their defaults and are not read.
struct FileOptions {
  std::string file;
  bool json = false;
  std::uint64_t number = 0;
};

// CLI11 keeps a reference to each option's variable and fills it while parsing, after declare has
// returned. Options held in a local variable would be gone by then; this shared pointer lives on
// in the runner's capture.
template <typename Options>
std::shared_ptr<Options> Make() {
  return std::make_shared<Options>();
}

// Run walks this array twice, once to declare the subcommands and once to find the one that was
// typed, so a new command needs an entry here and no change in Run. Each entry binds its options
// to one struct and returns a runner that passes the values to a function above.
const Command kCommands[] = {
    {"list", "Print the item table of a character", true,
     [](CLI::App& c) -> Runner {
       auto o = Make<ListOptions>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       c.add_flag("--json", o->json, kJsonHelp);
       return [o](Services& s) { return List(s.files, o->character, o->json); };
     }},
    {"extract", "Write one item of a character to an item file", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<ExtractOptions>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       c.add_option("ID", o->id, kIdHelp)->required();
       c.add_option("DESTINATION", o->destination, "The item file to write (.d2i)")->required();
       c.add_option("--name", o->name, "The item name stored in the file (default: its Item base)");
       c.add_flag("--force", o->force, "Replace DESTINATION when it exists");
       // The runner below takes every word but "bare" as satchelry, so it is the IsMember check
       // that turns away a misspelt format.
       c.add_option("--format", o->format,
                    "bare (the records alone, as every editor of 1.07 and later reads them; the "
                    "default) or satchelry (this editor's layout, which says the version and "
                    "holds the name); an item of 1.00 to 1.06 is always written as satchelry")
           ->check(CLI::IsMember({"bare", "satchelry"}));
       return [o](Services& s) {
         return Extract(s.tracked, o->character, o->id, o->destination, o->name, o->force,
                        o->format == "bare" ? ItemFileFormat::kBare : ItemFileFormat::kSatchelry);
       };
     }},
    {"library", "List the item files of a folder and its folders, a pack", true,
     [](CLI::App& c) -> Runner {
       auto o = Make<LibraryOptions>();
       c.add_option("FOLDER", o->folder, "The folder of item files (.d2i)")->required();
       c.add_option("--search", o->search,
                    "Only the items whose file, name, rarity, type, size (2x3) or versions hold "
                    "every word of TEXT, case aside");
       c.add_flag("--json", o->json, kJsonHelp);
       return [o](Services& s) { return Library(s.files, o->folder, o->json, o->search); };
     }},
    {"show", "Print the item held by an item file", true,
     [](CLI::App& c) -> Runner {
       auto o = Make<ShowOptions>();
       c.add_option("ITEMFILE", o->itemFile, "The item file (.d2i)")->required();
       c.add_flag("--json", o->json, kJsonHelp);
       return [o](Services& s) { return Show(s.files, o->itemFile, o->json); };
     }},
    {"save", "Rebuild a character from its own items, unchanged", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<SaveOptions>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       return [o](Services& s) { return Save(s.tracked, o->character); };
     }},
    {"delete", "Remove items from a character and save it", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<DeleteOptions>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       // Bound to a vector, this takes one ID or several after the file; being required, it never
       // leaves the list empty.
       c.add_option("ID", o->ids, "The IDs of the items, as list prints them")->required();
       return [o](Services& s) { return Delete(s.tracked, o->character, o->ids); };
     }},
    {"give", "Carry an item from one file to another in one step", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<GiveOptions>();
       c.add_option("SOURCE", o->source, "The character or stash file the item is in")->required();
       c.add_option("ID", o->id, kIdHelp)->required();
       c.add_option("DESTINATION", o->destination, "The character or stash file it goes to")
           ->required();
       c.add_option("--page", o->page, kPageHelp)->check(CLI::Range(1, 100000));
       c.add_option("--container", o->container, "inventory or stash")
           ->check(CLI::IsMember({"inventory", "stash"}));
       auto* column = c.add_option("--column", o->column, "The column of its top-left cell");
       auto* row = c.add_option("--row", o->row, "The row of its top-left cell");
       // Each of the two needs the other, so a column without a row, or the reverse, is refused
       // while parsing and a cell is either whole or absent.
       column->needs(row);
       row->needs(column);
       c.add_flag("--drop-realm-data", o->dropRealmData,
                  "Give an item whose realm data the destination's version cannot hold without it");
       return [o](Services& s) {
         GivePlace place;
         place.dropRealmData = o->dropRealmData;
         // What was not typed is left as GivePlace sets it by default. A page typed as 3 becomes
         // index 2.
         if (o->page) place.page = *o->page - 1;
         if (o->container) place.container = kContainers.at(*o->container);
         if (o->column && o->row) place.cell = Cell{*o->row, *o->column};
         return Give(s.tracked, o->source, o->id, o->destination, place);
       };
     }},
    {"page", "Set a stash page's gold (the remaster) or name (PlugY)", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<PageOptions>();
       c.add_option("STASH", o->file, "The stash file")->required();
       c.add_option("PAGE", o->page, "The page, from 1")->required()->check(CLI::Range(1, 100000));
       auto* gold = c.add_option("--gold", o->gold, "The page's gold, 0 to 2500000");
       c.add_option("--name", o->name, "The page's name: at most 20 characters of plain ASCII")
           ->excludes(gold);
       // CLI11 runs this callback as part of parsing, so the error comes out of app.parse and ends
       // in the usage code like other parse errors. Together with excludes() above it makes sure
       // that exactly one of gold and name is given.
       c.callback([o] {
         if (!o->gold && !o->name) throw CLI::RequiredError("--gold or --name");
       });
       return [o](Services& s) { return Page(s.tracked, o->file, o->page, o->gold, o->name); };
     }},
    {"add-page", "Add an empty page after the last of a PlugY stash", false,
     [](CLI::App& c) -> Runner {
       // Only the file is bound; the page, gold and name of PageOptions go unused in this command.
       auto o = Make<PageOptions>();
       c.add_option("STASH", o->file, "The stash file")->required();
       return [o](Services& s) { return AddPage(s.tracked, o->file); };
     }},
    {"remove-page", "Remove an empty page of a PlugY stash", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<PageOptions>();
       c.add_option("STASH", o->file, "The stash file")->required();
       c.add_option("PAGE", o->page, "The page, from 1")->required()->check(CLI::Range(1, 100000));
       return [o](Services& s) { return RemovePage(s.tracked, o->file, o->page); };
     }},
    {"add", "Add an item file's item to a character and save it", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<AddArguments>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       c.add_option("ITEMFILE", o->itemFile, "The item file (.d2i); it is not changed")->required();
       // kContainers also knows the belt and the cube, but give and add accept these two words
       // only; move takes all four.
       c.add_option("--container", o->container, "inventory or stash (default: inventory)")
           ->check(CLI::IsMember({"inventory", "stash"}));
       c.add_option("--column", o->column, "The column of the item's top-left cell (default 0)");
       c.add_option("--row", o->row, "The row of the item's top-left cell (default 0)");
       c.add_flag("--keep-id", o->keepId,
                  "Keep the item ids the file gives (by default the item and those in its "
                  "sockets get fresh ones no item of the character has)");
       c.add_flag("--drop-realm-data", o->dropRealmData,
                  "Add an item whose realm data the character's version cannot hold without it");
       c.add_option("--page", o->page, kPageHelp)->check(CLI::Range(1, 100000));
       return [o](Services& s) {
         // The page stays unset unless it was typed; a 2 on the command line becomes index 1.
         AddOptions options{.keepId = o->keepId, .dropRealmData = o->dropRealmData};
         if (o->page) options.page = *o->page - 1;
         return Add(s.tracked, o->character, o->itemFile, o->container, o->column, o->row, options);
       };
     }},
    {"move", "Write a new place into an item's record", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<MoveOptions>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       c.add_option("ID", o->id, kIdHelp)->required();
       // Container, column and row all have to be typed here, while add falls back on column 0,
       // row 0 of the inventory. A move thus never rests on a place that nobody named.
       c.add_option("--container", o->container, "inventory, stash, belt or cube")
           ->required()
           ->check(CLI::IsMember({"inventory", "stash", "belt", "cube"}));
       c.add_option("--column", o->column, "The column of the item's top-left cell")->required();
       c.add_option("--row", o->row, "The row of the item's top-left cell")->required();
       c.add_option("--page", o->page, kPageHelp)->check(CLI::Range(1, 100000));
       return [o](Services& s) {
         return Move(s.tracked, o->character, o->id, o->container, o->column, o->row, o->page);
       };
     }},
    {"edit", "Change an item's rarity, flags, sockets and durabilities", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<EditOptions>();
       c.add_option("CHARACTER", o->character, kCharacterHelp)->required();
       c.add_option("ID", o->id, kIdHelp)->required();
       c.add_option("--rarity", o->properties.rarity, "A rarity's name, or its index from 0 to 7");
       c.add_option("--identified", o->identified, "yes or no")
           ->check(CLI::IsMember({"yes", "no"}));
       c.add_option("--socketed", o->socketed, "yes or no")->check(CLI::IsMember({"yes", "no"}));
       c.add_option("--max", o->properties.maxDurability,
                    "Maximum durability, 0 to 255 (0: indestructible)");
       c.add_option("--current", o->properties.currentDurability,
                    "Current durability, 0 to 255 (to 511 in saves of 1.10 and later)");
       c.add_option("--ethereal", o->ethereal, "yes or no (saves of 1.07 and later)")
           ->check(CLI::IsMember({"yes", "no"}));
       c.add_option("--sockets", o->properties.sockets,
                    "How many sockets, 0 for none, up to the most the type takes at the item's "
                    "level (saves of 1.07 and later; its sockets must be empty)");
       return [o](Services& s) {
         // Done in the runner because the words are filled only by parsing, which comes after
         // declare. An option left out stays nullopt and is not mistaken for "no".
         o->properties.identified = YesNo(o->identified);
         o->properties.socketed = YesNo(o->socketed);
         o->properties.ethereal = YesNo(o->ethereal);
         return Edit(s.tracked, o->character, o->id, o->properties);
       };
     }},
    {"transfer", "Copy one character's item list over another's", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<TransferArguments>();
       c.add_option("SOURCE", o->source, "The character whose items are copied (.d2s)")->required();
       c.add_option("DESTINATION", o->destination, "The character that receives them (.d2s)")
           ->required();
       c.add_flag("--skip-unconvertible", o->skipUnconvertible,
                  "Between two versions, leave out (and list) the items that cannot be "
                  "converted instead of refusing the transfer");
       return [o](Services& s) {
         return Transfer(s.tracked, o->source, o->destination, o->skipUnconvertible);
       };
     }},
    {"history", "List the versions of a file this program replaced", true,
     [](CLI::App& c) -> Runner {
       auto o = Make<FileOptions>();
       c.add_option("FILE", o->file, kFileHelp)->required();
       c.add_flag("--json", o->json, kJsonHelp);
       return [o](Services& s) { return ListHistory(s.history, o->file, o->json); };
     }},
    {"undo", "Take back the last write of a file", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<FileOptions>();
       c.add_option("FILE", o->file, kFileHelp)->required();
       return [o](Services& s) { return TakeBack(commands::Undo(s.history, o->file), "Undone: "); };
     }},
    {"redo", "Write again the last write taken back", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<FileOptions>();
       c.add_option("FILE", o->file, kFileHelp)->required();
       return [o](Services& s) { return TakeBack(commands::Redo(s.history, o->file), "Redone: "); };
     }},
    {"restore", "Write a version of the history back, as a new version", false,
     [](CLI::App& c) -> Runner {
       auto o = Make<FileOptions>();
       c.add_option("FILE", o->file, kFileHelp)->required();
       c.add_option("N", o->number, "The version's number, as history prints it")->required();
       return [o](Services& s) {
         // The number goes on as typed: it is the version's own number as history prints it, not a
         // position counted from 1 like a page.
         return TakeBack(commands::Restore(s.history, o->file, o->number), "Done: ");
       };
     }},
};

// Declares the options, parses them, sets up the file services and runs the command typed. The
// order matters: the wait for locks, the grid of PlugY pages and a mod's tables must be in place
// before the runner is called, since it may open a file at once.
int Run(int argc, char** argv) {
  CLI::App app{
      "Lists and edits the items of Diablo II character saves: game versions 1.00 to "
      "1.14d and the remaster's saves of versions 97 to 99 and 105.",
      "satchelry-cli"};
  // CLI11 takes 1 as exactly one subcommand, so a command line without a command fails to parse
  // and the loop at the end has one command to run.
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
  // The range starts at 1, so 0 is refused; writing without a history is asked for with
  // --no-history.
  std::size_t keep = kDefaultVersionsKept;
  app.add_option("--keep-versions", keep, "Versions of each file the history keeps (default 100)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));

  // Later only "6x8" is compared and anything else means the big stash, so both the default and
  // the check matter for the grid chosen.
  std::string plugyGrid = "10x10";
  app.add_option("--plugy-grid", plugyGrid,
                 "The grid of a PlugY stash's pages: 10x10 (its big stash, the default) or 6x8")
      ->check(CLI::IsMember({"10x10", "6x8"}));
  std::string tables;
  app.add_option("--tables", tables,
                 "A mod's tables: the folder of its itemstatcost.txt, itemtypes.txt, "
                 "weapons.txt, armor.txt and misc.txt (its data/global/excel)");

  // Ties a command to the subcommand made for it and to its runner. The parent app owns the
  // subcommand, so the pointer is valid for as long as that app lives.
  struct Declared {
    const Command* command;
    CLI::App* app;
    Runner run;
  };
  std::vector<Declared> declared;
  // A subcommand takes over settings such as fallthrough from its parent when it is added, so this
  // loop has to come after they are set. The address of `command` stays valid, as it refers to the
  // entry in kCommands and not to a copy.
  for (const Command& command : kCommands) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    declared.push_back({&command, sub, command.declare(*sub)});
  }

  // CLI11 reports help and version as exceptions too, derived from ParseError, so their handlers
  // must stand before the general one. For them app.exit prints the text and returns 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // exit() prints the error and returns a number of CLI11's own. That number is dropped for
    // kUsage, so that a script sees only the codes defined above.
    app.exit(e);
    return kUsage;
  }

  SystemFileService files;
  bool told = false;
  // The seconds typed may have a fraction and are cut to whole milliseconds: 0.5 gives 500, while
  // 0.0004 gives 0.
  files.SetLockWait(std::chrono::milliseconds(static_cast<long long>(wait * 1000)),
                    {.waiting =
                         [&](const std::string& path) {
                           // However often the file service calls this while it waits, the message
                           // is printed once in a run.
                           if (!told) {
                             std::cerr << "Another program is writing \"" << path
                                       << "\"; waiting for it to finish (at most " << wait
                                       << " seconds).\n";
                             told = true;
                           }
                           return true;
                         },
                     .over = {}});
  UsePlugyGrid(plugyGrid == "6x8" ? kPlugyStash : kPlugyBigStash);
  // Skipped without --tables. A folder that does not read ends the run here, before the command is
  // started, so nothing has been written.
  if (!tables.empty()) {
    if (auto used = commands::UseTables(files, tables); !used) return Report(used.error());
  }
  // getenv gives null for a variable that is not set, and both results are passed on as they are,
  // so DefaultHistoryFolder has to cope with null.
  History versions(
      files, {.folder = DefaultHistoryFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
              .enabled = !noHistory,
              .keep = keep});
  // Built from the two objects above, which are declared first and so are destroyed after it.
  // Changing that order would leave it without what it works with.
  HistoryFileService tracked(files, versions);
  Services services{files, versions, tracked};
  int result = kUsage;
  bool lists = false;
  for (Declared& d : declared) {
    // Only the subcommand found on the command line counts as parsed; the runners of the others
    // hold nothing but default values and must not be called.
    if (!d.app->parsed()) continue;
    result = d.run(services);
    lists = d.command->lists;
  }
  // Output may still sit in the buffer. Flushing it first brings out an error such as a full disk
  // behind a redirect, which the test of the stream would otherwise miss.
  std::cout.flush();
  if (!std::cout) {
    // A listing that never arrived is a failure. A command that changed a file did its work
    // all the same: its exit code says so, and a script must not repeat it.
    if (lists) {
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

// Signals are dealt with before anything else, so that the setting already holds when a command
// starts to write. What Run returns is the program's exit code.
int main(int argc, char** argv) {
  satchelry::IgnoreSignalsThatEndAWrite();
  return satchelry::cli::Run(argc, argv);
}
