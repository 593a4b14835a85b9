// A ten-minute match of sixteen players on a generated level of more than a
// thousand brushes: a hall with a grid of pillars, players in groups of four
// walking the lanes between them, facing one another and firing.
const PILLARS_PER_SIDE = 32;
const HALF = 2048;
const GROUP = 4;

// Deterministic, so every run measures the same page.
function draw(seed) {
    let state = (((seed + 1) * 2654435761) ^ 0x9e3779b9) >>> 0;
    const unit = () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return (state >>> 8) / 16777216;
    };
    return {unit, range: (lo, hi) => lo + (hi - lo) * unit()};
}

const step = (2 * HALF) / PILLARS_PER_SIDE;
const cell = (i) => -HALF + step * (i + 0.5);
const lane = (i) => cell(i) + HALF / PILLARS_PER_SIDE;

function box(x0, y0, z0, x1, y1, z1, texture) {
    const p = (x, y, z) => `( ${x} ${y} ${z} ) `;
    const t = `${texture} 0 0 0 1 1\n`;
    return '{\n' + p(x0, y0, z1) + p(x0, y1, z1) + p(x1, y0, z1) + t + p(x0, y0, z0) +
        p(x1, y0, z0) + p(x0, y1, z0) + t + p(x1, y0, z0) + p(x1, y0, z1) + p(x1, y1, z0) + t +
        p(x0, y0, z0) + p(x0, y1, z0) + p(x0, y0, z1) + t + p(x0, y1, z0) + p(x1, y1, z0) +
        p(x0, y1, z1) + t + p(x0, y0, z0) + p(x0, y0, z1) + p(x1, y0, z0) + t + '}\n';
}

const entity = (classname, x, y, z, angle = 0) =>
    `{\n"classname" "${classname}"\n"origin" "${x} ${y} ${z}"\n"angle" "${angle}"\n}\n`;

export function generateMatch(players = 16, duration = 600) {
    const d = draw(2024);
    const h = HALF, wall = 16, top = 512;
    let map = '{\n"classname" "worldspawn"\n';
    map += box(-h - wall, -h - wall, -wall, h + wall, h + wall, 0, 'floor');
    map += box(-h - wall, -h - wall, top, h + wall, h + wall, top + wall, 'ceiling');
    map += box(-h - wall, -h - wall, 0, -h, h + wall, top, 'wall');
    map += box(h, -h - wall, 0, h + wall, h + wall, top, 'wall');
    map += box(-h, -h - wall, 0, h, -h, top, 'wall');
    map += box(-h, h, 0, h, h + wall, top, 'wall');
    map += box(-96, -96, 0, 96, 96, 40, '*water1');
    let brushes = 7;
    for (let i = 0; i < PILLARS_PER_SIDE; i++) {
        for (let j = 0; j < PILLARS_PER_SIDE; j++) {
            const x = cell(i), y = cell(j), r = Math.round(d.range(12, 28));
            if (Math.abs(x) < 128 && Math.abs(y) < 128) continue;
            map += box(x - r, y - r, 0, x + r, y + r, Math.round(d.range(48, 256)), 'pillar');
            brushes++;
        }
    }
    map += '}\n';
    const walks = [];
    for (let g = 0; g < players / GROUP; g++) {
        const w = draw(g);
        const pick = () => Math.floor(w.unit() * (PILLARS_PER_SIDE - 2));
        walks.push({w, ix: pick(), iy: pick()});
    }
    const at = (walk, p) => [lane(walk.ix + (p % 2)), lane(walk.iy + (Math.floor(p / 2) % 2))];
    for (let p = 0; p < players; p++) {
        const [x, y] = at(walks[Math.floor(p / GROUP)], p);
        map += entity('info_player_deathmatch', x, y, 25, 90 * (p % 4));
        map += entity('weapon_quarnel', x, y, 24);
    }
    const spots = draw(7);
    for (let k = 0; k < 24; k++) {
        const x = lane(Math.floor(spots.unit() * (PILLARS_PER_SIDE - 1)));
        const y = lane(Math.floor(spots.unit() * (PILLARS_PER_SIDE - 1)));
        map += entity(k % 2 ? 'ammo_cordite' : 'ammo_pulse', x, y, 24);
    }
    const timelines = Array.from({length: players}, () => []);
    const near = (w, i) =>
        Math.max(0, Math.min(PILLARS_PER_SIDE - 3, i + Math.floor(w.unit() * 7) - 3));
    walks.forEach((walk, g) => {
        for (let t = 0.5; t + 3.4 < duration; t += walk.w.range(3.5, 5)) {
            walk.ix = near(walk.w, walk.ix);
            const nextY = near(walk.w, walk.iy);
            for (let m = 0; m < GROUP; m++)
                timelines[g * GROUP + m].push({at: t, move: [...at(walk, m), 24]});
            walk.iy = nextY;
            for (let m = 0; m < GROUP; m++) {
                const p = g * GROUP + m;
                const other = g * GROUP + (m ^ (walk.w.unit() < 0.5 ? 1 : 2));
                timelines[p].push({at: t + 1.3, move: [...at(walk, m), 24]});
                timelines[p].push({at: t + 2.6, face: `p${other}`});
                timelines[p].push({at: t + 2.8, fire: 1 + Math.floor(walk.w.unit() * 3)});
                if (walk.w.unit() < 0.15)
                    timelines[p].push({at: t + 3.4, select: 'select_quarnel'});
            }
        }
    });
    const match = {
        level: 'generated.map',
        multiplayer: 1,
        duration,
        players: timelines.map(
            (timeline, p) => ({name: `p${p}`, spawn: p, armor: 50, armor_absorb: 0.3, timeline})),
    };
    return {map, match: JSON.stringify(match), brushes};
}
