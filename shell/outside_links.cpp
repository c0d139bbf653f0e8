#include "shell/outside_links.h"

#include "platform/codepage.h"

namespace txt {

OutsideAddresses DefaultAddresses()
{
    OutsideAddresses a;
    a.updatePage = "http://www.example.com/txtreader/update.html";
    a.sponsorPage = "http://www.example.org/index.asp?afrm=txtreader&pic=banner";
    a.contactMail = "author@example.com";
    a.contactNumber = "10000";
    return a;
}

OutsideAddresses& Addresses()
{
    static OutsideAddresses addresses = DefaultAddresses();
    return addresses;
}

Text UpdateTitleEnd()
{
    return Utf8ToGbk("_澜舟墨影");
}

Text UpdatePageTitle(const Text& page)
{
    return ExtractBetween(page, "<title>", UpdateTitleEnd());
}

bool IsLatestVersion(const Text& page, const Text& versionTitle)
{
    return UpdatePageTitle(page) == versionTitle;
}

}  // namespace txt
