// What the browser tests and the browser benchmark share: a static server for the site on
// 127.0.0.1, Debian's Chromium driven headless, the page's screen read back as rows of text
// and PC colour indices, and the headless console's replay of a game to compare it with.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");

const CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
};

const COMPRESSED = new Set([".html", ".js", ".css", ".wasm", ".webmanifest"]);

// Serves the files of one folder, nothing above it, on a free port of 127.0.0.1; the path of
// every request goes into `requests` when given.
function serveSite(site, requests = []) {
    const root = path.resolve(site);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
        requests.push(name);
        const file = path.join(root, name === "/" ? "index.html" : name);
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404);
            response.end();
            return;
        }
        const type = CONTENT_TYPES[path.extname(file)] || "application/octet-stream";
        const headers = { "Content-Type": type, "Cache-Control": "no-store" };
        const stream = fs.createReadStream(file);
        // Compressed, as static web servers send text and programs.
        if (COMPRESSED.has(path.extname(file)) && /\bgzip\b/.test(request.headers["accept-encoding"] || "")) {
            response.writeHead(200, { ...headers, "Content-Encoding": "gzip", Vary: "Accept-Encoding" });
            stream.pipe(zlib.createGzip()).pipe(response);
            return;
        }
        response.writeHead(200, headers);
        stream.pipe(response);
    });
    return new Promise((resolve) => {
        server.listen(0, "127.0.0.1", () => {
            resolve({ server, url: "http://127.0.0.1:" + server.address().port + "/" });
        });
    });
}

// `extraArgs`: more of Chromium's switches, for a test that needs them.
async function launchBrowser(extraArgs = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "crawlix-chromium-"));
    const args = [
        "--disable-gpu",
        // Without these the browser's own connections are refused here and it stalls.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--user-data-dir=" + profile,
        ...extraArgs,
    ];
    if (process.getuid && process.getuid() === 0) {
        args.push("--no-sandbox"); // Chromium refuses to run its sandbox as root
    }
    const browser = await puppeteer.launch({
        executablePath: process.env.CRAWLIX_CHROMIUM || "/usr/bin/chromium",
        headless: true,
        args,
        defaultViewport: { width: 900, height: 600 },
    });
    browser.crawlixProfile = profile;
    return browser;
}

async function closeBrowser(browser) {
    await browser.close();
    fs.rmSync(browser.crawlixProfile, { recursive: true, force: true });
}

// The terminal's screen as rows of {text, fg, bg}: every cell's character (a blank for an
// empty cell) and its colours as PC palette indices, -1 for the terminal's default colour.
// A cell drawn bold, inverse or the like, or in a colour outside the palette, shows its
// colour as a string, which never matches.
function readScreen(page) {
    return page.evaluate(() => {
        const term = window.crawlixTerminal;
        // The terminal numbers its palette the ANSI way (red, green, blue bits); the game
        // the PC way (blue, green, red).
        const pcIndex = (ansi) => (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
        const color = (cell, fg) => {
            if (cell.isBold() || cell.isInverse() || cell.isDim() || cell.isItalic() ||
                cell.isUnderline() || cell.isBlink() || cell.isInvisible()) {
                return "attribute";
            }
            if (fg ? cell.isFgDefault() : cell.isBgDefault()) {
                return -1;
            }
            if (fg ? cell.isFgPalette() : cell.isBgPalette()) {
                const index = fg ? cell.getFgColor() : cell.getBgColor();
                return index < 16 ? pcIndex(index) : "palette " + index;
            }
            return "rgb";
        };
        const buffer = term.buffer.active;
        const rows = [];
        for (let y = 0; y < term.rows; y++) {
            const line = buffer.getLine(buffer.viewportY + y);
            const row = { text: "", fg: [], bg: [] };
            for (let x = 0; x < term.cols; x++) {
                const cell = line.getCell(x);
                row.text += cell.getChars() || " ";
                row.fg.push(color(cell, true));
                row.bg.push(color(cell, false));
            }
            rows.push(row);
        }
        return rows;
    });
}

// Waits until the game has waited for a key `count` times and the terminal has taken in
// every byte written before that.
async function untilKeyWait(page, count, timeout = 10000) {
    await page.waitForFunction(
        (n) => window.crawlixGame && window.crawlixGame.keyWaits >= n && window.crawlixGame.pendingWrites === 0,
        { timeout, polling: 5 }, count);
}

function screenText(rows) {
    return rows.map((row) => row.text.trimEnd()).join("\n");
}

// A row's first difference, told in a way a person can act on.
function describeDifference(expected, actual) {
    for (let y = 0; y < expected.length; y++) {
        const e = expected[y];
        const a = actual[y];
        const eChars = Array.from(e.text);
        const aChars = Array.from(a.text);
        for (let x = 0; x < eChars.length; x++) {
            // A blank shows no foreground, and where the console erases, the terminal leaves
            // its default foreground in cells the model holds in the erasing colour.
            const blank = eChars[x] === " ";
            if (eChars[x] !== aChars[x] || (!blank && e.fg[x] !== a.fg[x]) || e.bg[x] !== a.bg[x]) {
                return `row ${y + 1} column ${x + 1}: expected "${eChars[x]}" fg ${e.fg[x]} bg ${e.bg[x]}, ` +
                    `browser shows "${aChars[x]}" fg ${a.fg[x]} bg ${a.bg[x]}\n` +
                    `expected row: ${e.text.trimEnd()}\nbrowser row:  ${a.text.trimEnd()}`;
            }
        }
    }
    return null;
}

// The same input at the same reads, with the same options, on the headless console: its
// screens at every key wait and its last one (replay_screens).
function replayGame(program, game) {
    const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, "0")).join("");
    const options = `${game.options.ticksPerStep} ${game.options.bufferedTurns ? 1 : 0} ${game.options.computer}`;
    const script = [game.seed + " " + options, ...game.inputLog.map((c) => c.read + " " + hex(c.bytes))].join("\n") + "\n";
    return JSON.parse(execFileSync(program, { input: script, maxBuffer: 64 * 1024 * 1024 }).toString("utf8"));
}

// The checks a test script makes, printed as they are made and counted when it ends.
const results = [];
function check(name, ok, detail) {
    results.push({ name, ok });
    console.log((ok ? "ok     " : "FAILED ") + name + (ok || !detail ? "" : "\n" + detail));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs a test script's main; the exit status says whether every check passed and nothing threw.
function runChecks(main) {
    main().then(() => {
        const failed = results.filter((r) => !r.ok).length;
        console.log(`${results.length - failed} passed, ${failed} failed`);
        process.exitCode = failed === 0 ? 0 : 1;
    }).catch((error) => {
        console.error(error);
        process.exitCode = 1;
    });
}

// Whether a side (anything with an async read() of its screen's text) shows `text` within
// `timeoutMs`, looking every 50 ms.
const SHOWN_POLL_MS = 50;
async function untilShown(side, text, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
        if ((await side.read()).includes(text)) {
            return true;
        }
        await sleep(SHOWN_POLL_MS);
    }
    return false;
}

module.exports = {
    serveSite, launchBrowser, closeBrowser, readScreen, untilKeyWait, screenText, describeDifference, replayGame,
    check, sleep, runChecks, untilShown,
};
