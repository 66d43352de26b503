// Copies one of the page's own scripts or style sheets into the site as the browser needs it:
// without comment lines, indentation or blank lines, which readers of the source need and
// players would download. Nothing else changes, line breaks included, so the code runs as
// written. (The page's scripts have no text that spans lines.)
// Usage: node make_page_file.js SOURCE TARGET
"use strict";
const fs = require("fs");

const [source, target] = process.argv.slice(2);
let text = fs.readFileSync(source, "utf8");
const script = source.endsWith(".js");
if (!script) {
    text = text.replace(/\/\*[\s\S]*?\*\//g, "");
}
const lines = text.split("\n").map((line) => line.trim())
    .filter((line) => line !== "" && !(script && line.startsWith("//")));
fs.writeFileSync(target, lines.join("\n") + "\n");
