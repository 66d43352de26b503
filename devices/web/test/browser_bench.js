// The browser build's budgets, measured on the built site in headless Chromium and printed
// with their limits: download sizes, time from navigation to the welcome menu (on a desktop
// and on a slow phone), how soon a swipe turns the head, the step period, and how soon a
// command key shows on screen.
// Usage: node browser_bench.js SITE_DIR
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serveSite, launchBrowser, closeBrowser, untilKeyWait } = require("./browser");

const site = process.argv[2];
const KIB = 1024;
const STEP_MS = 250;
const TICK_MS = 50;
const FRAME_MS = 1000 / 60;
const NAVIGATIONS = 5;
const MEASURED_STEPS = 40;
const COMMAND_PRESSES = 12;
const NAVIGATION_MS = 1000;
const PHONE_NAVIGATION_MS = 2500;
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
const PHONE_SLOWDOWN = 4;
const SWIPE_PX = 40;
// Down, right, up, right, down: each a turn from the way the head goes, none into a wall.
const SWIPES = [[0, SWIPE_PX], [SWIPE_PX, 0], [0, -SWIPE_PX], [SWIPE_PX, 0], [0, SWIPE_PX]];

const rows = [];
function budget(figure, measured, limit, met) {
    rows.push({ figure, measured, limit, met });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const size = (name) => fs.statSync(path.join(site, name)).size;
const kib = (bytes) => (bytes / KIB).toFixed(1) + " KiB";
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The page's own files are everything the site serves but the terminal library (and the
// single file, which repeats the rest); their budget includes online play's session and socket.
const LIBRARY = ["xterm.js", "xterm.css"];
function measureSizes() {
    const wasm = size("crawlix.wasm");
    budget("crawlix.wasm", kib(wasm), "64 KiB", wasm <= 64 * KIB);
    const own = fs.readdirSync(site).filter((name) => !LIBRARY.includes(name) && name !== "crawlix.html").sort();
    const total = own.map(size).reduce((a, b) => a + b, 0);
    budget("the page's own files (" + own.join(", ") + ")", kib(total), "120 KiB", total <= 120 * KIB);
    budget("the terminal library (xterm.js, xterm.css), for reference", kib(LIBRARY.map(size).reduce((a, b) => a + b)), "", true);
    budget("crawlix.html, everything in one file, for reference", kib(size("crawlix.html")), "", true);
}

// Time from the start of navigation to the first frame that shows the welcome menu, each in a
// fresh browser context (no service worker from the last visit), on a desktop window or on a
// phone with a processor four times slower.
async function measureNavigation(browser, url, phone) {
    const times = [];
    for (let i = 0; i < NAVIGATIONS; i++) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        if (phone) {
            await page.setViewport(PHONE);
            await page.emulateCPUThrottling(PHONE_SLOWDOWN);
        }
        await page.evaluateOnNewDocument(() => {
            let term = null;
            Object.defineProperty(window, "crawlixTerminal", {
                configurable: true,
                get: () => term,
                set: (value) => {
                    term = value;
                    const watch = term.onRender(() => {
                        if (term.buffer.active.getLine(0).translateToString().startsWith("Welcome to Crawlix")) {
                            window.welcomeShownAt = performance.now();
                            watch.dispose();
                        }
                    });
                },
            });
        });
        await page.goto(url);
        await page.waitForFunction(() => window.welcomeShownAt !== undefined, { timeout: 20000, polling: 10 });
        times.push(await page.evaluate(() => window.welcomeShownAt));
        await context.close();
    }
    const shown = times.map((t) => t.toFixed(0)).join(", ");
    const where = phone ? `a ${PHONE.width}x${PHONE.height} phone, processor ${PHONE_SLOWDOWN}x slower` : "desktop";
    const limit = phone ? PHONE_NAVIGATION_MS : NAVIGATION_MS;
    budget(`navigation to the welcome menu on screen, ${where}, median of ${NAVIGATIONS} (ms: ${shown})`,
        median(times).toFixed(0) + " ms", limit + " ms", median(times) <= limit);
}

// From the move that makes a swipe to the frame that shows the head turned, on the phone with
// the slow processor, counted in steps: the turn must show at the next step.
async function measureSwipe(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(PHONE);
    await page.emulateCPUThrottling(PHONE_SLOWDOWN);
    await startOnePlayerGame(page, url);
    await sleep(3 * STEP_MS);
    const box = await (await page.$("#board")).boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const delays = [];
    const stepsTaken = [];
    for (const [dx, dy] of SWIPES) {
        await page.evaluate((vertical) => {
            const term = window.crawlixTerminal;
            const head = () => {
                for (let y = 0; y < term.rows; y++) {
                    const x = term.buffer.active.getLine(y).translateToString().indexOf("ö");
                    if (x >= 0) {
                        return { x, y };
                    }
                }
                return null;
            };
            const from = head();
            const turn = {};
            window.turn = turn;
            document.getElementById("board").addEventListener("pointermove", () => {
                turn.swipedAt = performance.now();
                turn.writes = window.writeTimes.length;
            }, { capture: true, once: true });
            // The head leaves its line only once it has turned.
            const watch = term.onRender(() => {
                const now = head();
                if (turn.swipedAt !== undefined && now !== null && (vertical ? now.y !== from.y : now.x !== from.x)) {
                    turn.shownAt = performance.now();
                    turn.steps = window.writeTimes.length - turn.writes;
                    watch.dispose();
                }
            });
        }, dy !== 0);
        const finger = await page.touchscreen.touchStart(at.x, at.y);
        await finger.move(at.x + dx, at.y + dy);
        await finger.end();
        await page.waitForFunction(() => window.turn.shownAt !== undefined, { timeout: 5000, polling: 10 });
        const turn = await page.evaluate(() => ({ delay: window.turn.shownAt - window.turn.swipedAt, steps: window.turn.steps }));
        delays.push(turn.delay);
        stepsTaken.push(turn.steps);
        await sleep(2 * STEP_MS);
    }
    budget(`a swipe to the turn on screen, ${PHONE.width}x${PHONE.height} phone, processor ${PHONE_SLOWDOWN}x slower, ` +
        `${SWIPES.length} swipes (ms: ${delays.map((d) => d.toFixed(0)).join(", ")})`,
        Math.max(...stepsTaken) + " step", "1 step", Math.max(...stepsTaken) <= 1);
    await context.close();
}

async function startOnePlayerGame(page, url) {
    await page.goto(url);
    await untilKeyWait(page, 1);
    await page.keyboard.press("1");
    await untilKeyWait(page, 2);
    await page.evaluate(() => {
        window.writeTimes = [];
        window.crawlixTerminal.onWriteParsed(() => window.writeTimes.push(performance.now()));
    });
    await page.keyboard.press(" ");
}

// In play only a step writes, once: the times between writes are the step periods. The head
// turns twice on the way so that it never reaches the border.
async function measureStepPeriod(browser, url) {
    const page = await browser.newPage();
    await startOnePlayerGame(page, url);
    const steps = () => page.evaluate(() => window.writeTimes.length);
    const untilSteps = (n) => page.waitForFunction((k) => window.writeTimes.length >= k, { timeout: 30000, polling: 20 }, n);
    const BOARD_DRAWN = 1; // the first write draws the board
    await untilSteps(BOARD_DRAWN + 10);
    await page.keyboard.press("ArrowDown");
    await untilSteps(BOARD_DRAWN + 16);
    await page.keyboard.press("ArrowLeft");
    await untilSteps(BOARD_DRAWN + 1 + MEASURED_STEPS + 1);
    const times = await page.evaluate(() => window.writeTimes);
    const first = BOARD_DRAWN + 1; // periods measured from a step, not from the board
    const mean = (times[first + MEASURED_STEPS] - times[first]) / MEASURED_STEPS;
    const periods = times.slice(first + 1, first + MEASURED_STEPS + 1).map((t, i) => t - times[first + i]);
    budget(`mean step period over ${MEASURED_STEPS} steps (shortest ${Math.min(...periods).toFixed(0)}, ` +
        `longest ${Math.max(...periods).toFixed(0)} ms; ${await steps()} writes)`,
        mean.toFixed(1) + " ms", "250 ms ± 2%", Math.abs(mean - STEP_MS) <= STEP_MS * 0.02);
    await page.close();
}

// From the key's press to the first frame that shows the pause banner, at moments spread
// over the tick.
async function measureCommandKey(browser, url) {
    const page = await browser.newPage();
    await startOnePlayerGame(page, url);
    await sleep(2 * STEP_MS);
    const delays = [];
    for (let i = 0; i < COMMAND_PRESSES; i++) {
        await sleep(STEP_MS + (i * TICK_MS) / COMMAND_PRESSES);
        await page.evaluate(() => {
            window.pauseShownAt = undefined;
            document.addEventListener("keydown", (event) => {
                window.pressedAt = performance.now();
            }, { once: true, capture: true });
            const term = window.crawlixTerminal;
            const watch = term.onRender(() => {
                for (let y = 0; y < term.rows; y++) {
                    if (term.buffer.active.getLine(y).translateToString().includes("Press any key")) {
                        window.pauseShownAt = performance.now();
                        watch.dispose();
                        return;
                    }
                }
            });
        });
        await page.keyboard.press("p");
        await page.waitForFunction(() => window.pauseShownAt !== undefined, { timeout: 5000, polling: 5 });
        delays.push(await page.evaluate(() => window.pauseShownAt - window.pressedAt));
        await page.keyboard.press(" ");
    }
    const limit = TICK_MS + FRAME_MS;
    const mean = delays.reduce((a, b) => a + b, 0) / delays.length;
    budget(`command key (P) to the pause banner on screen, longest of ${COMMAND_PRESSES} (mean ${mean.toFixed(1)} ms)`,
        Math.max(...delays).toFixed(1) + " ms", limit.toFixed(1) + " ms (a tick and a frame)",
        Math.max(...delays) <= limit);
    await page.close();
}

async function main() {
    measureSizes();
    const { server, url } = await serveSite(site);
    const browser = await launchBrowser();
    try {
        await measureNavigation(browser, url, false);
        await measureNavigation(browser, url, true);
        await measureSwipe(browser, url);
        await measureStepPeriod(browser, url);
        await measureCommandKey(browser, url);
    } finally {
        await closeBrowser(browser);
        server.close();
    }
    console.log("| figure | measured | budget | met |\n|---|---:|---:|---|");
    for (const row of rows) {
        console.log(`| ${row.figure} | ${row.measured} | ${row.limit} | ${row.limit ? (row.met ? "yes" : "NO") : ""} |`);
    }
    console.log("Load average (1 min) at the end: " + os.loadavg()[0].toFixed(1) + " on " + os.cpus().length + " cores.");
    const missed = rows.filter((row) => !row.met).length;
    console.log(missed === 0 ? "All budgets met." : "SOME BUDGETS MISSED.");
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
