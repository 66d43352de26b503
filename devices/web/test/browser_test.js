// The browser test: plays the site's game in headless Chromium through its real keyboard
// path, then replays the very same input on the headless console (replay_screens) and checks
// that every screen the browser showed at a key wait, and the last one, is that console's
// screen: every row's text and every cell's colours. A game played with the page's option
// controls set is replayed with the same options. Then the single file, opened from file://,
// must reach the welcome menu and start a game.
// Usage: node browser_test.js SITE_DIR REPLAY_SCREENS OUTPUT_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const {
    serveSite, launchBrowser, closeBrowser, readScreen, untilKeyWait, screenText, describeDifference, replayGame, check, sleep, runChecks,
} = require("./browser");

const [site, replayProgram, outputDir] = process.argv.slice(2);
const PLAYER1_ROW = 12; // console row of the start row, 1-based
const STEP_MS = 250;
const FAST_STEP_MS = 150;
const PLAYER2_COLOR = 13; // light magenta, as a PC palette index
const HEAD_GLYPH = "ö";
const MOVE_TIMEOUT_MS = 10000;

// Presses the keys right after a step has gone to the screen, so that they all reach the game
// before the next step.
async function pressRightAfterStep(page, keys) {
    await page.evaluate(() => new Promise((resolve) => {
        const done = window.crawlixTerminal.onWriteParsed(() => {
            done.dispose();
            resolve();
        });
    }));
    for (const key of keys) {
        await page.keyboard.press(key);
    }
}

// What the page's game did, for the replay and the checks.
function gameRecord(page) {
    return page.evaluate(() => ({
        seed: window.crawlixGame.seed,
        options: window.crawlixGame.options,
        status: window.crawlixGame.status,
        keyWaits: window.crawlixGame.keyWaits,
        inputLog: window.crawlixGame.inputLog,
        againShown: !document.getElementById("ended").hidden,
        focused: document.activeElement ? document.activeElement.id : "",
    }));
}

// Counts every failed, refused or foreign request of a page into `errors`.
function watchRequests(page, url, errors) {
    page.on("pageerror", (error) => errors.push(String(error)));
    page.on("requestfailed", (request) => errors.push("request failed: " + request.url()));
    page.on("response", (response) => {
        if (response.status() >= 400) {
            errors.push(`request answered ${response.status()}: ${response.url()}`);
        }
    });
    page.on("request", (request) => {
        if (!request.url().startsWith(url) && !request.url().startsWith("data:")) {
            errors.push("fetched from elsewhere: " + request.url());
        }
    });
}

// Plays through every screen; returns the screens seen at key waits, the last screen, and
// what the game read and when.
async function playThrough(page) {
    const seen = [];
    let waits = 0;
    async function atKeyWait(label) {
        waits++;
        await untilKeyWait(page, waits);
        seen.push({ label, wait: waits, rows: await readScreen(page) });
    }
    async function press(key, label) {
        await page.keyboard.press(key);
        if (label) {
            await atKeyWait(label);
        }
    }

    await atKeyWait("welcome menu");
    await press("1", "one player: the keys and scores legend");
    await press(" ");
    await sleep(4 * STEP_MS);
    await press("ArrowDown");
    await sleep(3 * STEP_MS);
    await press("p", "one-player game paused after a turn down");
    await press(" ");
    await press("h", "help during play");
    await press(" ");
    await press("i", "About during play");
    await press(" ");
    await press("e", "the game ended by E");
    await press(" ", "welcome menu again");
    await press("2", "two players: the legend");
    await press(" ");
    await sleep(3000); // the two players' grace countdown, then a few steps
    await page.keyboard.press("w");
    await sleep(2 * STEP_MS);
    fs.mkdirSync(outputDir, { recursive: true });
    const terminal = await page.$("#terminal");
    await terminal.screenshot({ path: path.join(outputDir, "browser.png") });
    // Down then right for player 2, heading up: the second turn takes it back onto its trail.
    await pressRightAfterStep(page, ["a", "s"]);
    await atKeyWait("game over after a death");
    await press(" ", "welcome menu after the game over");
    await press("1", "one player again: the legend");
    await press(" ");
    await sleep(2 * STEP_MS);
    await press("x", "the game ended by X");
    await press(" ", "farewell");
    await press(" ");
    await untilEnded(page);
    return { seen, last: await readScreen(page), game: await gameRecord(page) };
}

function untilEnded(page) {
    return page.waitForFunction(() => window.crawlixGame.ended && window.crawlixGame.pendingWrites === 0,
        { timeout: 5000, polling: 5 });
}

function replay(game) {
    return replayGame(replayProgram, game);
}

async function testServedSite(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    watchRequests(page, url, errors);
    await page.goto(url + "?record");
    const played = await playThrough(page);
    const reference = replay(played.game);

    check("the replay took the browser game's road (every input read where it was read)",
        !reference.desynchronised && reference.unread === 0 && reference.status === played.game.status,
        JSON.stringify({ desynchronised: reference.desynchronised, unread: reference.unread,
            status: [reference.status, played.game.status] }));
    check("the game waited for keys as often in the browser as on the headless console",
        reference.screens.length === played.game.keyWaits,
        `browser ${played.game.keyWaits}, headless ${reference.screens.length}`);
    for (const screen of played.seen) {
        const expected = reference.screens[screen.wait - 1];
        const difference = expected ? describeDifference(expected, screen.rows) : "no such screen headless";
        check("same screen, text and colours: " + screen.label, difference === null,
            difference + "\nbrowser screen:\n" + screenText(screen.rows));
    }
    const lastDifference = describeDifference(reference.final, played.last);
    check("same screen, text and colours: the last one, after Exit", lastDifference === null,
        lastDifference + "\nbrowser screen:\n" + screenText(played.last));
    check("the farewell stays and the page offers to play again, the keyboard on its button",
        played.game.againShown && played.game.focused === "again" &&
            screenText(played.last).startsWith("Thanks for playing Crawlix"),
        JSON.stringify({ againShown: played.game.againShown, focused: played.game.focused }) +
            "\n" + screenText(played.last));
    // The farewell's "Press any key to continue..." is answered by a new game.
    await page.keyboard.press("q");
    await untilKeyWait(page, 1);
    await page.keyboard.press("1");
    await untilKeyWait(page, 2);
    check("after the farewell any key starts a new game, keys going to it at once",
        screenText(await readScreen(page)).includes("1 or 2 players, or exit? (1/2/X) 1"),
        screenText(await readScreen(page)));
    check("the page neither failed nor fetched from elsewhere", errors.length === 0, errors.join("\n"));
    await page.close();
}

async function testSingleFile(browser) {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    page.on("request", (request) => {
        if (!request.url().startsWith("file://") && !request.url().startsWith("data:")) {
            errors.push("fetched: " + request.url());
        }
    });
    await page.goto("file://" + path.resolve(site, "crawlix.html"));
    await untilKeyWait(page, 1);
    check("the single file from file:// reaches the welcome menu",
        screenText(await readScreen(page)).startsWith("Welcome to Crawlix"), screenText(await readScreen(page)));
    await page.keyboard.press("1");
    await untilKeyWait(page, 2);
    await page.keyboard.press(" ");
    const started = await page.waitForFunction(() => {
        const buffer = window.crawlixTerminal.buffer.active;
        return buffer.getLine(11).translateToString().includes("ö");
    }, { timeout: 5000, polling: 10 }).then(() => true, () => false);
    check("the single file starts a game", started, screenText(await readScreen(page)));
    check("the single file neither failed nor fetched anything", errors.length === 0, errors.join("\n"));
    await page.close();
}

// A browser may freeze a hidden tab: a turn typed meanwhile waits for the page, and the game
// goes on from where it stopped, its screen whole. (A page of its own: headless Chromium
// renders no more frames after a freeze, though the terminal's contents are kept up.)
async function testFrozenPage(browser, url) {
    const page = await browser.newPage();
    await page.goto(url + "?record");
    await untilKeyWait(page, 1);
    await page.keyboard.press("1");
    await untilKeyWait(page, 2);
    await page.keyboard.press(" ");
    await sleep(3 * STEP_MS);
    const cdp = await page.createCDPSession();
    await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
    await page.keyboard.press("ArrowUp");
    await sleep(6 * STEP_MS);
    await cdp.send("Page.setWebLifecycleState", { state: "active" });
    await sleep(3 * STEP_MS);
    await page.keyboard.press("p");
    await untilKeyWait(page, 3);
    const shown = await readScreen(page);
    const game = await gameRecord(page);
    const turned = game.inputLog.some((chunk) => chunk.bytes.join(",") === "27,91,65");
    check("a key typed while the page was frozen reaches the game", turned, JSON.stringify(game.inputLog));
    const reference = replay(game);
    const difference = reference.screens[2] ? describeDifference(reference.screens[2], shown) : "no such screen headless";
    check("same screen, text and colours: paused after a turn typed while the page was frozen",
        difference === null, difference + "\nbrowser screen:\n" + screenText(shown));
    await page.close();
}

// The option controls are kept across visits and given to the next game: fast, with buffered
// turns. Up then Left typed within one step turn the head up and then left, where the designed
// game would send it back onto its trail; the replay with the same options must agree.
async function testPlayOptions(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    watchRequests(page, url, errors);
    await page.goto(url + "?record");
    await untilKeyWait(page, 1);
    await page.select("#speed", "fast");
    await page.click("#buffered-turns");
    await page.reload();
    await untilKeyWait(page, 1);
    const kept = await page.evaluate(() => ({
        speed: document.getElementById("speed").value,
        bufferedTurns: document.getElementById("buffered-turns").checked,
        given: window.crawlixGame.options,
    }));
    check("the option controls are kept across a reload and given to the game",
        kept.speed === "fast" && kept.bufferedTurns && kept.given.ticksPerStep === 3 &&
            kept.given.bufferedTurns === true,
        JSON.stringify(kept));

    await page.keyboard.press("1");
    await untilKeyWait(page, 2);
    await page.keyboard.press(" ");
    await sleep(4 * FAST_STEP_MS);
    await pressRightAfterStep(page, ["ArrowUp", "ArrowLeft"]);
    await sleep(4 * FAST_STEP_MS);
    await page.keyboard.press("p");
    await untilKeyWait(page, 3);
    const paused = await readScreen(page);
    const game = await gameRecord(page);
    const reference = replay(game);
    const difference = reference.screens[2] ? describeDifference(reference.screens[2], paused) : "no such screen headless";
    check("fast, buffered turns: paused after Up and Left in one step, the same screen as the replay's",
        difference === null && screenText(paused).includes("Crawlix paused"),
        difference + "\nbrowser screen:\n" + screenText(paused));

    await page.keyboard.press(" ");
    await page.keyboard.press("x");
    await untilKeyWait(page, 4); // the game over
    await page.keyboard.press(" ");
    await untilKeyWait(page, 5); // the farewell
    await page.keyboard.press(" ");
    await untilEnded(page);
    await page.click("#terminal");
    await untilKeyWait(page, 1);
    check("after the farewell a tap on the game starts a new one",
        screenText(await readScreen(page)).startsWith("Welcome to Crawlix"), screenText(await readScreen(page)));
    check("the page with options neither failed nor fetched from elsewhere", errors.length === 0, errors.join("\n"));
    await page.evaluate(() => localStorage.clear());
    await page.close();
}

// A huge paste at the players question must not freeze the page: the page keeps what a
// terminal's input buffer would and drops the rest, and lets the browser run while the game
// works through it. A key typed after the paste is answered soon after its end: in 82 to 334 ms
// on this machine when quiet, and past 4 s when compilers kept both its cores busy. The bound
// only tells a page that drops the excess from one that kept the whole paste, which took tens
// of seconds; how fast is the benchmark's to say.
async function testLargePaste(browser, url) {
    const PASTE_BYTES = 1024 * 1024;
    const ANSWER_MS = 10000;
    const page = await browser.newPage();
    await page.goto(url);
    await untilKeyWait(page, 1);
    // Answers the question rejects, no two alike in a row, so that none is collapsed.
    const pasted = await page.evaluate((bytes) => {
        const started = performance.now();
        window.crawlixTerminal.paste("zy".repeat(bytes / 2));
        return performance.now() - started;
    }, PASTE_BYTES);
    const pasteEnded = Date.now();
    let answered = false;
    while (!answered && Date.now() - pasteEnded < ANSWER_MS) {
        // A full input buffer drops a key as a terminal does: typed again until taken.
        await page.keyboard.press("1");
        // Answered once the question is gone or the legend shows: a "1" typed again after the
        // answer is the legend's "any key", and the game may be under way before the test looks.
        answered = await page.waitForFunction(() => {
            const buffer = window.crawlixTerminal.buffer.active;
            let text = "";
            for (let y = 0; y < window.crawlixTerminal.rows; y++) {
                text += buffer.getLine(y).translateToString() + "\n";
            }
            return !text.includes("1 or 2 players, or exit?") || text.includes("Press any key to continue...");
        }, { timeout: 100, polling: 20 }).then(() => true, () => false);
    }
    const answeredAfter = Date.now() - pasteEnded;
    check(`a ${PASTE_BYTES}-byte paste: a key is answered within ${ANSWER_MS} ms of its end ` +
        `(the paste itself took ${Math.round(pasted)} ms, answered after ${answeredAfter} ms)`,
        answered && answeredAfter <= ANSWER_MS && pasted < ANSWER_MS, screenText(await readScreen(page)));
    await page.close();
}

// Player 2's head on a screen, as "row,column" (1-based): its glyph in its colour; null
// when the board is not shown.
function player2Head(rows) {
    for (let y = 0; y < rows.length; y++) {
        const x = Array.from(rows[y].text).findIndex((c, i) => c === HEAD_GLYPH && rows[y].fg[i] === PLAYER2_COLOR);
        if (x >= 0) {
            return `${y + 1},${x + 1}`;
        }
    }
    return null;
}

// Follows player 2's head on the running game's screen until it has been at `count` places;
// returns the places seen, fewer if it stopped moving.
async function followPlayer2(page, count) {
    const deadline = Date.now() + MOVE_TIMEOUT_MS;
    const places = [];
    while (places.length < count && Date.now() < deadline) {
        const head = player2Head(await readScreen(page));
        if (head !== null && head !== places[places.length - 1]) {
            places.push(head);
        }
        await sleep(20);
    }
    return places;
}

// Player 2 chosen on the page as the computer (kept across a reload, like the other
// options): the two-player legend says the computer steers it, its snake moves step after
// step with no key for it, and its screens are the replay's with the same option.
async function testComputerOpponent(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    watchRequests(page, url, errors);
    await page.goto(url + "?record");
    await untilKeyWait(page, 1);
    await page.select("#player2", "the computer: hard");
    await page.reload();
    await untilKeyWait(page, 1);
    const kept = await page.evaluate(() => ({
        player2: document.getElementById("player2").value,
        given: window.crawlixGame.options,
    }));
    check("Player 2 as the computer is kept across a reload and given to the game",
        kept.player2 === "the computer: hard" && kept.given.computer === 3, JSON.stringify(kept));

    await page.keyboard.press("2");
    await untilKeyWait(page, 2);
    const legend = await readScreen(page);
    await page.keyboard.press(" ");
    const places = await followPlayer2(page, 3);
    await page.keyboard.press("p");
    await untilKeyWait(page, 3);
    const paused = await readScreen(page);
    check("the two-player legend says the computer steers player 2",
        screenText(legend).includes("CPU"), screenText(legend));
    check("the computer's snake moves over the steps: its head seen at three places",
        places.length === 3 && new Set(places).size === 3, JSON.stringify(places));

    const reference = replay(await gameRecord(page));
    for (const [wait, label, rows] of [[2, "the legend", legend], [3, "paused", paused]]) {
        const expected = reference.screens[wait - 1];
        const difference = expected ? describeDifference(expected, rows) : "no such screen headless";
        check(`against the computer, the same screen as the replay's: ${label}`,
            difference === null, difference + "\nbrowser screen:\n" + screenText(rows));
    }
    check("the page against the computer neither failed nor fetched from elsewhere",
        errors.length === 0, errors.join("\n"));
    await page.evaluate(() => localStorage.clear());
    await page.close();
}

// index.html needs a web server for its program; opened from disk it says what to open.
async function testIndexFromDisk(browser) {
    const page = await browser.newPage();
    await page.goto("file://" + path.resolve(site, "index.html"));
    const told = await page.waitForFunction(() => {
        const buffer = window.crawlixTerminal.buffer.active;
        for (let y = 0; y < window.crawlixTerminal.rows; y++) {
            if (buffer.getLine(y).translateToString().includes("Open crawlix.html instead")) {
                return true;
            }
        }
        return false;
    }, { timeout: 10000, polling: 50 }).then(() => true, () => false);
    check("index.html opened from disk says to open crawlix.html", told, screenText(await readScreen(page)));
    await page.close();
}

// Polls the screen (bounded) until `matches` accepts it; the last screen read either way.
async function untilScreen(page, matches, timeoutMs = MOVE_TIMEOUT_MS) {
    const end = Date.now() + timeoutMs;
    let rows = await readScreen(page);
    while (!matches(rows) && Date.now() < end) {
        await sleep(20);
        rows = await readScreen(page);
    }
    return rows;
}

// A short game in one player's mode, ended by X and then by the farewell; the screen X left.
async function playShortGame(page) {
    const says = (text) => (rows) => screenText(rows).includes(text);
    await untilScreen(page, says("Welcome to Crawlix"));
    await page.keyboard.press("1");
    await sleep(2 * STEP_MS);
    await page.keyboard.press(" ");
    await sleep(4 * STEP_MS);
    await page.keyboard.press("ArrowDown");
    await sleep(3 * STEP_MS);
    await page.keyboard.press("x");
    await sleep(4 * STEP_MS);
    const endedByX = await readScreen(page);
    await page.keyboard.press(" ");
    await untilScreen(page, says("Thanks for playing Crawlix"));
    await page.keyboard.press(" ");
    await untilEnded(page);
    return endedByX;
}

// What the page kept of the game that ended: its recorded bytes and whether it offers them.
function keptRecording(page) {
    return page.evaluate(() => ({
        record: window.crawlixGame.options.record,
        bytes: window.crawlixGame.recorded.length,
        offered: !document.getElementById("save-game").hidden,
        last: window.crawlixLastRecording() !== null,
    }));
}

// A game is recorded only with the Record control ticked: unticked, nothing is recorded and
// nothing offered. Ticked, the game is saved as a file, and that file, given back, plays the
// game again to the very screen it showed when X ended it. A file that is no recording gets the
// program's one line and plays nothing.
async function testSaveAndPlayRecording(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    watchRequests(page, url, errors);
    await page.goto(url);
    const says = (text) => (rows) => screenText(rows).includes(text);
    await playShortGame(page);
    const unticked = await keptRecording(page);
    check("with Record unticked no game is recorded and none is offered to save",
        !unticked.record && unticked.bytes === 0 && !unticked.offered && !unticked.last, JSON.stringify(unticked));

    await page.click("#record");
    await page.click("#again");
    const endedByX = await playShortGame(page);
    const ticked = await keptRecording(page);
    check("with Record ticked the game is recorded and offered to save once it ended",
        ticked.record && ticked.bytes > 0 && ticked.offered && ticked.last, JSON.stringify(ticked));

    const downloads = path.join(outputDir, "downloads");
    fs.rmSync(downloads, { recursive: true, force: true });
    fs.mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.click("#save-game");
    const saved = path.join(downloads, "crawlix-game.rec");
    for (let tries = 0; tries < 100 && !fs.existsSync(saved); tries++) {
        await sleep(50);
    }
    const kept = await page.evaluate(async () =>
        Array.from(new Uint8Array(await window.crawlixLastRecording().arrayBuffer())));
    const file = fs.existsSync(saved) ? fs.readFileSync(saved) : Buffer.alloc(0);
    check("Save the last game downloads the game's recording as crawlix-game.rec",
        file.length > 16 && file.toString("latin1", 0, 8) === "CRAWLREC" && file.equals(Buffer.from(kept)),
        `downloaded ${file.length} bytes, kept ${kept.length}`);

    await (await page.$("#recording-file")).uploadFile(saved);
    const replayed = await untilScreen(page, (rows) => describeDifference(endedByX, rows) === null);
    check("the saved game played back reaches the screen X ended it on, text and colours",
        describeDifference(endedByX, replayed) === null,
        describeDifference(endedByX, replayed) + "\nbrowser screen:\n" + screenText(replayed));
    await untilEnded(page);

    // Played again: P pauses it, with the line saying so, and X ends it there.
    await (await page.$("#recording-file")).uploadFile(saved);
    await untilScreen(page, says("Welcome to Crawlix"));
    await page.keyboard.press("p");
    const paused = await untilScreen(page, says("Replay paused: P goes on, X ends"));
    check("P pauses the replay on the page, a line saying so", says("Replay paused: P goes on, X ends")(paused),
        screenText(paused));
    await page.keyboard.press("x");
    const ended = await page.waitForFunction(() => window.crawlixGame.ended, { timeout: 3000, polling: 10 })
        .then(() => true, () => false);
    check("X ends the replay on the page", ended, screenText(await readScreen(page)));

    const bad = path.join(downloads, "not-a-game.rec");
    fs.writeFileSync(bad, "a shopping list\n");
    await (await page.$("#recording-file")).uploadFile(bad);
    await page.waitForFunction(() => window.crawlixGame.replayFile !== null && window.crawlixGame.ended &&
        window.crawlixGame.pendingWrites === 0, { timeout: 5000, polling: 5 });
    const refused = screenText(await readScreen(page)).trimEnd();
    check("a file that is no recording gets one line and nothing played",
        refused === "crawlix: 'not-a-game.rec' is not a crawlix recording", refused);
    check("the recordings page neither failed nor fetched from elsewhere", errors.length === 0, errors.join("\n"));
    await page.evaluate(() => localStorage.clear());
    await page.close();
}

async function main() {
    const { server, url } = await serveSite(site);
    const browser = await launchBrowser();
    try {
        await testServedSite(browser, url);
        await testFrozenPage(browser, url);
        await testLargePaste(browser, url);
        await testSingleFile(browser);
        await testIndexFromDisk(browser);
        await testPlayOptions(browser, url);
        await testComputerOpponent(browser, url);
        await testSaveAndPlayRecording(browser, url);
    } finally {
        await closeBrowser(browser);
        server.close();
    }
}

runChecks(main);
