#pragma once

// Who made the program and where to find it: the About and Disclaimer windows, the status
// bar and the signature line of every item file say these, and nothing else does.

namespace satchelry {

// The program's web site: the Help menu and the About window open it, and the signature line
// of every item file names it.
inline constexpr const char* kWebSiteAddress = "https://satchelry.github.io/";
inline constexpr const char* kAuthorCredit = "Satchelry, by the Satchelry developers";
inline constexpr const char* kAuthorEmail = "developers@satchelry.github.io";
inline constexpr const char* kSupportEmail = "bugs@satchelry.github.io";
inline constexpr const char* kRightsNotice =
    "(c) 2026 The Satchelry developers. All rights reserved.";
inline constexpr const char* kStatusNotice = "(c) 2026 The Satchelry developers";

}  // namespace satchelry
