// The page's half of the browser device: an 80x25 terminal in the PC palette, the game's
// bytes written to it, typed keys queued for the game's reads, the play options its controls
// hold (kept in localStorage), and a new game on request once one has ended. Tests read the
// screen through window.crawlixTerminal and follow the game through window.crawlixGame.
// A game on the keyboard with Record ticked, and every online game, is recorded in memory: the
// last one can be saved as a file, and a file given to the page is played back
// (web_recording.cpp).
//
// Online: the game's own server (crawlix --host or --serve) marks the page it serves with a
// <meta name="crawlix-online"> tag, saying "host" (join the host's game) or "serve" (join the
// room named after the address's #). Any other web server, the service worker's cache and a
// page from disk serve the page unmarked, and it plays on its own keyboard as ever: the mark
// costs no request, no wait and no error where there is no game server. The first game of a
// marked page is the online one, its messages carried by a WebSocket to the same server.
(function () {
    "use strict";

    const COLUMNS = 80;
    const ROWS = 25;
    const READ_FOREVER = -1;
    // 50 ms ticks per step for each speed the control offers, as the command line's --speed.
    const TICKS_PER_STEP = { slow: 7, normal: 5, fast: 3 };
    const OPTIONS_KEY = "crawlix.options";
    // Typed bytes kept for the game at most, as a terminal's own input buffer holds: what
    // comes beyond it (a huge paste) is dropped, as a full terminal drops it. Small enough
    // that the game works through a full buffer (each key may redraw) well within a second,
    // ample for any typing.
    const INPUT_LIMIT = 64;
    // The game reads queued input without waiting; after this many bytes taken so, one read
    // comes back empty, so that the browser gets its turn while a backlog is drained.
    const BYTES_BETWEEN_YIELDS = 64;
    // What socketReceive answers instead of a message (the program's SOCKET_ values).
    const SOCKET_CLOSED = -1;
    const SOCKET_NOTHING = -2;
    const CONNECT_TIMEOUT_MS = 5000;
    const ROOM_NAME_LENGTH = 8;
    // A recording past this many bytes stops growing (a 2-minute duel is under 1 KiB): what was
    // kept plays as a recording cut short.
    const RECORDING_LIMIT = 1 << 20;
    const RECORDING_NAME = "crawlix-game.rec";

    // The PC text palette in the terminal's (ANSI) order: SGR 30-37 and 90-97.
    const PC_THEME = {
        foreground: "#aaaaaa",
        background: "#000000",
        black: "#000000",
        red: "#aa0000",
        green: "#00aa00",
        yellow: "#aa5500",
        blue: "#0000aa",
        magenta: "#aa00aa",
        cyan: "#00aaaa",
        white: "#aaaaaa",
        brightBlack: "#555555",
        brightRed: "#ff5555",
        brightGreen: "#55ff55",
        brightYellow: "#ffff55",
        brightBlue: "#5555ff",
        brightMagenta: "#ff55ff",
        brightCyan: "#55ffff",
        brightWhite: "#ffffff",
    };

    // Served, the program compiles while the page sets up (see instantiateProgram).
    let program = location.protocol.startsWith("http") ? WebAssembly.compileStreaming(fetch("crawlix.wasm")) : null;

    const term = new Terminal({
        cols: COLUMNS,
        rows: ROWS,
        scrollback: 0,
        theme: PC_THEME,
        // Fonts that have every glyph the game draws (the food's U+263C among them).
        fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, "Courier New", monospace',
        fontSize: 16,
        cursorBlink: false,
        drawBoldTextInBrightColors: false,
    });
    term.open(document.getElementById("terminal"));
    window.crawlixTerminal = term;

    const encoder = new TextEncoder();
    // With "?record" in the address the page keeps every chunk of input with the read that
    // took it, so that a test can replay the game; a player's page keeps nothing.
    const recording = new URLSearchParams(location.search).has("record");
    let game = null; // what the running game has done, for tests
    let lastRecording = null; // the last game played, when it was recorded, as a Blob
    // Typed bytes the game has not read yet: chunks as they came, taken from the front.
    let input = emptyInput();
    let takenSinceYield = 0; // bytes the game took since it last let the browser run
    let wake = null; // ends a read that is waiting for input

    function emptyInput() {
        return { chunks: [], first: 0, offset: 0, queued: 0 };
    }

    term.onData(function (data) {
        const bytes = encoder.encode(data);
        const room = INPUT_LIMIT - input.queued;
        if (room <= 0) {
            return;
        }
        const kept = bytes.length > room ? bytes.subarray(0, room) : bytes;
        input.chunks.push(kept);
        input.queued += kept.length;
        if (wake !== null) {
            wake();
        }
    });

    // The online game the page joins, or null when it plays alone: the server's address, the
    // room ("" for the host's game, or the next match), the link that brings another page to it
    // and what the page does there: "watch", "match" or "" (play the room's game). The address's
    // # says it: "#ROOM", "#public:ROOM" (the room is listed), "#watch:ROOM" or "#:match".
    function onlineGame() {
        const mark = document.querySelector('meta[name="crawlix-online"]');
        if (mark === null || !location.protocol.startsWith("http")) {
            return null;
        }
        const serve = mark.content === "serve";
        // A room's name as the server takes it; anything else in the address names no room.
        const named = /^(?:(watch|public):)?([\w-]{1,32})$/.exec(location.hash.slice(1));
        const room = serve && named !== null ? named[2] : "";
        const asked = serve && named !== null && named[1] !== undefined ? named[1] : "";
        const match = serve && location.hash === "#:match";
        const port = location.port || (location.protocol === "https:" ? "443" : "80");
        return {
            serve,
            room,
            match,
            mode: asked === "watch" ? "watch" : match ? "match" : "",
            server: location.hostname + ":" + port,
            link: location.origin + "/" + (room === "" ? "" : "#" + room),
            url: (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/" + room +
                (asked === "" ? "" : "?" + asked),
        };
    }
    const online = onlineGame();
    // A served page without a room plays alone until a room is made or a match asked for.
    let onlineTurn = online !== null && !(online.serve && online.room === "" && !online.match);

    // The online game's connection: messages queue as they come and the game takes them one at
    // a time; what the game sends before the connection opens waits for it.
    const idle = function () {};
    const link = { socket: null, messages: [], outgoing: [], closed: false, lastArrival: 0, wake: idle };

    function socketOpen() {
        const socket = new WebSocket(online.url);
        socket.binaryType = "arraybuffer";
        link.socket = socket;
        // A server that does not answer in time is not reached.
        const connecting = setTimeout(() => socket.close(), CONNECT_TIMEOUT_MS);
        socket.onopen = function () {
            clearTimeout(connecting);
            link.lastArrival = performance.now();
            link.outgoing.forEach((bytes) => socket.send(bytes));
        };
        socket.onmessage = function (event) {
            link.messages.push(new Uint8Array(event.data));
            link.lastArrival = performance.now();
            link.wake();
        };
        socket.onclose = function () {
            clearTimeout(connecting);
            link.closed = true;
            link.wake();
        };
    }

    // After a lost connection: a new one to the same address. What the game sends meanwhile
    // waits for it to open; one that fails reads as closed, and the game tries again later.
    function socketReconnect() {
        const old = link.socket;
        old.onopen = old.onmessage = old.onclose = null;
        old.close();
        link.messages = [];
        link.outgoing = [];
        link.closed = false;
        // The new connection's silence counts from now: the old one's would close it at once.
        link.lastArrival = performance.now();
        socketOpen();
        return true;
    }

    function socketSend(bytes) {
        if (link.socket.readyState === WebSocket.CONNECTING) {
            link.outgoing.push(bytes);
        } else if (link.socket.readyState === WebSocket.OPEN) {
            link.socket.send(bytes);
        }
    }

    // The next message, or SOCKET_CLOSED once the connection is over and every message taken;
    // with idleLimitMs, a server silent that long is gone.
    function nextMessage(idleLimitMs) {
        if (link.messages.length > 0) {
            return link.messages.shift();
        }
        if (idleLimitMs > 0 && performance.now() - link.lastArrival > idleLimitMs) {
            link.socket.close();
            link.closed = true;
        }
        return link.closed ? SOCKET_CLOSED : SOCKET_NOTHING;
    }

    function socketReceive(timeoutMs, idleLimitMs) {
        const now = nextMessage(idleLimitMs);
        if (now !== SOCKET_NOTHING || timeoutMs === 0) {
            return Promise.resolve(now);
        }
        return new Promise(function (resolve) {
            const done = function () {
                link.wake = idle;
                clearTimeout(timer);
                resolve(nextMessage(idleLimitMs));
            };
            const timer = setTimeout(done, timeoutMs);
            link.wake = done;
        });
    }

    const speedControl = document.getElementById("speed");
    const bufferedControl = document.getElementById("buffered-turns");
    // Who steers player 2: its choices are in the game's order of computer levels, a person
    // first (engine/play_options.h), so the chosen one's index is the level, kept as such.
    const player2Control = document.getElementById("player2");
    const recordControl = document.getElementById("record");

    // Storage may be refused (a private window, a file:// page in some browsers): the
    // controls then simply start from their defaults.
    function restoreOptions() {
        try {
            const saved = JSON.parse(localStorage.getItem(OPTIONS_KEY) || "{}");
            if (Object.hasOwn(TICKS_PER_STEP, saved.speed)) {
                speedControl.value = saved.speed;
            }
            bufferedControl.checked = saved.bufferedTurns === true;
            if (saved.computer in player2Control.options) {
                player2Control.selectedIndex = saved.computer;
            }
            recordControl.checked = saved.record === true;
        } catch (error) {
            console.warn("Crawlix options not restored: " + error);
        }
    }

    function saveOptions() {
        try {
            localStorage.setItem(OPTIONS_KEY, JSON.stringify({
                speed: speedControl.value,
                bufferedTurns: bufferedControl.checked,
                computer: player2Control.selectedIndex,
                record: recordControl.checked,
            }));
        } catch (error) {
            console.warn("Crawlix options not kept: " + error);
        }
        if (game !== null && !game.ended) {
            term.focus(); // the keyboard back to the game
        }
    }

    // Both sides of an online game play the designed one, whatever each page's controls say:
    // while this page plays online they are off, and a line says why.
    function showOptionsFor(onlineGame) {
        for (const control of [speedControl, bufferedControl, player2Control, recordControl]) {
            control.disabled = onlineGame;
        }
        document.getElementById("online-note").hidden = !onlineGame;
    }

    // Up to `capacity` bytes from the front of the queue, without moving what stays.
    function takeFront(capacity) {
        const bytes = new Uint8Array(Math.min(capacity, input.queued));
        for (let filled = 0; filled < bytes.length; ) {
            const chunk = input.chunks[input.first];
            const count = Math.min(bytes.length - filled, chunk.length - input.offset);
            bytes.set(chunk.subarray(input.offset, input.offset + count), filled);
            filled += count;
            input.offset += count;
            if (input.offset === chunk.length) {
                input.chunks[input.first++] = null;
                input.offset = 0;
            }
        }
        input.queued -= bytes.length;
        if (input.queued === 0) {
            input = emptyInput(); // the spent chunks' slots go too
        }
        return bytes;
    }

    function take(capacity, readIndex) {
        if (takenSinceYield >= BYTES_BETWEEN_YIELDS) {
            takenSinceYield = 0;
            return new Uint8Array(0);
        }
        const bytes = takeFront(capacity);
        takenSinceYield += bytes.length;
        if (bytes.length > 0 && recording) {
            game.inputLog.push({ read: readIndex, bytes: Array.from(bytes) });
        }
        return bytes;
    }

    const host = {
        write: function (bytes) {
            game.pendingWrites++;
            term.write(bytes, function () {
                game.pendingWrites--;
            });
        },
        take: function (capacity, readIndex) {
            return take(capacity, readIndex);
        },
        waitAndTake: function (capacity, timeoutMs, readIndex) {
            if (timeoutMs === READ_FOREVER) {
                game.keyWaits++;
            }
            return new Promise(function (resolve) {
                let timer = null;
                wake = function () {
                    wake = null;
                    clearTimeout(timer);
                    resolve(take(capacity, readIndex));
                };
                takenSinceYield = 0;
                if (input.queued > 0) {
                    // Held back for the browser's turn: taken once it has had it.
                    timer = setTimeout(wake, 0);
                } else if (timeoutMs !== READ_FOREVER) {
                    timer = setTimeout(function () {
                        wake = null;
                        resolve(new Uint8Array(0));
                    }, timeoutMs);
                }
            });
        },
        // Read once, as the program starts: a change applies from the next game.
        options: function () {
            game.options = {
                ticksPerStep: TICKS_PER_STEP[speedControl.value],
                bufferedTurns: bufferedControl.checked,
                computer: player2Control.selectedIndex,
                record: recordControl.checked,
            };
            return game.options;
        },
        // The online game's texts (the program's TEXT_ values); null when this game plays alone.
        onlineText: function (which) {
            return game.online ? [online.server, online.room, online.link, online.mode][which] : null;
        },
        socketOpen,
        socketReconnect,
        socketSend,
        socketReceive,
        socketClose: function () {
            link.socket.close(1000);
        },
        // A game on the keyboard is recorded only when asked: recorded, it plays on the clock
        // of ticks, and a key waits for the end of its tick.
        records: function () {
            return game.options.record;
        },
        recorded: function (bytes) {
            if (game.recordedBytes + bytes.length <= RECORDING_LIMIT) {
                game.recorded.push(bytes);
                game.recordedBytes += bytes.length;
            }
        },
        // A recorded game's wait for a key (its clock of ticks never waits for ever here).
        keyWait: function () {
            game.keyWaits++;
        },
        // The file this game plays back ({ name, bytes }), or null when it is played.
        replayFile: function () {
            return game.replayFile;
        },
        say: function (line) {
            term.write(line.replace(/\n/g, "\r\n"));
        },
        seeded: function (seed) {
            game.seed = seed;
        },
        // The farewell stays, without a cursor on it; its "Press any key" now starts a new
        // game, as the button does, which takes the keyboard.
        ended: function (status) {
            term.write("\x1b[?25l");
            game.status = status;
            game.ended = true;
            showOptionsFor(false); // the next game plays alone
            // A recording played back leaves the last game to save.
            if (game.replayFile === null) {
                lastRecording = game.recorded.length === 0 ? null :
                    new Blob(game.recorded, { type: "application/octet-stream" });
            }
            showRecordings(true);
            document.getElementById("ended").hidden = false;
            document.getElementById("again").focus();
        },
    };

    function base64Bytes(text) {
        const binary = atob(text.trim());
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) {
            bytes[i] = binary.charCodeAt(i);
        }
        return bytes;
    }

    // The program is fetched and compiled once per page: every later game runs the same one,
    // whatever the server (or a new release's service worker) would hand out meanwhile.
    function instantiateProgram(imports, receive) {
        if (program === null) {
            program = WebAssembly.compileStreaming(fetch("crawlix.wasm"));
        }
        program.then(function (compiled) {
            return WebAssembly.instantiate(compiled, imports).then(function (instance) {
                receive(instance, compiled);
            });
        }).catch(function (error) {
            program = null;
            term.write("Crawlix could not load its program: " + error);
        });
        return {}; // the exports come later, through receive
    }

    // A new game, or with `replayFile` ({ name, bytes }) that recording played back.
    function startGame(replayFile = null) {
        game = {
            keyWaits: 0, pendingWrites: 0, inputLog: [], seed: null, options: null, ended: false,
            status: null, online: onlineTurn && replayFile === null, replayFile, recorded: [],
            recordedBytes: 0,
        };
        onlineTurn = false; // later games play alone
        showOptionsFor(game.online);
        window.crawlixGame = game;
        input = emptyInput();
        takenSinceYield = 0;
        wake = null;
        document.getElementById("ended").hidden = true;
        showRecordings(false);
        term.reset();
        term.focus();
        const options = {
            crawlixHost: host,
            print: function () {},
            printErr: function (text) {
                console.error(text);
            },
        };
        // The single-file page carries the program inline, since nothing can be fetched
        // from file://.
        const inline = document.getElementById("crawlix-wasm");
        if (inline !== null) {
            options.wasmBinary = base64Bytes(inline.textContent);
        } else if (location.protocol === "file:") {
            term.write("Crawlix cannot load its program (crawlix.wasm) from disk.\r\n" +
                "Open crawlix.html instead, which carries it inside, or serve this folder.");
            return;
        } else {
            options.instantiateWasm = instantiateProgram;
        }
        createCrawlix(options);
    }

    function startAgain() {
        if (game !== null && game.ended) {
            startGame();
        }
    }

    // Keys that only move the focus or modify another key start nothing.
    const NOT_A_KEY = new Set(["Tab", "Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

    document.addEventListener("keydown", function (event) {
        if (game !== null && game.ended && !event.repeat && !NOT_A_KEY.has(event.key) &&
            event.target.closest("#options") === null) {
            event.preventDefault(); // Enter or Space on the button would start it twice
            startGame();
        }
    });
    document.getElementById("terminal").addEventListener("click", startAgain);
    document.getElementById("again").addEventListener("click", startAgain);
    document.getElementById("options").addEventListener("change", saveOptions);

    // The last game as a file, and a file played back as the next game: offered between games.
    function showRecordings(shown) {
        document.getElementById("save-game").hidden = !shown || lastRecording === null;
        document.getElementById("play-file").hidden = !shown;
    }

    window.crawlixLastRecording = () => lastRecording;
    document.getElementById("save-game").addEventListener("click", function () {
        const save = document.createElement("a");
        save.href = URL.createObjectURL(lastRecording);
        save.download = RECORDING_NAME;
        save.click();
        setTimeout(() => URL.revokeObjectURL(save.href), 0);
    });
    const recordingFile = document.getElementById("recording-file");
    recordingFile.addEventListener("change", function () {
        const file = recordingFile.files[0];
        recordingFile.value = "";
        if (file === undefined || !game.ended) {
            return;
        }
        file.arrayBuffer().then(function (contents) {
            if (game.ended) {
                startGame({ name: file.name, bytes: new Uint8Array(contents) });
            }
        });
    });

    // A fresh room's link, copied for the player to send; the page then joins the room. Without
    // a secure context (a server reached by its address on the local network) the clipboard's
    // own interface is missing and the older copy command stands in.
    function copyText(text) {
        if (window.isSecureContext && navigator.clipboard) {
            return navigator.clipboard.writeText(text).catch(idle);
        }
        const field = document.body.appendChild(document.createElement("textarea"));
        field.value = text;
        field.select();
        document.execCommand("copy");
        field.remove();
        return Promise.resolve();
    }

    function makeRoom() {
        const digits = crypto.getRandomValues(new Uint8Array(ROOM_NAME_LENGTH));
        const name = Array.from(digits, (digit) => (digit % 36).toString(36)).join("");
        copyText(location.origin + "/#" + name).then(function () {
            // and the page starts over in the room
            location.hash = (document.getElementById("public-room").checked ? "public:" : "") + name;
        });
    }

    // The server's listed games, each to join while it waits or to watch while it plays.
    function showGames() {
        fetch("/rooms").then((answer) => answer.json()).then(function (list) {
            const items = [];
            for (const room of list.rooms) {
                const playing = room.state === "playing";
                const button = document.createElement("button");
                button.type = "button";
                button.textContent = playing ? "Watch" : "Join";
                button.addEventListener("click", function () {
                    location.hash = (playing ? "watch:" : "") + room.name;
                });
                const item = document.createElement("li");
                item.append(room.name + ": " + room.state + ", " + room.players + " players, " +
                    room.watchers + " watching, " + room.minutes + " min ", button);
                items.push(item);
            }
            document.getElementById("game-list").replaceChildren(...items);
            document.getElementById("games").hidden = items.length === 0;
        }).catch(idle);
    }

    if (online !== null && online.serve) {
        document.getElementById("room").hidden = false;
        document.getElementById("new-room").addEventListener("click", makeRoom);
        document.getElementById("play-now").addEventListener("click", function () {
            location.hash = ":match";
        });
        showGames();
        // Another room in the address (a link pasted into this tab) is another game.
        window.addEventListener("hashchange", function () {
            location.reload();
        });
    }
    restoreOptions();
    startGame();
})();
