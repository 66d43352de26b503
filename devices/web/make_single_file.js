// Makes crawlix.html: the site's index.html with every style sheet and script written into it
// and the program as base64, one file that plays when opened from disk.
// Usage: node make_single_file.js SITE_DIR
"use strict";
const fs = require("fs");
const path = require("path");

const site = process.argv[2];
const read = (name) => fs.readFileSync(path.join(site, name));
let html = read("index.html").toString("utf8");

// Inline text must not end the element it sits in.
const inlineScript = (text) => "<script>\n" + text.replace(/<\/script/gi, "<\\/script") + "\n</script>";
const inlineStyle = (text) => "<style>\n" + text.replace(/<\/style/gi, "<\\/style") + "\n</style>";

// Nothing is fetched from disk, so nothing is fetched ahead either; and a page on disk is
// neither installed nor kept for offline play, which is what the manifest and worker are for.
html = html.replace(/<link rel="(preload|manifest|apple-touch-icon)"[^>]*>\n/g, "");
html = html.replace(/<script src="offline.js"><\/script>\n/, "");
html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, name) =>
    inlineStyle(read(name).toString("utf8")));
html = html.replace(/<script src="([^"]+)"><\/script>/g, (_, name) => {
    const script = inlineScript(read(name).toString("utf8"));
    if (name !== "crawlix.js") {
        return script;
    }
    const wasm = read("crawlix.wasm").toString("base64");
    return '<script type="application/octet-stream" id="crawlix-wasm">' + wasm + "</script>\n" + script;
});
// Functions, not strings, as replacements above: a "$&" inside a script must stay as it is.
fs.writeFileSync(path.join(site, "crawlix.html"), html);
