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

// The answer to a request for `target` ("/" is the page): a file of the site folder when the
// request is a GET and the name is one of the page's own. An empty site serves nothing.
SiteFile findSiteFile(const std::string& site, bool get, const std::string& target);
// True when the folder holds the page.
bool siteHasPage(const std::string& site);
