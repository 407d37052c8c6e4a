#pragma once

#include <optional>
#include <span>
#include <string>

#include "model/fileservice.h"
#include "model/gamesave.h"
#include "model/itemtable.h"

namespace satchelry {

// The list offset: just past the first "JM" that begins at an offset from 0 to `lastStart`.
// In a save (HasSaveSignature), a "JM" with a byte in the character-name field is skipped: a
// character named "JM..." has no item list there.
std::optional<std::size_t> FindListOffset(std::span<const std::uint8_t> image,
                                          std::size_t lastStart);

// The item table of a character file image: one row per announced record.
[[nodiscard]] Result<ItemTable> ParseCharacter(const std::string& path,
                                               std::span<const std::uint8_t> image);

// How many times this process has parsed a whole character (ParseCharacter): a figure for the
// tests and benchmarks that hold questions about an open character to its table.
std::uint64_t CharacterParses();

// Reads the character once and builds its item table, keeping the bytes read in its state;
// nothing is written.
[[nodiscard]] Result<ItemTable> OpenCharacter(FileService& files, const std::string& path);

// True when the rows are not those the character's bytes, as this editor last read or wrote
// them, give: an item added or deleted since, and not yet saved.
bool HasUnsavedRows(const ItemTable& table);

// The bytes of a save as they are written: in a save of 1.09 and later, its size field and its
// checksum set for them; other files as they are.
[[nodiscard]] Result<Bytes> SealedSave(Bytes image);

// Refuses a new image of a save of 1.07 and later, before it is written, unless its walk
// accounts for the whole file and reads the rows of the character `rows` holds, in order: their
// bytes, and which lie in a socket. Its records hold no length of their own, so a write that
// changed one would put the walk out of step.
[[nodiscard]] Result<void> CheckReadsAgain(const std::string& path,
                                           std::span<const std::uint8_t> image,
                                           const std::vector<ItemRow>& rows);

// Refuses, before a write, when the character's file no longer holds the bytes this editor
// last read or wrote: writing then would undo another program's save, or mix two versions.
[[nodiscard]] Result<void> CheckUnchangedOnDisk(FileService& files, const CharacterState& state);

// The new bytes of a save as they are written (SealedSave), refused unless, in a save of 1.07
// and later, they read again as the character rows of `meant` (CheckReadsAgain).
[[nodiscard]] Result<Bytes> CheckedSave(const std::string& path, Bytes image,
                                        const std::vector<ItemRow>& meant);

// The one write of the open character every command makes: under the file's lock, refused
// unless the file still holds the bytes this editor last read or wrote, then replaced (and read
// back by the file service); the state's bytes follow. With kChanged, bytes equal to the ones
// held are not written.
enum class WriteWhen { kAlways, kChanged };
[[nodiscard]] Result<void> WriteCharacter(FileService& files, CharacterState& state, Bytes image,
                                          WriteWhen when = WriteWhen::kAlways);

// The backup's suggested path: the character's, with ".bak" in place of ".d2s" (or added).
std::string BackupSuggestion(const std::string& characterPath);

// Copies the character to `backup`, never replacing an existing file.
[[nodiscard]] Result<void> BackupCharacter(FileService& files, const std::string& character,
                                           const std::string& backup);

}  // namespace satchelry
