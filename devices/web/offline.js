// Installs the service worker (sw.js) that lets the game play offline. A new release's
// worker waits while a game is under way and takes over only where the page can reload
// without losing anything: at once if the welcome menu has not had a key yet, otherwise at
// the next visit. Pages opened from disk have no worker, nor do pages the game's own server
// hands out to play online (page.js): they need that server anyway.
(function () {
    "use strict";

    if (!("serviceWorker" in navigator) || !location.protocol.startsWith("http") ||
        document.querySelector('meta[name="crawlix-online"]') !== null) {
        return;
    }
    const workers = navigator.serviceWorker;
    const hadWorker = workers.controller !== null; // the first visit's worker reloads nothing
    const WELCOME_WAIT = 1; // the welcome menu is the program's first wait for a key
    let tookOver = false; // this page asked the new worker to take over, and reloads for it

    function untouched() {
        const game = window.crawlixGame;
        return game !== undefined && !game.ended && game.keyWaits <= WELCOME_WAIT;
    }

    function offerTakeOver(registration) {
        if (registration.waiting !== null && hadWorker && untouched()) {
            tookOver = true;
            registration.waiting.postMessage("take over");
        }
    }

    // Another page's new worker leaves this one as it is: it has all its files already.
    workers.addEventListener("controllerchange", function () {
        if (tookOver) {
            location.reload();
        }
    });
    workers.register("sw.js").then(function (registration) {
        registration.addEventListener("updatefound", function () {
            const worker = registration.installing;
            worker.addEventListener("statechange", function () {
                if (worker.state === "installed") {
                    offerTakeOver(registration);
                }
            });
        });
        offerTakeOver(registration);
    }, function (error) {
        console.warn("Crawlix will not play offline: " + error);
    });
})();
