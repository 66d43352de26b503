// Draws the installed game's icons, icon-192.png and icon-512.png, in the game's own look:
// the bright blue border of the field, black inside, and two players' trails of "o" ending in
// their heads "ö", red and magenta, in the PC palette. Flat colours in a palette image keep
// the files a few kilobytes.
// Usage: node make_icons.js SITE_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const SIZES = [192, 512];
// Palette indices and their colours.
const BLACK = 0;
const BLUE = 1;
const RED = 2;
const MAGENTA = 3;
const PALETTE = [[0, 0, 0], [0x55, 0x55, 0xff], [0xff, 0x55, 0x55], [0xff, 0x55, 0xff]];

// The picture on a 16x16 grid: the border, then each trail's cells (x, y), the head last.
const GRID = 16;
const BORDER = 1.25;
const TRAILS = [
    { color: RED, cells: [[3, 11], [4, 11], [5, 11], [6, 11], [7, 11], [7, 10], [7, 9], [7, 8], [7, 7], [7, 6], [7, 5]] },
    { color: MAGENTA, cells: [[10, 10], [10, 9], [10, 8], [11, 8], [12, 8], [12, 7], [12, 6], [12, 5], [12, 4]] },
];
const RING_OUTER = 0.42; // of a cell: an "o"
const RING_INNER = 0.24;
const DOT = 0.1; // the head's two dots
const DOT_SPREAD = 0.2;
const DOT_RISE = 0.6;

function colorAt(x, y) {
    if (x < BORDER || y < BORDER || x > GRID - BORDER || y > GRID - BORDER) {
        return BLUE;
    }
    for (const trail of TRAILS) {
        trail.cells.forEach(([cx, cy], index) => {
            const head = index === trail.cells.length - 1;
            cx += 0.5;
            cy += 0.5;
            const r = Math.hypot(x - cx, y - cy);
            if (r <= RING_OUTER && r >= RING_INNER) {
                trail.hit = true;
            }
            const dotY = cy - DOT_RISE;
            if (head && (Math.hypot(x - cx + DOT_SPREAD, y - dotY) <= DOT || Math.hypot(x - cx - DOT_SPREAD, y - dotY) <= DOT)) {
                trail.hit = true;
            }
        });
        if (trail.hit) {
            trail.hit = false;
            return trail.color;
        }
    }
    return BLACK;
}

function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; bit++) {
            crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
        }
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

// An 8-bit palette PNG, every row unfiltered.
function png(size) {
    const rows = Buffer.alloc(size * (size + 1));
    for (let y = 0; y < size; y++) {
        for (let x = 0; x < size; x++) {
            rows[y * (size + 1) + 1 + x] = colorAt(((x + 0.5) * GRID) / size, ((y + 0.5) * GRID) / size);
        }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header[8] = 8; // bits per index
    header[9] = 3; // palette colour
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("PLTE", Buffer.from(PALETTE.flat())),
        chunk("IDAT", zlib.deflateSync(rows, { level: 9 })),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

for (const size of SIZES) {
    fs.writeFileSync(path.join(process.argv[2], `icon-${size}.png`), png(size));
}
