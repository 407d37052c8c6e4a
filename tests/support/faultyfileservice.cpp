/*
 * Counts and logs each file operation before deciding whether it reaches the inner service, so a
 * test can hit one chosen call and see which it was. An operation asks Trip first; when the armed
 * call comes up in failing mode, it returns Injected's error and the inner service is not called.
 * In corrupting mode the call goes through, and ReadAll alters what comes back.
 */
#include "support/faultyfileservice.h"

namespace satchelry {

// Clears count and log together, so log entry n - 1 is call n after arming. A call of 0 matches
// nothing, since Trip increments before it compares.
void FaultyFileService::Arm(int call, bool corrupt) {
  failAt_ = call;
  corrupt_ = corrupt;
  calls_ = 0;
  log_.clear();
}

bool FaultyFileService::Trip(const char* operation, const std::string& path) {
  ++calls_;
  log_.push_back(std::string(operation) + " " + path);
  return calls_ == failAt_;
}

// Must follow Trip for the same call, whose number it reads from calls_.
Error FaultyFileService::Injected(const std::string& path) const {
  return Error{ErrorCode::kFileAccess, "Cannot access \"" + path + "\": injected failure (call " +
                                           std::to_string(calls_) + ")."};
}

Result<Bytes> FaultyFileService::ReadAll(const std::string& path) {
  const bool armed = Trip("ReadAll", path);
  if (armed && !corrupt_) return std::unexpected(Injected(path));
  auto bytes = inner_.ReadAll(path);
  if (armed && bytes) {
    // An empty file has no last byte to change, so a zero goes in first and becomes 0xFF.
    if (bytes->empty()) bytes->push_back(0x00);
    bytes->back() ^= 0xFF;
  }
  return bytes;
}

Result<std::uint64_t> FaultyFileService::ReadPieces(
    const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& each) {
  if (Trip("ReadPieces", path) && !corrupt_) return std::unexpected(Injected(path));
  return inner_.ReadPieces(path, each);
}

Result<void> FaultyFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  if (Trip("ReplaceFile", path) && !corrupt_) return std::unexpected(Injected(path));
  return inner_.ReplaceFile(path, data);
}

Result<void> FaultyFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (Trip("CopyNoOverwrite", to) && !corrupt_) return std::unexpected(Injected(to));
  return inner_.CopyNoOverwrite(from, to);
}

Result<void> FaultyFileService::Remove(const std::string& path) {
  if (Trip("Remove", path) && !corrupt_) return std::unexpected(Injected(path));
  return inner_.Remove(path);
}

Result<std::uint64_t> FaultyFileService::Length(const std::string& path) {
  if (Trip("Length", path) && !corrupt_) return std::unexpected(Injected(path));
  return inner_.Length(path);
}

}  // namespace satchelry
