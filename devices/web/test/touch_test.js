// The touch test: the site on a phone, upright and sideways, and on a tablet, with touch
// alone. The board must fit the viewport with nothing scrolled; swipes steer player 1, the
// buttons answer prompts and give the command keys, the tablet's two pads steer both players
// in the same tick; every screen is compared with the headless console's replay of the same
// input, as the keyboard test does. Without a touch screen none of it shows.
// Writes a picture of each phone's game in progress to OUTPUT_DIR.
// Usage: node touch_test.js SITE_DIR REPLAY_SCREENS OUTPUT_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const {
    serveSite, launchBrowser, closeBrowser, readScreen, untilKeyWait, screenText, describeDifference, replayGame, check, sleep, runChecks,
} = require("./browser");

const [site, replayProgram, outputDir] = process.argv.slice(2);
const STEP_MS = 250;
const GRACE_MS = 3000; // the two-player game's countdown before the heads move
const SWIPE_PX = 60;
const MIN_TARGET_PX = 44;
const PHONES = [{ width: 390, height: 844 }, { width: 844, height: 390 }];
const TABLET = { width: 1024, height: 768 };
const UP = "27,91,65";
const PLAYER2_DOWN = "115";

// A page of its own for each viewport: after a two-finger gesture a page's touch breaks
// on the next navigation.
async function touchPage(browser, url, viewport) {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.setViewport({ ...viewport, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
    await page.goto(url + "?record");
    return { page, errors };
}

async function centre(page, selector) {
    const box = await (await page.$(selector)).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function tap(page, key) {
    const at = await centre(page, `#play [data-key="${key}"]`);
    await page.touchscreen.tap(at.x, at.y);
}

async function tapBoard(page) {
    const at = await centre(page, "#board");
    await page.touchscreen.tap(at.x, at.y);
}

async function swipe(page, dx, dy) {
    const at = await centre(page, "#board");
    const finger = await page.touchscreen.touchStart(at.x, at.y);
    await finger.move(at.x + dx / 2, at.y + dy / 2);
    await finger.move(at.x + dx, at.y + dy);
    await finger.end();
}

// The heads on the terminal's screen: where each "ö" is.
function heads(page) {
    return page.evaluate(() => {
        const term = window.crawlixTerminal;
        const found = [];
        for (let y = 0; y < term.rows; y++) {
            const line = term.buffer.active.getLine(y);
            for (let x = 0; x < term.cols; x++) {
                if (line.getCell(x).getChars() === "ö") {
                    found.push({ x, y });
                }
            }
        }
        return found;
    });
}

// Where the board and the page stand in the viewport, and what could bring up a keyboard.
function layout(page) {
    return page.evaluate(() => {
        const root = document.documentElement;
        const box = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
        const focused = document.activeElement;
        const buttons = [...document.querySelectorAll("#play [data-key]")].filter((b) => b.offsetParent !== null);
        return {
            board: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
            viewport: { width: root.clientWidth, height: root.clientHeight },
            scrolls: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight ||
                window.scrollX !== 0 || window.scrollY !== 0,
            smallest: Math.min(...buttons.map((b) => Math.min(b.offsetWidth, b.offsetHeight))),
            buttons: buttons.length,
            keyboard: focused !== null && (focused.tagName === "TEXTAREA" || focused.tagName === "INPUT") &&
                focused.getAttribute("inputmode") !== "none",
            touch: root.classList.contains("touch"),
            gestures: getComputedStyle(document.getElementById("board")).touchAction,
            turnHint: !document.getElementById("turn").hidden,
        };
    });
}

function checkLayout(name, shown, wantsTurnHint) {
    const inside = shown.board.left >= 0 && shown.board.top >= 0 && shown.board.right <= shown.viewport.width &&
        shown.board.bottom <= shown.viewport.height;
    check(`${name}: every cell of the board inside the viewport, nothing scrolled`, inside && !shown.scrolls,
        JSON.stringify(shown));
    check(`${name}: the touch buttons show, each at least ${MIN_TARGET_PX} px, and no keyboard on screen`,
        shown.touch && shown.buttons >= 9 && shown.smallest >= MIN_TARGET_PX && !shown.keyboard, JSON.stringify(shown));
    check(`${name}: the browser takes no gesture on the board (a swipe neither scrolls nor zooms)`,
        shown.gestures === "none", JSON.stringify(shown));
    check(`${name}: the page suggests turning the phone only where sideways is much larger`,
        shown.turnHint === wantsTurnHint, JSON.stringify(shown));
}

function compareWithReplay(name, played) {
    const reference = replayGame(replayProgram, played.game);
    check(`${name}: the replay took the browser game's road`,
        !reference.desynchronised && reference.unread === 0 && reference.screens.length === played.game.keyWaits,
        JSON.stringify({ desynchronised: reference.desynchronised, unread: reference.unread,
            waits: [reference.screens.length, played.game.keyWaits] }));
    for (const screen of played.seen) {
        const expected = reference.screens[screen.wait - 1];
        const difference = expected ? describeDifference(expected, screen.rows) : "no such screen headless";
        check(`${name}: same screen as the replay's: ${screen.label}`, difference === null,
            difference + "\nbrowser screen:\n" + screenText(screen.rows));
    }
    if (played.last) {
        const difference = describeDifference(reference.final, played.last);
        check(`${name}: same screen as the replay's: the last one`, difference === null,
            difference + "\nbrowser screen:\n" + screenText(played.last));
    }
}

function gameRecord(page) {
    return page.evaluate(() => ({
        seed: window.crawlixGame.seed,
        options: window.crawlixGame.options,
        status: window.crawlixGame.status,
        keyWaits: window.crawlixGame.keyWaits,
        inputLog: window.crawlixGame.inputLog,
    }));
}

// Records the screen at each of the game's waits for a key.
function screenLog(page) {
    const log = { seen: [], waits: 0 };
    log.at = async (label) => {
        log.waits++;
        await untilKeyWait(page, log.waits);
        log.seen.push({ label, wait: log.waits, rows: await readScreen(page) });
    };
    return log;
}

// A whole game with touch alone: the welcome menu, a game steered by swipes, pause, help,
// About, the End key, another game ended by X, the farewell and "Play again".
async function playByTouch(browser, url, viewport) {
    const name = `phone ${viewport.width}x${viewport.height}`;
    const { page, errors } = await touchPage(browser, url, viewport);
    const log = screenLog(page);
    await log.at("welcome menu");
    checkLayout(name, await layout(page), viewport.height > viewport.width);
    await tap(page, "1");
    await log.at("the legend");
    await tap(page, " ");
    await sleep(3 * STEP_MS);
    const start = (await heads(page))[0];
    await swipe(page, 0, SWIPE_PX);
    await sleep(3 * STEP_MS);
    const down = (await heads(page))[0];
    await swipe(page, -SWIPE_PX, 0);
    await sleep(3 * STEP_MS);
    const left = (await heads(page))[0];
    fs.mkdirSync(outputDir, { recursive: true });
    await page.screenshot({ path: path.join(outputDir, `phone-${viewport.width}x${viewport.height}.png`) });
    check(`${name}: a swipe down turns player 1 down, a swipe left turns it left`,
        start && down && left && down.y > start.y && left.x < down.x && left.y === down.y,
        JSON.stringify({ start, down, left }));
    await tap(page, "p");
    await log.at("paused after two swipes");
    const paused = (await heads(page))[0];
    await tapBoard(page);
    await sleep(3 * STEP_MS);
    const goneOn = (await heads(page))[0];
    check(`${name}: a tap on the board at the pause goes on with the game, as a key does`,
        paused && goneOn && (goneOn.x !== paused.x || goneOn.y !== paused.y), JSON.stringify({ paused, goneOn }));
    for (const [key, label] of [["h", "help"], ["i", "About"], ["e", "the game ended by E"]]) {
        await tap(page, key);
        await log.at(label);
        await tap(page, " ");
    }
    await log.at("welcome menu again");
    await tap(page, "1");
    await log.at("the legend again");
    await tapBoard(page); // the Any key, as the legend asks
    await sleep(2 * STEP_MS);
    await tap(page, "x");
    await log.at("the game ended by X");
    await tap(page, " ");
    await log.at("farewell");
    await tap(page, " ");
    await page.waitForFunction(() => window.crawlixGame.ended && window.crawlixGame.pendingWrites === 0,
        { timeout: 5000, polling: 5 });
    const last = await readScreen(page);
    compareWithReplay(name, { seen: log.seen, last, game: await gameRecord(page) });
    checkLayout(name + " at the farewell", await layout(page), viewport.height > viewport.width);

    const board = await centre(page, "#board");
    await page.touchscreen.tap(board.x, board.y);
    await untilKeyWait(page, 1);
    check(`${name}: after the farewell a tap on the game starts a new one`,
        screenText(await readScreen(page)).startsWith("Welcome to Crawlix"), screenText(await readScreen(page)));

    const turned = { width: viewport.height, height: viewport.width };
    await page.setViewport({ ...turned, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    checkLayout(`${name} turned to ${turned.width}x${turned.height}`, await layout(page), turned.height > turned.width);
    check(`${name}: the page raised no error`, errors.length === 0, errors.join("\n"));
    await page.close();
}

// Two players on a tablet, a pad each, both pressed in the same tick after the countdown.
async function twoPadsAtOnce(browser, url) {
    const name = `tablet ${TABLET.width}x${TABLET.height}`;
    const { page, errors } = await touchPage(browser, url, TABLET);
    const log = screenLog(page);
    await log.at("welcome menu");
    await tap(page, "2");
    await log.at("two players: the legend");
    await tap(page, " ");
    await sleep(GRACE_MS + 2 * STEP_MS);
    const before = await heads(page);
    await page.evaluate(() => new Promise((resolve) => {
        const done = window.crawlixTerminal.onWriteParsed(() => {
            done.dispose();
            resolve();
        });
    }));
    const up = await centre(page, '#pad1 [data-key="up"]');
    const down = await centre(page, '#pad2 [data-key="s"]');
    // Two fingers down in one touch event, as they land together on a real screen.
    const input = await page.createCDPSession();
    await input.send("Input.dispatchTouchEvent", { type: "touchStart",
        touchPoints: [{ x: up.x, y: up.y, id: 1 }, { x: down.x, y: down.y, id: 2 }] });
    await input.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await sleep(2 * STEP_MS);
    const after = await heads(page);
    const game = await gameRecord(page);
    const together = game.inputLog.some((chunk) => {
        const bytes = chunk.bytes.join(",");
        return bytes.includes(UP) && bytes.split(",").includes(PLAYER2_DOWN);
    });
    const moves = before.length === 2 && after.length === 2 ?
        after.map((head, i) => Math.sign(head.y - before[i].y)).sort() : [];
    check(`${name}: both pads pressed at once reach the game in the same read`, together,
        JSON.stringify(game.inputLog));
    check(`${name}: one head turned up, the other down`, moves.join() === "-1,1",
        JSON.stringify({ before, after }));
    await tap(page, "e");
    await log.at("the two-player game ended by E");
    compareWithReplay(name, { seen: log.seen, last: null, game: await gameRecord(page) });
    check(`${name}: the page raised no error`, errors.length === 0, errors.join("\n"));
    await page.close();
}

// A desktop, with no touch screen, keeps its page as it was.
async function noTouchOnDesktop(browser, url) {
    const page = await browser.newPage();
    await page.goto(url);
    await untilKeyWait(page, 1);
    const shown = await page.evaluate(() => ({
        touch: document.documentElement.classList.contains("touch"),
        visible: [...document.querySelectorAll("#play button")].filter((b) => b.offsetParent !== null).length,
        fontSize: window.crawlixTerminal.options.fontSize,
    }));
    check("desktop: no touch controls, the terminal at its natural size",
        !shown.touch && shown.visible === 0 && shown.fontSize === 16, JSON.stringify(shown));
    await page.close();
}

async function main() {
    const { server, url } = await serveSite(site);
    const browser = await launchBrowser();
    try {
        await noTouchOnDesktop(browser, url);
        for (const phone of PHONES) {
            await playByTouch(browser, url, phone);
        }
        await twoPadsAtOnce(browser, url);
    } finally {
        await closeBrowser(browser);
        server.close();
    }
}

runChecks(main);
