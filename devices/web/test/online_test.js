// The page online: served by the native program's own server, it joins the game. A terminal
// host (crawlix --host in a private tmux server, 80x25) and a page play one game, and two
// pages play each other in a room of crawlix --serve; at every step both sides show the same
// screen, and a key typed on either side shows on both. Everything listens on 127.0.0.1, on
// ports the system hands out, and every wait is bounded.
// Usage: node online_test.js SITE_DIR CRAWLIX
"use strict";
const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const net = require("net");
const path = require("path");
const {
    launchBrowser, closeBrowser, readScreen, screenText, check, sleep, runChecks, untilShown,
} = require("./browser");

const [site, crawlix] = process.argv.slice(2);
const SAME_SCREEN_TIMEOUT_MS = 10000;
const LEAVE_NOTICE_MS = 2000; // the remaining side learns of a leaving within 2 s
const POLL_MS = 50;
const TMUX_SOCKET = "crawlix-online-test-" + process.pid;
const WAITING_TEXT = "Crawlix online";
const WELCOME_TEXT = "Welcome to Crawlix";
const OTHER_LEFT_TEXT = "The other player left.";
const AWAY_TEXT = "Waiting for player 2 to come back";
const PAUSED_TEXT = "Crawlix paused";
const LOST_TEXT = "Connection lost: coming back";
const CUT_FOR_MS = 2000; // the relay refuses the page's tries to come back this long
const AWAY_NOTICE_MS = 4000;

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.on("error", reject);
        probe.listen(0, "127.0.0.1", () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// A screen's text as rows without their trailing blanks and without blank rows at its end, so
// that the page's terminal and tmux's pane compare alike.
function normalized(text) {
    const rows = text.split("\n").map((row) => row.trimEnd());
    while (rows.length > 0 && rows[rows.length - 1] === "") {
        rows.pop();
    }
    return rows.join("\n");
}

function tmux(...args) {
    return execFileSync("tmux", ["-L", TMUX_SOCKET, "-f", "/dev/null", ...args], { encoding: "utf8" });
}

// A side of the game, read as its player sees it: a page, or the tmux pane.
function pageSide(page) {
    return { name: "page", read: async () => normalized(screenText(await readScreen(page))) };
}

const tmuxSide = { name: "terminal", read: async () => normalized(tmux("capture-pane", "-p", "-t", "game")) };

// Waits until every side shows the same screen, one that `wanted` accepts; that screen, or
// null (with the last ones seen in `seen`).
async function untilSameScreen(sides, wanted, seen = {}) {
    const deadline = Date.now() + SAME_SCREEN_TIMEOUT_MS;
    while (Date.now() < deadline) {
        const screens = [];
        for (const side of sides) {
            screens.push(await side.read());
        }
        sides.forEach((side, at) => {
            seen[side.name + " " + at] = screens[at];
        });
        if (screens.every((screen) => screen === screens[0]) && wanted(screens[0])) {
            return screens[0];
        }
        await sleep(POLL_MS);
    }
    return null;
}

// A page's way to the server through a relay that can cut its connections, and then refuse new
// ones for a while, as a network that drops does.
function cuttingRelay(serverPort) {
    const relay = { sockets: new Set(), refusing: false, port: 0 };
    relay.server = net.createServer((client) => {
        if (relay.refusing) {
            client.destroy();
            return;
        }
        const upstream = net.connect(serverPort, "127.0.0.1");
        for (const socket of [client, upstream]) {
            relay.sockets.add(socket);
            socket.on("error", () => {});
            socket.on("close", () => {
                relay.sockets.delete(socket);
                client.destroy();
                upstream.destroy();
            });
        }
        client.pipe(upstream);
        upstream.pipe(client);
    });
    relay.cut = (forMs) => {
        relay.refusing = true;
        for (const socket of relay.sockets) {
            socket.destroy();
        }
        setTimeout(() => {
            relay.refusing = false;
        }, forMs);
    };
    return new Promise((resolve) => relay.server.listen(0, "127.0.0.1", () => {
        relay.port = relay.server.address().port;
        resolve(relay);
    }));
}

// The second page's connection is cut while the game is paused: the first shows the wait, the
// second comes back by itself, and the two play on as one game.
async function cutAndComeBack(relay, one, two) {
    relay.cut(CUT_FOR_MS);
    check("the page's connection cut: the other page shows the wait for it",
        await untilShown(one, AWAY_TEXT, AWAY_NOTICE_MS), await one.read());
    check("the page's connection cut: it says it is coming back",
        await untilShown(two, LOST_TEXT, AWAY_NOTICE_MS), await two.read());
    const seen = {};
    const back = await untilSameScreen([one, two], (screen) => screen.includes("ö") &&
        !screen.includes(AWAY_TEXT) && !screen.includes(LOST_TEXT), seen);
    check("the page comes back by itself: both show the same paused board again", back !== null,
        JSON.stringify(seen, null, 1));
    // One key at a time, each seen on both before the next: a P typed while the pause still
    // shows would be its "any key".
    await two.type(" ");
    const resumed = await untilSameScreen([one, two], (screen) => !screen.includes(PAUSED_TEXT), seen);
    await one.type("p");
    const pausedAgain = resumed === null ? null :
        await untilSameScreen([one, two], (screen) => screen.includes(PAUSED_TEXT), seen);
    check("after coming back both play on as one game: paused again, the same board on both",
        pausedAgain !== null, JSON.stringify(seen, null, 1));
    return pausedAgain !== null;
}

// Counts every failed or refused request of a page.
function watchRequests(page, errors) {
    page.on("pageerror", (error) => errors.push(String(error)));
    page.on("requestfailed", (request) => errors.push("request failed: " + request.url()));
    page.on("response", (response) => {
        if (response.status() >= 400) {
            errors.push(`request answered ${response.status()}: ${response.url()}`);
        }
    });
}

// The same game from the welcome menu on, typed from both sides: "2" for two players, a key
// to start, P to pause (the board still, to compare). `first` and `second` type in turn.
async function playTogether(label, sides, first, second) {
    const seen = {};
    const detail = () => JSON.stringify(seen, null, 1);
    const welcome = await untilSameScreen(sides, (screen) => screen.startsWith(WELCOME_TEXT), seen);
    check(`${label}: both reach the welcome menu, the same screen on both`, welcome !== null, detail());
    if (welcome === null) {
        return false;
    }
    await first.type("2");
    const legend = await untilSameScreen(sides, (screen) => screen !== welcome, seen);
    check(`${label}: a key typed on the ${first.name} shows on both, the same screen`, legend !== null, detail());
    await second.type(" ");
    await sleep(POLL_MS * 4);
    await second.type("p");
    const paused = await untilSameScreen(sides, (screen) => screen !== legend && screen.includes("ö"), seen);
    check(`${label}: the ${second.name}'s keys start and pause the two-player game, the same board on both`,
        paused !== null, detail());
    return paused !== null;
}

async function testTerminalHost(browser, port) {
    const command = `${crawlix} --host=127.0.0.1:${port} --site '${site}'`;
    tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "game", command);
    try {
        const hosting = await untilShown(tmuxSide, WAITING_TEXT, SAME_SCREEN_TIMEOUT_MS);
        check("the terminal host waits for the other player", hosting, await tmuxSide.read().catch(String));
        if (!hosting) {
            return;
        }
        const page = await browser.newPage();
        const errors = [];
        watchRequests(page, errors);
        await page.goto(`http://127.0.0.1:${port}/`);
        const pageTyping = { ...pageSide(page), type: (key) => page.keyboard.press(key) };
        const terminalTyping = { ...tmuxSide, type: (key) => tmux("send-keys", "-t", "game", "-l", key) };
        const played = await playTogether("terminal host and page", [pageTyping, terminalTyping],
            pageTyping, terminalTyping);
        if (played) {
            await page.keyboard.press("x");
            check("the page leaves with X: the terminal says so within 2 s",
                await untilShown(tmuxSide, OTHER_LEFT_TEXT, LEAVE_NOTICE_MS), await tmuxSide.read());
            await checkLeftAtPause(page);
        }
        check("the page served by the host loads every file it asks for", errors.length === 0, errors.join("\n"));
        await page.close();
    } finally {
        tmux("kill-server");
        // tmux leaves its socket file behind, where -L puts it.
        fs.rmSync(path.join(process.env.TMUX_TMPDIR || "/tmp", "tmux-" + process.getuid(), TMUX_SOCKET), { force: true });
    }
}

// X at the pause leaves and does nothing more: the page is back at its own welcome menu, as
// after a session that ended, and X did not also go on with the paused game as "any key".
async function checkLeftAtPause(page) {
    const side = pageSide(page);
    const welcome = await untilShown(side, WELCOME_TEXT, LEAVE_NOTICE_MS);
    await sleep(POLL_MS * 4);
    const screen = await side.read();
    check("X at the pause leaves and brings the page back to its own welcome menu, nothing played on",
        welcome && screen.startsWith(WELCOME_TEXT) && !await page.evaluate(() => window.crawlixGame.ended), screen);
}

// The options the page holds are off while it plays online, with the line that says why.
function optionsShown(page) {
    return page.evaluate(() => ({
        disabled: ["speed", "buffered-turns", "player2"].map((id) => document.getElementById(id).disabled),
        note: !document.getElementById("online-note").hidden,
    }));
}

function checkOptions(label, shown, online) {
    check(`${label}: the options are ${online ? "off, with the line that says why" : "on, with no line"}`,
        shown.disabled.every((disabled) => disabled === online) && shown.note === online, JSON.stringify(shown));
}

// The server's page on a phone held sideways, once "Play again" shows beside the button that
// makes a room: everything fits with nothing scrolled, and both buttons are a finger tall.
const PHONE_SIDEWAYS = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
const MIN_TARGET_PX = 48;
const MIN_FAREWELL_FONT_PX = 8; // 9 px measured; it was 4 px when the page outgrew the phone
const FAREWELL_KEYS = 10;

async function phoneFarewell(browser, port) {
    const page = await browser.newPage();
    await page.setViewport(PHONE_SIDEWAYS);
    await page.goto(`http://127.0.0.1:${port}/`);
    const side = pageSide(page);
    if (!await untilShown(side, WELCOME_TEXT, SAME_SCREEN_TIMEOUT_MS)) {
        check("a sideways phone reaches the server page's welcome menu", false, await side.read());
        return;
    }
    await page.keyboard.press("x");
    for (let pressed = 0; pressed < FAREWELL_KEYS && !await page.evaluate(() => window.crawlixGame.ended); pressed++) {
        await sleep(POLL_MS * 4);
        await page.keyboard.press(" ");
    }
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shown = await page.evaluate(() => {
        const root = document.documentElement;
        const box = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
        const height = (id) => document.getElementById(id).getBoundingClientRect().height;
        return {
            ended: window.crawlixGame.ended,
            board: { right: box.right, bottom: box.bottom },
            viewport: { width: root.clientWidth, height: root.clientHeight },
            scrolls: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight,
            fontSize: window.crawlixTerminal.options.fontSize,
            buttons: [height("new-room"), height("again")],
        };
    });
    check("the server's page on a sideways phone at the farewell: the board inside, nothing scrolled",
        shown.ended && shown.board.right <= shown.viewport.width && shown.board.bottom <= shown.viewport.height &&
        !shown.scrolls && shown.fontSize >= MIN_FAREWELL_FONT_PX, JSON.stringify(shown));
    check(`the server's page on a sideways phone: both buttons at least ${MIN_TARGET_PX} px tall`,
        shown.buttons.every((height) => height >= MIN_TARGET_PX), JSON.stringify(shown));
    await page.close();
}

async function testServedRoom(browser, port) {
    const server = spawn(crawlix, [`--serve=127.0.0.1:${port}`, "--site", site], { stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    server.stderr.on("data", (data) => {
        log += data;
    });
    try {
        const listening = await new Promise((resolve) => {
            const deadline = Date.now() + SAME_SCREEN_TIMEOUT_MS;
            const poll = () => {
                if (log.includes("serving on")) {
                    resolve(true);
                } else if (Date.now() > deadline || server.exitCode !== null) {
                    resolve(false);
                } else {
                    setTimeout(poll, POLL_MS);
                }
            };
            poll();
        });
        check("crawlix --serve listens", listening, log);
        if (!listening) {
            return;
        }
        const first = await browser.newPage();
        const errors = [];
        watchRequests(first, errors);
        await first.goto(`http://127.0.0.1:${port}/`);
        const firstSide = pageSide(first);
        const alone = await untilShown(firstSide, WELCOME_TEXT, SAME_SCREEN_TIMEOUT_MS);
        const control = await first.$eval("#room", (room) => !room.hidden).catch(() => false);
        check("a page of the server without a room plays alone and offers to make one", alone && control,
            await firstSide.read());
        checkOptions("a page playing alone", await optionsShown(first), false);
        await phoneFarewell(browser, port);
        await first.click("#new-room");
        await first.waitForFunction(() => location.hash.length > 1 && window.crawlixGame !== undefined &&
            window.crawlixGame.online, { timeout: SAME_SCREEN_TIMEOUT_MS });
        checkOptions("a page playing online", await optionsShown(first), true);
        const link = await first.evaluate(() => location.href);
        const room = new URL(link).hash.slice(1);
        check("making a room puts a fresh room in the address and waits there for the other player",
            /^[a-z0-9]{8}$/.test(room) && await untilShown(firstSide, room, SAME_SCREEN_TIMEOUT_MS),
            link + "\n" + await firstSide.read());
        const second = await browser.newPage();
        watchRequests(second, errors);
        const relay = await cuttingRelay(port);
        await second.goto(link.replace(`:${port}/`, `:${relay.port}/`));
        const one = { ...firstSide, name: "first page", type: (key) => first.keyboard.press(key) };
        const two = { ...pageSide(second), name: "second page", type: (key) => second.keyboard.press(key) };
        const played = await playTogether("two pages in a room", [one, two], two, one) &&
            await cutAndComeBack(relay, one, two);
        if (played) {
            // Recorded as it was played, a lost connection included, from the session's stream.
            const recorded = await first.evaluate(() => window.crawlixGame.recorded.length > 1 &&
                new TextDecoder().decode(window.crawlixGame.recorded[0].slice(0, 8)) === "CRAWLREC");
            check("the page records its online game", recorded, "");
            await second.keyboard.press("x");
            check("the second page leaves with X: the first says so within 2 s",
                await untilShown(one, OTHER_LEFT_TEXT, LEAVE_NOTICE_MS), await one.read());
            await checkLeftAtPause(second);
        }
        check("the pages served by --serve load every file they ask for", errors.length === 0, errors.join("\n"));
        await first.close();
        await second.close();
        relay.server.close();
    } finally {
        server.kill("SIGTERM");
    }
}

// Two pages press "Play someone now" and play each other; a third finds the game in the list
// and watches it: the paused board as the players see it, and its keys change nothing.
async function testMatchAndWatch(browser, port) {
    const server = spawn(crawlix, [`--serve=127.0.0.1:${port}`, "--site", site], { stdio: "ignore" });
    const pages = [];
    try {
        const sides = [];
        for (const name of ["first page", "second page", "watching page"]) {
            const page = await browser.newPage();
            pages.push(page);
            let loaded = false;
            for (let tries = 0; tries < 20 && !loaded; tries++) {
                loaded = await page.goto(`http://127.0.0.1:${port}/`).then(() => true, () => false);
                if (!loaded) {
                    await sleep(POLL_MS * 4);
                }
            }
            sides.push({ ...pageSide(page), name, type: (key) => page.keyboard.press(key) });
            if (sides.length < 3) {
                await page.click("#play-now");
            }
        }
        const [one, two, watcher] = sides;
        if (!await playTogether("two pages matched by \"Play someone now\"", [one, two], two, one)) {
            return;
        }
        await pages[2].reload();
        const watch = await pages[2].waitForSelector("#game-list button", { timeout: SAME_SCREEN_TIMEOUT_MS })
            .catch(() => null);
        const listed = watch === null ? "" : await pages[2].$eval("#game-list", (list) => list.textContent);
        check("the page lists the match in play, to watch", listed.startsWith("game-1: playing, 2 players"), listed);
        if (watch === null) {
            return;
        }
        // The page starts over in the room it watches.
        await Promise.all([pages[2].waitForNavigation({ timeout: SAME_SCREEN_TIMEOUT_MS }), watch.click()]);
        await pages[2].waitForFunction(() => window.crawlixGame !== undefined && window.crawlixGame.online,
            { timeout: SAME_SCREEN_TIMEOUT_MS });
        const paused = await untilSameScreen([one, two, watcher], (screen) => screen.includes("paused"));
        check("a page watching the match shows the players' paused board", paused !== null, await watcher.read());
        await watcher.type("e");
        await watcher.type(" ");
        await sleep(POLL_MS * 10);
        check("the watching page's keys change nothing", paused !== null && await one.read() === paused,
            await one.read());
    } finally {
        for (const page of pages) {
            await page.close();
        }
        server.kill("SIGTERM");
    }
}

async function main() {
    const browser = await launchBrowser();
    try {
        await testTerminalHost(browser, await freePort());
        await testServedRoom(browser, await freePort());
        await testMatchAndWatch(browser, await freePort());
    } finally {
        await closeBrowser(browser);
    }
}

runChecks(main);
