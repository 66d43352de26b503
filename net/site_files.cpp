// Which names are served: a fixed list, compared exactly, so no path, no other case, no
// trailing dot, no short name, no stream and no device name (as Windows resolves
// "INDEX~1.HTM", "index.html::$DATA" or "nul.txt") can reach a file.
#include "net/site_files.h"

#include <fstream>
#include <iterator>

namespace
{

struct SiteName {
    const char* name;
    const char* contentType;
};

// What the browser build puts in its site folder.
constexpr SiteName SITE_NAMES[] = {
    {"index.html", "text/html; charset=utf-8"},
    {"crawlix.html", "text/html; charset=utf-8"},
    {"page.js", "text/javascript"},
    {"touch.js", "text/javascript"},
    {"fit.js", "text/javascript"},
    {"offline.js", "text/javascript"},
    {"crawlix.js", "text/javascript"},
    {"xterm.js", "text/javascript"},
    {"crawlix.wasm", "application/wasm"},
    {"crawlix.css", "text/css"},
    {"xterm.css", "text/css"},
    {"manifest.webmanifest", "application/manifest+json"},
    {"icon-192.png", "image/png"},
    {"icon-512.png", "image/png"},
};

constexpr const char* PAGE = "index.html";
constexpr const char* HEAD_TAG = "<head>";

SiteFile failure(int status, const char* text)
{
    return SiteFile{status, "text/plain; charset=utf-8", text};
}

// The target without its query, and "/" as the page.
std::string requestedName(const std::string& target)
{
    std::string path = target.substr(0, target.find_first_of("?#"));
    if (path == "/") {
        return PAGE;
    }
    return path.size() > 1 && path[0] == '/' ? path.substr(1) : std::string();
}

bool readFile(const std::string& path, std::string& body)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// The page's own tag, read by page.js; a page without a head goes as it is. The tag and its
// line break go in one after the other: GCC 12 at -O3 mistakes a "\n" + string for an
// overlapping copy and, warnings being errors, would fail the optimised build.
void markPage(std::string& page, PageMark mark)
{
    const std::size_t head = page.find(HEAD_TAG);
    if (head != std::string::npos) {
        const std::size_t at = head + std::string(HEAD_TAG).size();
        page.insert(at, pageMarkTag(mark));
        page.insert(at, 1, '\n');
    }
}

} // namespace

std::string pageMarkTag(PageMark mark)
{
    return std::string("<meta name=\"crawlix-online\" content=\"") +
           (mark == PAGE_MARK_HOST ? "host" : "serve") + "\">";
}

SiteFile findSiteFile(const std::string& site, bool get, const std::string& target, PageMark mark)
{
    if (!get) {
        return failure(HTTP_METHOD_NOT_ALLOWED, "Only GET is served here.\n");
    }
    const std::string name = requestedName(target);
    for (const SiteName& known : SITE_NAMES) {
        SiteFile file{HTTP_OK, known.contentType, {}};
        if (!site.empty() && name == known.name && readFile(site + "/" + name, file.body)) {
            if (name == PAGE) {
                markPage(file.body, mark);
            }
            return file;
        }
    }
    return failure(HTTP_NOT_FOUND, "Not found.\n");
}

bool siteHasPage(const std::string& site)
{
    std::string body;
    return !site.empty() && readFile(site + "/" + PAGE, body);
}
