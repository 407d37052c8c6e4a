#pragma once

// The inventory transfer: one character's item list, and all that follows it, copied over
// another character's from its own list offset on.

#include <string>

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
[[nodiscard]] Result<void> TransferInventory(FileService& files, const std::string& source,
                                             const std::string& destination);

}  // namespace satchelry
