#include "platform/qtfileservice.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace satchelry {
namespace {

QString Native(const std::string& path) { return QString::fromStdString(path); }

std::unexpected<Error> FileError(const char* action, const std::string& path,
                                 const QString& reason) {
  return Fail(ErrorCode::kFileAccess,
              std::string(action) + " \"" + path + "\": " + reason.toStdString() + ".");
}

Bytes ToBytes(const QByteArray& data) { return Bytes(data.begin(), data.end()); }

QByteArray ToQt(const Bytes& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// Opens an existing file for reading; QFile would report a missing file less plainly.
Result<void> OpenForReading(QFile& file, const std::string& path) {
  if (!file.open(QIODevice::ReadOnly)) return FileError("Cannot open", path, file.errorString());
  return {};
}

}  // namespace

Result<Bytes> QtFileService::ReadAll(const std::string& path) {
  QFile file(Native(path));
  if (auto opened = OpenForReading(file, path); !opened) return std::unexpected(opened.error());
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return FileError("Cannot read", path, file.errorString());
  return ToBytes(data);
}

Result<Bytes> QtFileService::ReadRange(const std::string& path, std::uint64_t offset,
                                       std::size_t count) {
  QFile file(Native(path));
  if (auto opened = OpenForReading(file, path); !opened) return std::unexpected(opened.error());
  if (offset >= static_cast<std::uint64_t>(file.size())) return Bytes{};
  if (!file.seek(static_cast<qint64>(offset))) {
    return FileError("Cannot read", path, file.errorString());
  }
  const QByteArray data = file.read(static_cast<qint64>(count));
  if (file.error() != QFileDevice::NoError) return FileError("Cannot read", path, file.errorString());
  return ToBytes(data);
}

Result<void> QtFileService::WriteAt(const std::string& path, std::uint64_t offset,
                                    const Bytes& data) {
  QFile file(Native(path));
  if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
    return FileError("Cannot open for writing", path, file.errorString());
  }
  if (!file.seek(static_cast<qint64>(offset)) ||
      file.write(ToQt(data)) != static_cast<qint64>(data.size()) || !file.flush()) {
    return FileError("Cannot write", path, file.errorString());
  }
  file.close();
  if (file.error() != QFileDevice::NoError) return FileError("Cannot write", path, file.errorString());
  return {};
}

Result<void> QtFileService::ReplaceAtomically(const std::string& path, const Bytes& data) {
  QSaveFile file(Native(path));
  if (!file.open(QIODevice::WriteOnly)) {
    return FileError("Cannot write", path, file.errorString());
  }
  if (file.write(ToQt(data)) != static_cast<qint64>(data.size())) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return FileError("Cannot write", path, reason);
  }
  if (!file.commit()) return FileError("Cannot write", path, file.errorString());
  return {};
}

Result<void> QtFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (QFileInfo::exists(Native(to)) || QFileInfo(Native(to)).isSymLink()) {
    return Fail(ErrorCode::kFileAccess,
                "Cannot copy to \"" + to + "\": a file of that name already exists.");
  }
  QFile source(Native(from));
  if (!source.copy(Native(to))) return FileError("Cannot copy to", to, source.errorString());
  return {};
}

Result<void> QtFileService::Remove(const std::string& path) {
  QFile file(Native(path));
  if (!file.remove()) return FileError("Cannot delete", path, file.errorString());
  return {};
}

Result<std::uint64_t> QtFileService::Length(const std::string& path) {
  QFile file(Native(path));
  if (auto opened = OpenForReading(file, path); !opened) return std::unexpected(opened.error());
  return static_cast<std::uint64_t>(file.size());
}

}  // namespace satchelry
