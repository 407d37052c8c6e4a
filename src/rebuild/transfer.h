#pragma once

// The inventory transfer: one character's item list, and all that follows it, copied over
// another character's from its own list offset on.

#include <string>
#include <vector>

#include "model/error.h"
#include "model/fileservice.h"

namespace satchelry {

// The list marker must begin at one of the offsets 0 to this in both files.
inline constexpr std::size_t kTransferSearchLast = 700;

inline constexpr const char* kTransferDone =
    "Your character inventory has been copied with success !";
inline constexpr const char* kTransferFailed =
    "Error, check the character configuration and try again";

// Reads both files once, builds the destination's new bytes in memory (everything before its
// list offset kept, the source's bytes from its list offset to its end placed there, any
// longer tail kept) and writes them through the atomic replace. Any failure writes nothing;
// its message begins with kTransferFailed and then says what failed.
// Saves of 1.07 to 1.14d go only to a save of their own version, and only the character's own
// list is copied: the corpse, mercenary and golem sections that follow belong to the
// destination's header (its mercenary id, its expansion flag) and are kept; the size and the
// checksum are set, and the new bytes must read again as the source's items.
[[nodiscard]] Result<void> TransferInventory(FileService& files, const std::string& source,
                                             const std::string& destination);

struct TransferOptions {
  // Between saves of two versions of 1.07 and later, the items that cannot be converted are
  // left out (and listed) instead of refusing the transfer.
  bool skipUnconvertible = false;
};
struct TransferOutcome {
  bool converted = false;            // the items were converted from the source's version
  std::vector<std::string> skipped;  // each item left out, and why
  std::vector<std::string> notes;    // what a conversion changes of an item's effect
};
// The same; between saves of two versions from 1.07 to the remaster every item is converted
// into the destination's version (ConvertItemTree), and the whole transfer is refused, naming
// the first item that cannot be and why, unless `options` say to leave such items out.
[[nodiscard]] Result<TransferOutcome> TransferInventory(FileService& files,
                                                        const std::string& source,
                                                        const std::string& destination,
                                                        const TransferOptions& options);

}  // namespace satchelry
