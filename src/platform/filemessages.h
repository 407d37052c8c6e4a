#pragma once

// How the system's file services (the POSIX one and the Qt one) name a failure.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "model/error.h"

namespace satchelry::filemessages {

namespace fs = std::filesystem;

std::unexpected<Error> FileError(const std::string& action, const std::string& path,
                                 const std::string& reason);
std::unexpected<Error> NoName();
std::string TooLarge(std::uint64_t size);
// Why a file system object that exists is not a regular file.
std::string KindText(fs::file_type type);

}  // namespace satchelry::filemessages
