// The system's file service where the POSIX calls are missing: QFile and QSaveFile.

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "platform/filemessages.h"
#include "platform/systemfileservice.h"

namespace satchelry {

using namespace filemessages;

// Empty because Lock takes nothing here, so no folder or inode has to be remembered for a path. It
// is defined ahead of the constructor and destructor so that both see a complete type.
struct SystemFileService::Held {};

SystemFileService::SystemFileService() = default;
SystemFileService::~SystemFileService() = default;

void SystemFileService::SetLockWait(std::chrono::milliseconds limit, LockWaiting whileWaiting) {
  lockWait_ = limit;
  whileWaiting_ = std::move(whileWaiting);
}

namespace {

// Paths travel through this program as UTF-8. They reach std::filesystem by way of QString and a
// wide string, since a path built from the narrow bytes would be read in the system's own encoding
// on Windows.
QString Native(const std::string& path) { return QString::fromUtf8(path); }
std::string Text(const QString& text) { return text.toStdString(); }

// Follows links, so a link to a regular file passes. A missing path fails as well, either through
// `ec` or as a type other than regular, so callers for whom a missing file is fine must test for
// it first.
Result<void> CheckRegular(const char* action, const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(fs::path(Native(path).toStdWString()), ec);
  if (ec) return FileError(action, path, ec.message());
  if (status.type() != fs::file_type::regular)
    return FileError(action, path, KindText(status.type()));
  return {};
}

}  // namespace

void IgnoreSignalsThatEndAWrite() {}

Result<Bytes> SystemFileService::ReadAll(const std::string& path) {
  if (path.empty()) return NoName();
  if (auto regular = CheckRegular("Cannot open", path); !regular)
    return std::unexpected(regular.error());
  QFile file(Native(path));
  if (!file.open(QIODevice::ReadOnly))
    return FileError("Cannot open", path, Text(file.errorString()));
  // Tested before readAll(), which would otherwise allocate room for the whole file first.
  if (static_cast<std::uint64_t>(file.size()) > kMaxReadSize) {
    return FileError("Cannot open", path, TooLarge(static_cast<std::uint64_t>(file.size())));
  }
  const QByteArray data = file.readAll();
  // readAll() returns whatever it got and has no failure value, so only error() tells a broken
  // read from a complete or empty file.
  if (file.error() != QFileDevice::NoError)
    return FileError("Cannot read", path, Text(file.errorString()));
  return Bytes(data.begin(), data.end());
}

// The bytes go to a temporary file that commit() renames over `path`; until then the old content
// stays as it was, and each earlier return leaves it so.
Result<void> SystemFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  if (path.empty()) return NoName();
  // A new name skips the check, because CheckRegular would refuse a file that is not there yet.
  if (QFileInfo::exists(Native(path))) {
    if (auto regular = CheckRegular("Cannot write", path); !regular) return regular;
  }
  QSaveFile file(Native(path));
  // Unbuffered, so that a failed write shows in write() itself and is never committed.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return FileError("Cannot write", path, Text(file.errorString()));
  }
  const auto size = static_cast<qint64>(data.size());
  if (file.write(reinterpret_cast<const char*>(data.data()), size) != size || !file.flush()) {
    // Copied before cancelWriting(), so that the message tells why the write failed, whatever
    // cancelling does to the file's state.
    const std::string reason = Text(file.errorString());
    file.cancelWriting();
    return FileError("Cannot write", path, reason);
  }
  if (!file.commit()) return FileError("Cannot write", path, Text(file.errorString()));
  return {};
}

// The source is read whole before the destination is opened, so an unreadable source leaves no
// empty file behind under the new name.
Result<void> SystemFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (to.empty()) return NoName();
  auto content = ReadAll(from);
  if (!content) return std::unexpected(content.error());
  QFile file(Native(to));
  // NewOnly makes the test for an existing file and the creation one step; a separate test
  // beforehand would leave a gap in which another program's file could be overwritten. The
  // exists() call after a failure only picks the message.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFileInfo::exists(Native(to))) {
      return Fail(ErrorCode::kFileAccess,
                  "Cannot copy to \"" + to + "\": a file of that name already exists.");
    }
    return FileError("Cannot copy to", to, Text(file.errorString()));
  }
  const auto size = static_cast<qint64>(content->size());
  // This file is buffered, so flush() is what brings a full disk to light before success is
  // reported.
  if (file.write(reinterpret_cast<const char*>(content->data()), size) != size || !file.flush()) {
    const std::string reason = Text(file.errorString());
    // Takes the partial copy away; left there, it would pass for a finished one and make a second
    // try fail as already existing.
    file.remove();
    return FileError("Cannot copy to", to, reason);
  }
  return {};
}

Result<void> SystemFileService::Remove(const std::string& path) {
  if (path.empty()) return NoName();
  QFile file(Native(path));
  if (!file.remove()) return FileError("Cannot delete", path, Text(file.errorString()));
  return {};
}

Result<std::uint64_t> SystemFileService::Length(const std::string& path) {
  if (path.empty()) return NoName();
  if (auto regular = CheckRegular("Cannot open", path); !regular)
    return std::unexpected(regular.error());
  return static_cast<std::uint64_t>(QFileInfo(Native(path)).size());
}

// Looks at the name itself and not at what it leads to, so a link whose target is gone still
// counts as existing.
bool SystemFileService::Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::symlink_status(fs::path(Native(path).toStdWString()), ec));
}

// No advisory lock is taken where the POSIX calls are missing.
Result<FileLock> SystemFileService::Lock(const std::string&) { return FileLock{}; }

// Compares the files and not the spelling: two hard links, or a link and its target, are the same
// file. A path that cannot be looked up gives false instead of an exception.
bool SystemFileService::SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(fs::path(Native(a).toStdWString()), fs::path(Native(b).toStdWString()),
                        ec) &&
         !ec;
}

}  // namespace satchelry
