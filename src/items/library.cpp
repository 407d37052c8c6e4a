/*
 * Builds a searchable list of the item files in a folder tree. OpenItemLibrary lists the top
 * folder and Walk recurses from there, with one library and one set of resolved paths shared by
 * all its calls, so that links cannot make it circle. Described turns a file that reads into the
 * texts and size that LibraryItemMatches later searches; a failed one is kept with its error
 * message.
 */
#include "items/library.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "editing/positionedit.h"
#include "items/adding.h"
#include "items/itemfile.h"
#include "model/gamesave.h"
#include "model/laterrecord.h"

namespace satchelry {
namespace {

// The top folder is depth 0, so files at depth 32 are still read but folders inside that level are
// not entered.
constexpr std::size_t kDeepest = 32;  // folders within folders followed at most

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char can
// hold.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool IsItemFileName(std::string_view name) { return Lower(name).ends_with(".d2i"); }

std::string ReadAsOf(const ItemFileRecords& records) {
  std::vector<std::uint32_t> versions = records.readsAs;
  // With no list of versions the one the records were read in stands alone; 0 is shown as
  // "1.00-1.06".
  if (versions.empty()) versions.push_back(records.saveVersion);
  std::string text;
  for (const std::uint32_t v : versions) {
    text += std::string(text.empty() ? "" : ", ") + (v == 0 ? "1.00-1.06" : LaterKindName(v));
  }
  return text;
}

LibraryItem Described(const ItemFileContent& content, const std::string& path) {
  LibraryItem item;
  item.path = path;
  ItemRow row = RowsOfItemFile(content, path, 0).front();
  // Cleared so that the texts made next cannot draw on the file's own name, which is taken from
  // `content` below.
  row.itemName.reset();
  const RowTexts texts = TextsOf(row);
  item.type = texts.base;
  item.rarity = texts.style;
  if (const auto quality = FieldsOf(row).quality; quality && !item.rarity.empty()) {
    item.quality = *quality;
  }
  item.name = content.name.empty() ? texts.base : content.name;
  if (const auto size = KnownSize(content.fields)) {
    item.size = *size;
    item.sizeKnown = true;
  }
  item.readAs = ReadAsOf(content.records);
  return item;
}

// The names of `folder` (listed already), each item file read and each folder walked in turn.
void Walk(FileService& files, const std::string& root, const std::string& relative,
          std::vector<std::string> names, std::size_t depth, std::set<std::string>& walked,
          ItemLibrary& library) {
  const std::string folder = relative.empty() ? root : root + "/" + relative;
  // Besides fixing the order of the list, sorting decides which path a folder reached twice is
  // listed under: the first one walked.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    // Stays empty for a name without the item file ending, which keeps other files out of
    // `unread`.
    std::optional<Result<ItemFileContent>> content;
    if (IsItemFileName(name)) {
      content = ReadItemFile(files, path);
      if (*content) {
        LibraryItem item = Described(**content, path);
        item.folder = relative;
        item.file = name;
        library.items.push_back(std::move(item));
        continue;
      }
    }
    // What lists is a folder (one named like an item file too), walked once however reached.
    if (auto inner = files.ListFolder(path)) {
      // Depth is tested first, so a folder that lies too deep is not marked as walked and can
      // still be entered by a shorter path.
      if (depth < kDeepest && walked.insert(files.ResolvedPath(path)).second) {
        Walk(files, root, relative.empty() ? name : relative + "/" + name, std::move(*inner),
             depth + 1, walked, library);
      }
    } else if (content) {
      library.unread.push_back({path, content->error().message});
    }
  }
}

}  // namespace

Result<ItemLibrary> OpenItemLibrary(FileService& files, const std::string& folder) {
  std::string root = folder;
  while (root.size() > 1 && root.ends_with('/')) root.pop_back();
  auto top = files.ListFolder(root);
  if (!top) return std::unexpected(top.error());
  ItemLibrary library;
  library.folder = root;
  // The root is marked at the start, so a link back to it is not walked again.
  std::set<std::string> walked{files.ResolvedPath(root)};
  Walk(files, root, "", std::move(*top), 0, walked, library);
  return library;
}

bool LibraryItemMatches(const LibraryItem& item, std::string_view search) {
  // The line breaks keep a word from matching across the end of one field and the start of the
  // next.
  const std::string haystack = Lower(item.path + "\n" + item.name + "\n" + item.rarity + "\n" +
                                     item.type + "\n" + std::to_string(item.size.width) + "x" +
                                     std::to_string(item.size.height) + "\n" + item.readAs);
  const std::string words = Lower(search);
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t end = std::min(words.find(' ', at), words.size());
    // An empty word, from doubled spaces, is skipped: "gold  2x3" tests "gold" and "2x3".
    if (end > at && haystack.find(words.substr(at, end - at)) == std::string::npos) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace satchelry
