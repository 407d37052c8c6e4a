// The folder services of the system's file service, for every system: names resolved, folders
// made and listed through std::filesystem.

#include <filesystem>
#include <system_error>

#include "platform/systemfileservice.h"

namespace satchelry {

// Reports no error: if the path cannot be made absolute it comes back as given, and if its links
// cannot be resolved, just its "." and ".." parts are tidied. weakly_canonical also accepts a path
// whose last parts do not exist yet.
std::string SystemFileService::ResolvedPath(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const auto resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : resolved.string();
}

Result<void> SystemFileService::CreateFolders(const std::string& path) {
  std::error_code error;
  // A folder that already exists returns here, so its permissions are left alone.
  if (std::filesystem::is_directory(path, error)) return {};
  std::filesystem::create_directories(path, error);
  if (error) {
    return Fail(ErrorCode::kFileAccess,
                "The folder \"" + path + "\" cannot be made: " + error.message() + ".");
  }
  // Affects the last folder of the path, not parents made along with it. A failure is ignored,
  // since the folder itself exists by now.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
  return {};
}

Result<std::vector<std::string>> SystemFileService::ListFolder(const std::string& path) {
  std::error_code error;
  std::vector<std::string> names;
  // The error_code forms keep the iterator from throwing. An error midway ends the loop and is
  // reported below, so a partial list is not returned. The names come in no set order.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error) {
    return Fail(ErrorCode::kFileAccess,
                "The folder \"" + path + "\" cannot be read: " + error.message() + ".");
  }
  return names;
}

}  // namespace satchelry
