// The addresses the program looks outward to, and the rule of the update check. The values are
// placeholders a maintainer replaces before a release; tests replace them in-process.
#pragma once

#include <string>

#include "base/text_utils.h"

namespace txt {

struct OutsideAddresses {
    std::string updatePage;     // the maker's page: fetched by the update check, opened by the blog link
    std::string sponsorPage;    // the sponsor's page: path "index.asp", query keys "afrm" then "pic"
    std::string contactMail;    // the author's mail address
    std::string contactNumber;  // the author's QQ number, shown in the About window only
};

// The addresses in force; tests may change them.
OutsideAddresses& Addresses();
// The addresses as built into the program.
OutsideAddresses DefaultAddresses();

// The update page's title marker: the newest version's title directly precedes it.
Text UpdateTitleEnd();
// The newest version's title as the update page gives it (between "<title>" and the marker).
Text UpdatePageTitle(const Text& page);
// True when the page names exactly this version, byte for byte.
bool IsLatestVersion(const Text& page, const Text& versionTitle);

}  // namespace txt
