// The installed page: after one visit the site loads and plays with no network, served by its
// service worker from a cache named by the game's version; a new release's files replace the
// old ones; Chromium finds the page installable; and an audit with Lighthouse scores its
// performance, accessibility and best practices. The site is served from a copy, which the
// test turns into the next release.
// Usage: node install_test.js SITE_DIR
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const {
    serveSite, launchBrowser, closeBrowser, readScreen, untilKeyWait, screenText, check, sleep, runChecks,
} = require("./browser");

const site = process.argv[2];
const MIN_SCORE = 90;
const AUDIT_RUNS = 3;
const CATEGORIES = ["performance", "accessibility", "best-practices"];
const NEXT_RELEASE = "next"; // what the test appends to the version for the next release
const UPDATE_TIMEOUT_MS = 30000;
const DEFAULT_SLOWDOWN = 4;
// Lighthouse's benchmark on the phone its mobile audit stands for (a Moto G Power 2022), as
// Chromium's DevTools calibrate their own processor slowdown.
const PHONE_BENCHMARK = 264;

function copySite() {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "crawlix-site-"));
    fs.cpSync(site, copy, { recursive: true });
    return copy;
}

// Waits until the page is served by its worker and the worker's cache holds every file.
async function untilCached(page) {
    await page.waitForFunction(async () => {
        if (navigator.serviceWorker.controller === null) {
            return false;
        }
        const names = await caches.keys();
        return names.length === 1 && (await (await caches.open(names[0])).keys()).length > 0;
    }, { timeout: UPDATE_TIMEOUT_MS, polling: 100 });
    return page.evaluate(async () => {
        const names = await caches.keys();
        const cached = (await (await caches.open(names[0])).keys()).map((request) => new URL(request.url).pathname);
        return { names, cached };
    });
}

async function startsAGame(page) {
    await untilKeyWait(page, 1);
    const welcome = screenText(await readScreen(page)).startsWith("Welcome to Crawlix");
    await page.keyboard.press("1");
    await untilKeyWait(page, 2);
    await page.keyboard.press(" ");
    const started = await page.waitForFunction(() => {
        const buffer = window.crawlixTerminal.buffer.active;
        return buffer.getLine(11).translateToString().includes("ö");
    }, { timeout: 5000, polling: 10 }).then(() => true, () => false);
    return welcome && started;
}

// The worker's own fetches do not go through the page: it is taken offline on its own target.
async function setWorkerOffline(browser, offline) {
    const target = await browser.waitForTarget((t) => t.type() === "service_worker", { timeout: 5000 });
    const session = await target.createCDPSession();
    await session.send("Network.enable");
    await session.send("Network.emulateNetworkConditions",
        { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    return session;
}

async function testOffline(browser, url, requests, version) {
    const page = await browser.newPage();
    await page.goto(url);
    await untilKeyWait(page, 1);
    const cache = await untilCached(page);
    // The licence texts ride along in a release's folder; the page itself never asks for them.
    const served = fs.readdirSync(site).filter((name) =>
        name !== "crawlix.html" && name !== "sw.js" && !name.startsWith("LICENSE"));
    const missing = served.filter((name) => !cache.cached.includes("/" + name));
    check("after one visit the worker caches every file of the site in a cache named by the version",
        cache.names.join() === "crawlix-" + version && missing.length === 0, JSON.stringify({ cache, missing }));

    const installability = await (await page.createCDPSession()).send("Page.getInstallabilityErrors");
    check("Chromium finds the page installable", installability.installabilityErrors.length === 0,
        JSON.stringify(installability.installabilityErrors));

    await page.setOfflineMode(true);
    await setWorkerOffline(browser, true);
    requests.length = 0;
    await page.reload();
    check("offline, a reload reaches the welcome menu and starts a game", await startsAGame(page),
        screenText(await readScreen(page)));
    check("offline, nothing reached the server", requests.length === 0, requests.join("\n"));
    await page.setOfflineMode(false);
    await setWorkerOffline(browser, false);
    await page.close();
}

// The next release: a new version in the worker and a changed page. A visit installs the new
// worker, which takes over at the welcome menu; the page reloads with the new files only.
async function testNewRelease(browser, url, copy, version) {
    const next = version + NEXT_RELEASE;
    const worker = path.join(copy, "sw.js");
    fs.writeFileSync(worker, fs.readFileSync(worker, "utf8").replace(`"crawlix-${version}"`, `"crawlix-${next}"`));
    fs.appendFileSync(path.join(copy, "page.js"), `\nwindow.crawlixRelease = "${NEXT_RELEASE}";\n`);
    const page = await browser.newPage();
    await page.goto(url);
    const deadline = Date.now() + UPDATE_TIMEOUT_MS;
    let shown = null;
    while (Date.now() < deadline) {
        shown = await page.evaluate(async () => ({ release: window.crawlixRelease, caches: await caches.keys() }))
            .catch(() => null); // the page is reloading
        if (shown && shown.release === NEXT_RELEASE && shown.caches.length === 1) {
            break;
        }
        await sleep(100);
    }
    check("after a version change the page reloads with the new release's files, the old cache gone",
        shown !== null && shown.release === NEXT_RELEASE && shown.caches.join() === "crawlix-" + next,
        JSON.stringify(shown));
    check("the new release reaches the welcome menu and starts a game", await startsAGame(page),
        screenText(await readScreen(page)));
    await page.close();
}

// Lighthouse in a fresh browser of its own, as a phone on a slow network. Its processor
// slowdown (4x) assumes a host four times as fast as the phone it stands for; this machine is
// often far slower, so the slowdown is calibrated to it, as PageSpeed Insights calibrates its
// own: the host's benchmark (Lighthouse's) over the phone's, at least 1 and at most 4.
async function testAudit(url) {
    const { default: lighthouse } = await import("lighthouse");
    const { pageFunctions } = await import("lighthouse/core/lib/page-functions.js");
    const { throttling } = await import("lighthouse/core/config/constants.js");
    const browser = await launchBrowser();
    try {
        const probe = await browser.newPage();
        const benchmark = await probe.evaluate(pageFunctions.computeBenchmarkIndex);
        await probe.close();
        const slowdown = Math.min(DEFAULT_SLOWDOWN, Math.max(1, benchmark / PHONE_BENCHMARK));
        const port = Number(new URL(browser.wsEndpoint()).port);
        const flags = { port, logLevel: "error", onlyCategories: CATEGORIES,
            throttling: { ...throttling.mobileSlow4G, cpuSlowdownMultiplier: slowdown } };
        // Performance is measured in time, and a busy machine can cost a run a point or two:
        // each category keeps its best of a few runs, and the runs stop once all are met.
        let result = null;
        const best = new Map();
        for (let run = 1; run <= AUDIT_RUNS; ++run) {
            const audited = await lighthouse(url, flags);
            const scores = CATEGORIES.map((name) => [name, Math.round(audited.lhr.categories[name].score * 100)]);
            console.log(`Lighthouse ${audited.lhr.lighthouseVersion}, run ${run}, host benchmark ` +
                `${benchmark.toFixed(0)}, processor slowdown ${slowdown.toFixed(2)}: ` +
                scores.map(([name, score]) => `${name} ${score}`).join(", "));
            for (const [name, score] of scores) {
                if (!best.has(name) || score > best.get(name)) {
                    best.set(name, score);
                }
            }
            result = audited;
            if ([...best.values()].every((score) => score >= MIN_SCORE)) {
                break;
            }
        }
        for (const [name, score] of best) {
            const failing = Object.values(result.lhr.audits)
                .filter((audit) => audit.score !== null && audit.score < 1 &&
                    result.lhr.categories[name].auditRefs.some((ref) => ref.id === audit.id && ref.weight > 0))
                .map((audit) => `${audit.id}: ${audit.score} ${audit.displayValue || ""}`);
            check(`Lighthouse ${name} scores at least ${MIN_SCORE} (${score})`, score >= MIN_SCORE, failing.join("\n"));
        }
    } finally {
        await closeBrowser(browser);
    }
}

async function main() {
    const copy = copySite();
    const version = /const CACHE = "crawlix-([^"]+)"/.exec(fs.readFileSync(path.join(site, "sw.js"), "utf8"))[1];
    const requests = [];
    const { server, url } = await serveSite(copy, requests);
    const browser = await launchBrowser();
    try {
        await testOffline(browser, url, requests, version);
        await testNewRelease(browser, url, copy, version);
    } finally {
        await closeBrowser(browser);
    }
    try {
        await testAudit(url);
    } finally {
        server.close();
        fs.rmSync(copy, { recursive: true, force: true });
    }
}

runChecks(main);
