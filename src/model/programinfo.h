#pragma once

namespace satchelry {

// The program's web site: the Help menu and the About window open it, and the signature line
// of every item file names it.
inline constexpr const char* kWebSiteAddress = "https://satchelry.github.io/";

}  // namespace satchelry
