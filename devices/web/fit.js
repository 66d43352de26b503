// The board as large as the window lets it be: the terminal's font size is the largest that
// keeps all 80x25 cells and the page around them in the viewport, so that nothing is cut off
// and nothing scrolls, in either orientation. A desktop keeps the natural size when it fits.
// On a phone held upright, where the board would be much larger sideways, the page says so.
(function () {
    "use strict";

    const NATURAL_SIZE = 16; // px: the desktop page's font size
    const TOUCH_MAX_SIZE = 48; // px: a tablet's board may grow past it
    const MIN_SIZE = 4;
    const SIZE_STEP = 0.25;
    const TURN_GAIN = 1.3; // how much larger sideways makes it worth suggesting
    // Room the page takes beside the board, roughly, for the estimate of the other orientation.
    const UPRIGHT_ROOM_PX = 180; // keys and options below the board
    const SIDEWAYS_ROOM_PX = { width: 230, height: 50 }; // keys beside it, options below

    const term = window.crawlixTerminal;
    const board = document.getElementById("board");
    const terminal = document.getElementById("terminal");
    const turn = document.getElementById("turn");
    const root = document.documentElement;

    // The layout viewport: a phone's browser zooms out to show a page wider than the screen,
    // and its window then grows with the page.
    function fits(box) {
        const width = root.clientWidth;
        const height = root.clientHeight;
        return box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height &&
            root.scrollWidth <= width && root.scrollHeight <= height;
    }

    // The search sizes an empty frame in the board's place, which costs a layout of the page
    // where a font size would cost the terminal's measuring and drawing too; the board's
    // size is all but proportional to the font's. The font is then set once and checked.
    function fitBoard() {
        const largest = root.classList.contains("touch") ? TOUCH_MAX_SIZE : NATURAL_SIZE;
        const natural = terminal.getBoundingClientRect();
        const perPx = { width: natural.width / term.options.fontSize, height: natural.height / term.options.fontSize };
        const frame = board.style;
        frame.overflow = "hidden";
        const frameFits = function (size) {
            frame.width = size * perPx.width + "px";
            frame.height = size * perPx.height + "px";
            return fits(board.getBoundingClientRect());
        };
        let low = MIN_SIZE / SIZE_STEP;
        let high = largest / SIZE_STEP + 1;
        while (high - low > 1) {
            const middle = Math.floor((low + high) / 2);
            if (frameFits(middle * SIZE_STEP)) {
                low = middle;
            } else {
                high = middle;
            }
        }
        frame.overflow = frame.width = frame.height = "";
        let size = low * SIZE_STEP;
        for (;;) {
            if (term.options.fontSize !== size) {
                term.options.fontSize = size;
            }
            if (size <= MIN_SIZE || fits(terminal.getBoundingClientRect())) {
                return;
            }
            size -= SIZE_STEP;
        }
    }

    // Upright, the board's width is the limit; sideways, the phone's width becomes its height.
    function sidewaysIsMuchLarger() {
        const width = root.clientWidth;
        const height = root.clientHeight;
        if (!root.classList.contains("touch") || root.classList.contains("pads") || width >= height) {
            return false;
        }
        const box = terminal.getBoundingClientRect();
        const aspect = box.width / box.height;
        const upright = Math.min(width, (height - UPRIGHT_ROOM_PX) * aspect);
        const sideways = Math.min(height - SIDEWAYS_ROOM_PX.width, (width - SIDEWAYS_ROOM_PX.height) * aspect);
        return sideways >= upright * TURN_GAIN;
    }

    function layOut() {
        turn.hidden = !sidewaysIsMuchLarger();
        fitBoard();
    }

    window.addEventListener("resize", layOut);
    // "Play again" and the online note below the board take room when they show and give it
    // back after.
    for (const below of ["ended", "online-note"]) {
        new MutationObserver(layOut).observe(document.getElementById(below), { attributes: true });
    }
    layOut();
    root.classList.add("fitted");
    term.focus(); // the game asked for the keyboard while hidden, which cannot hold it
})();
