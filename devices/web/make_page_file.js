// Copies one of the page's own scripts or style sheets into the site as the browser needs it:
// scripts minified by terser (pinned in package.json), which keeps every name another file or
// a test reads (globals and properties) and shortens only the scripts' own; style sheets
// without comments, indentation or blank lines. Readers of the source need what goes; players
// would only download it.
// Usage: node make_page_file.js SOURCE TARGET
"use strict";
const fs = require("fs");
const { minify } = require("terser");

const [source, target] = process.argv.slice(2);
const text = fs.readFileSync(source, "utf8");

function strippedSheet(sheet) {
    const lines = sheet.replace(/\/\*[\s\S]*?\*\//g, "").split("\n").map((line) => line.trim())
        .filter((line) => line !== "");
    return lines.join("\n") + "\n";
}

async function main() {
    if (!source.endsWith(".js")) {
        fs.writeFileSync(target, strippedSheet(text));
        return;
    }
    const result = await minify(text, { ecma: 2020, compress: true, mangle: true });
    fs.writeFileSync(target, result.code + "\n");
}

main().catch((error) => {
    console.error(`make_page_file.js: ${source}: ${error.message || error}`);
    process.exit(1);
});
