#include "model/fileservice.h"

#include <algorithm>

namespace satchelry {

Result<void> FileService::ReplaceAtomically(const std::string& path, const Bytes& data) {
  if (auto replaced = ReplaceFile(path, data); !replaced) return replaced;
  // A write can be reported done and still not have reached the file; only reading it back
  // shows what a later open will find.
  auto written = ReadAll(path);
  if (!written) {
    return Fail(ErrorCode::kFileAccess, "\"" + path + "\" was replaced but cannot be read back " +
                                            "to check it. " + written.error().message);
  }
  if (*written != data) {
    const auto differ = std::mismatch(written->begin(), written->end(), data.begin(), data.end());
    return Fail(ErrorCode::kFileAccess,
                "\"" + path + "\" was replaced but does not read back as written (from byte " +
                    std::to_string(differ.first - written->begin()) + " on); check the disk.");
  }
  return {};
}

}  // namespace satchelry
