// The page as the public meets it, through the TLS proxy: Chromium trusts the test authority's
// certificate by its key's hash alone, loads the page from the proxy and joins a room with
// wss:// while a terminal (crawlix --join in a private tmux server, 80x25) joins the same room
// through the same proxy. Both reach the same welcome menu, the page's keys start the
// two-player game and pause it, the same board on both, and the page's X reaches the terminal.
// proxy_page_test.sh starts the servers and the proxy; every wait here is bounded.
// Usage: node proxy_page_test.js PROXY_URL SPKI_HASH CA_FILE CRAWLIX ROOM
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const {
    launchBrowser, closeBrowser, readScreen, screenText, check, sleep, runChecks, untilShown,
} = require("./browser");

const [proxyUrl, spki, authority, crawlix, room] = process.argv.slice(2);
const SAME_SCREEN_TIMEOUT_MS = 15000; // a TLS handshake and a hop more than online_test.js
const LEAVE_NOTICE_MS = 2000;
const POLL_MS = 50;
const TMUX_SOCKET = "crawlix-proxy-page-" + process.pid;
const WELCOME_TEXT = "Welcome to Crawlix";
const PAUSED_TEXT = "Crawlix paused";
const OTHER_LEFT_TEXT = "The other player left.";
const HEAD = "ö"; // a snake's head, as both terminals show it

function tmux(...args) {
    return execFileSync("tmux", ["-L", TMUX_SOCKET, "-f", "/dev/null", ...args], { encoding: "utf8" });
}

// Rows without their trailing blanks and no blank rows at the end, so the page's terminal and
// tmux's pane compare alike.
function normalized(text) {
    const rows = text.split("\n").map((row) => row.trimEnd());
    while (rows.length > 0 && rows[rows.length - 1] === "") {
        rows.pop();
    }
    return rows.join("\n");
}

// Waits until both sides show the same screen, one that `wanted` accepts; that screen, or null
// (with the last ones seen in `seen`).
async function untilSameScreen(sides, wanted, seen) {
    const deadline = Date.now() + SAME_SCREEN_TIMEOUT_MS;
    while (Date.now() < deadline) {
        const screens = [];
        for (const side of sides) {
            screens.push(await side.read());
            seen[side.name] = screens[screens.length - 1];
        }
        if (screens.every((screen) => screen === screens[0]) && wanted(screens[0])) {
            return screens[0];
        }
        await sleep(POLL_MS);
    }
    return null;
}

// The terminal joins by the certificate's name, trusting the test authority alone.
function joinFromTerminal() {
    const address = `wss://localhost:${new URL(proxyUrl).port}/${room}`;
    const command = `SSL_CERT_FILE='${authority}' SSL_CERT_DIR=/nonexistent '${crawlix}' --join ${address}`;
    tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "game", command);
}

// The page's WebSockets, as Chromium opens them.
async function watchSockets(page) {
    const opened = [];
    const session = await page.target().createCDPSession();
    await session.send("Network.enable");
    session.on("Network.webSocketCreated", (event) => opened.push(event.url));
    return opened;
}

async function playThroughProxy(page, errors) {
    const sockets = await watchSockets(page);
    joinFromTerminal();
    const response = await page.goto(`${proxyUrl}/#${room}`);
    check("the page comes from the proxy over TLS",
        response !== null && response.ok() && response.securityDetails() !== null,
        response === null ? "no response" : `${response.status()} ${response.url()}`);
    const pageSide = {
        name: "page",
        read: async () => normalized(screenText(await readScreen(page))),
        type: (key) => page.keyboard.press(key),
    };
    const terminal = { name: "terminal", read: async () => normalized(tmux("capture-pane", "-p", "-t", "game")) };
    const sides = [pageSide, terminal];
    const seen = {};
    const detail = () => JSON.stringify(seen, null, 1);
    const welcome = await untilSameScreen(sides, (screen) => screen.startsWith(WELCOME_TEXT), seen);
    check("page and terminal both reach the room's welcome menu through the proxy, the same screen",
        welcome !== null, detail());
    const wanted = `${proxyUrl.replace("https:", "wss:")}/${room}`;
    check("the page joined with wss:// through the proxy", sockets.includes(wanted),
        `wanted ${wanted}, opened ${JSON.stringify(sockets)}`);
    if (welcome === null) {
        return;
    }
    await pageSide.type("2");
    const legend = await untilSameScreen(sides, (screen) => screen !== welcome, seen);
    check("the page's key shows on the terminal, the same screen on both", legend !== null, detail());
    await pageSide.type(" ");
    await sleep(POLL_MS * 4);
    await pageSide.type("p");
    const paused = await untilSameScreen(sides,
        (screen) => screen.includes(HEAD) && screen.includes(PAUSED_TEXT), seen);
    check("the page's keys start the two-player game and pause it, the same board on both",
        paused !== null, detail());
    if (paused === null) {
        return;
    }
    await pageSide.type("x");
    check("the page leaves with X: the terminal says so within 2 s",
        await untilShown(terminal, OTHER_LEFT_TEXT, LEAVE_NOTICE_MS), await terminal.read());
    check("the page through the proxy loads every file it asks for", errors.length === 0, errors.join("\n"));
}

async function main() {
    const browser = await launchBrowser([`--ignore-certificate-errors-spki-list=${spki}`]);
    try {
        const page = await browser.newPage();
        const errors = [];
        page.on("pageerror", (error) => errors.push(String(error)));
        page.on("requestfailed", (request) => errors.push("request failed: " + request.url()));
        page.on("response", (response) => {
            if (response.status() >= 400) {
                errors.push(`request answered ${response.status()}: ${response.url()}`);
            }
        });
        await playThroughProxy(page, errors);
        await page.close();
    } finally {
        await closeBrowser(browser);
        try {
            tmux("kill-server");
        } catch (error) {
            // No terminal was started.
        }
        // tmux leaves its socket file behind, where -L puts it.
        fs.rmSync(path.join(process.env.TMUX_TMPDIR || "/tmp", "tmux-" + process.getuid(), TMUX_SOCKET), { force: true });
    }
}

runChecks(main);
