// The browser's page as the server hands it out: only the site's own file names, by GET, from
// the site folder and nowhere else. Pure of sockets, so what may be served is tested alone.
#pragma once

#include <string>

constexpr int HTTP_OK = 200;
constexpr int HTTP_NOT_FOUND = 404;
constexpr int HTTP_METHOD_NOT_ALLOWED = 405;

struct SiteFile {
    int status;              // HTTP_OK, HTTP_NOT_FOUND or HTTP_METHOD_NOT_ALLOWED
    std::string contentType; // of the body
    std::string body;        // the file, or a line saying what went wrong
};

// How the page, served by the game's own server, is to join: the host's one game, or the room
// named in its address (--serve).
enum PageMark { PAGE_MARK_HOST, PAGE_MARK_SERVE };

// The answer to a request for `target` ("/" is the page): a file of the site folder when the
// request is a GET and the name is one of the page's own. An empty site serves nothing. The page
// goes out marked (pageMarkTag) so that it joins online games; served by any other web server,
// it plays on its own keyboard.
SiteFile findSiteFile(const std::string& site, bool get, const std::string& target, PageMark mark);
// The tag the page's head starts with when the game's server serves it.
std::string pageMarkTag(PageMark mark);
// True when the folder holds the page.
bool siteHasPage(const std::string& site);
