// Touch controls, on touch screens only: a swipe on the board steers player 1, buttons give
// the answers and command keys, and on a tablet two direction pads let two players steer at
// once. Each becomes the very keys a keyboard gives, typed into the terminal (its input()),
// so the game reads them through the same path and cannot tell them apart. Touch never
// brings up the phone's keyboard; a hardware keyboard still works.
(function () {
    "use strict";

    if (navigator.maxTouchPoints === 0 && !matchMedia("(any-pointer: coarse)").matches) {
        return;
    }
    const SWIPE_PX = 20; // a finger this far from where it was is a swipe, not a tap
    const TABLET_PX = 600; // the shorter side of a viewport that has room for two pads
    // The final byte of each arrow key's sequence.
    const ARROWS = { up: "A", down: "B", right: "C", left: "D" };

    const term = window.crawlixTerminal;
    const root = document.documentElement;
    const board = document.getElementById("board");
    const pads = [document.getElementById("pad1"), document.getElementById("pad2")];
    root.classList.add("touch");
    document.getElementById("keys").hidden = false;
    // The terminal's hidden text box takes hardware keys; it must not ask for a keyboard on screen.
    term.textarea.setAttribute("inputmode", "none");

    function showPads() {
        const room = Math.min(root.clientWidth, root.clientHeight) >= TABLET_PX;
        root.classList.toggle("pads", room);
        for (const pad of pads) {
            pad.hidden = !room;
        }
    }

    // The bytes a keyboard sends, arrows in the cursor mode the program has set.
    function keyBytes(name) {
        if (Object.hasOwn(ARROWS, name)) {
            return "\x1b" + (term.modes.applicationCursorKeysMode ? "O" : "[") + ARROWS[name];
        }
        return name;
    }

    // After the farewell any key starts a new game, as on a keyboard.
    function press(name) {
        if (window.crawlixGame && window.crawlixGame.ended) {
            document.getElementById("again").click();
            return;
        }
        term.input(keyBytes(name), true);
    }

    // Each button acts as soon as it is touched, several at once (a finger each); clicks
    // only come from keyboards (Enter or Space on the focused button).
    for (const button of document.querySelectorAll("#play [data-key]")) {
        button.addEventListener("pointerdown", function (event) {
            event.preventDefault(); // the keyboard stays with the game
            press(button.dataset.key);
        });
        button.addEventListener("click", function (event) {
            if (event.detail === 0) {
                press(button.dataset.key);
            }
        });
    }

    // A swipe turns by its main direction as soon as it is long enough; a finger that goes
    // on and bends turns again. A tap is the Any key, as a player at "Press any key" expects
    // of the screen (in play the game ignores it); after the farewell it starts a new game.
    let swipe = null; // the finger steering: its pointer, where it last turned and which way
    board.addEventListener("pointerdown", function (event) {
        if (event.pointerType === "mouse" || swipe !== null) {
            return;
        }
        event.preventDefault(); // no focus, no selection
        swipe = { id: event.pointerId, x: event.clientX, y: event.clientY, way: null };
    });
    board.addEventListener("pointerup", function (event) {
        if (swipe !== null && event.pointerId === swipe.id && swipe.way === null) {
            press(" ");
        }
    });
    board.addEventListener("pointermove", function (event) {
        if (swipe === null || event.pointerId !== swipe.id) {
            return;
        }
        const dx = event.clientX - swipe.x;
        const dy = event.clientY - swipe.y;
        if (Math.max(Math.abs(dx), Math.abs(dy)) < SWIPE_PX) {
            return;
        }
        const way = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? "right" : "left") : (dy > 0 ? "down" : "up");
        if (way !== swipe.way) {
            press(way);
            swipe.way = way;
        }
        swipe.x = event.clientX;
        swipe.y = event.clientY;
    });
    for (const type of ["pointerup", "pointercancel"]) {
        board.addEventListener(type, function (event) {
            if (swipe !== null && event.pointerId === swipe.id) {
                swipe = null;
            }
        });
    }
    document.getElementById("play").addEventListener("contextmenu", function (event) {
        event.preventDefault(); // a long press is no menu
    });
    window.addEventListener("resize", showPads);
    showPads();
})();
