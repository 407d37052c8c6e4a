/*
 * Lets a test make one chosen file operation fail. Each operation first goes through Trip, which
 * counts and logs it, and then either returns the Injected error or hands its arguments unchanged
 * to the inner service. The count is shared by all operations, so a test can run a task once, read
 * the number of calls, and then repeat it with each call failing in turn.
 */
#include "platform/faultyfileservice.h"

namespace satchelry {

// Compares after counting and for equality, so exactly one call fails and later ones pass again.
// With failAt_ at 0 none fails, as the count is at least 1 here.
bool FaultyFileService::Trip(const char* operation, const std::string& path) {
  ++calls_;
  log_.push_back(std::string(operation) + " " + path);
  return calls_ == failAt_;
}

Error FaultyFileService::Injected(const std::string& path) const {
  return Error{ErrorCode::kFileAccess,
               "Cannot access \"" + path + "\": injected failure (call " +
                   std::to_string(calls_) + ")."};
}

Result<Bytes> FaultyFileService::ReadAll(const std::string& path) {
  if (Trip("ReadAll", path)) return std::unexpected(Injected(path));
  return inner_.ReadAll(path);
}

Result<Bytes> FaultyFileService::ReadRange(const std::string& path, std::uint64_t offset,
                                           std::size_t count) {
  if (Trip("ReadRange", path)) return std::unexpected(Injected(path));
  return inner_.ReadRange(path, offset, count);
}

Result<void> FaultyFileService::WriteAt(const std::string& path, std::uint64_t offset,
                                        const Bytes& data) {
  if (Trip("WriteAt", path)) return std::unexpected(Injected(path));
  return inner_.WriteAt(path, offset, data);
}

Result<void> FaultyFileService::ReplaceAtomically(const std::string& path, const Bytes& data) {
  if (Trip("ReplaceAtomically", path)) return std::unexpected(Injected(path));
  return inner_.ReplaceAtomically(path, data);
}

Result<void> FaultyFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  // A copy is logged, and its failure reported, under the target's path, not the source's.
  if (Trip("CopyNoOverwrite", to)) return std::unexpected(Injected(to));
  return inner_.CopyNoOverwrite(from, to);
}

Result<void> FaultyFileService::Remove(const std::string& path) {
  if (Trip("Remove", path)) return std::unexpected(Injected(path));
  return inner_.Remove(path);
}

Result<std::uint64_t> FaultyFileService::Length(const std::string& path) {
  if (Trip("Length", path)) return std::unexpected(Injected(path));
  return inner_.Length(path);
}

}  // namespace satchelry
