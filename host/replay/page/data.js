// What the page shows, read from the two data blocks: the run's JSON Lines and
// the recording (level, tracks per entity, pulse rounds, bounces).

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const REPEAT = '~';
const DIGIT = new Int8Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) DIGIT[ALPHABET.charCodeAt(i)] = i;

// Deltas, zig-zag mapped, base-32 digits least significant first (32-63 carry on);
// "~N" repeats the previous delta N more times.
export function decodeSeries(text, count) {
    const out = new Int32Array(count);
    let n = 0, value = 0, delta = 0, i = 0;
    const readUnsigned = () => {
        let v = 0, scale = 1;
        for (;;) {
            const d = DIGIT[text.charCodeAt(i++)];
            if (d < 0) throw new Error('bad series at ' + (i - 1));
            v += (d & 31) * scale;
            scale *= 32;
            if (d < 32) return v;
        }
    };
    while (i < text.length) {
        if (text[i] === REPEAT) {
            i++;
            for (let k = readUnsigned(); k > 0; k--) out[n++] = (value += delta);
            continue;
        }
        const z = readUnsigned();
        delta = z % 2 ? -(z + 1) / 2 : z / 2;
        out[n++] = (value += delta);
    }
    return out;
}

const CHANNELS = ['x', 'y', 'z', 'yaw', 'health', 'armor', 'weapon', 'shown'];
const MARK_KINDS = {
    kill: 'death',
    explosion: 'explosion',
    pickup: 'pickup'
};

function parseLog(text) {
    const events = [], summary = [], warnings = [];
    // One parse of all the lines as an array is much quicker than one per line.
    const body = text.trim();
    for (const e of JSON.parse('[' + (body ? body.replace(/\n+/g, ',') : '') + ']')) {
        if (e.event === 'summary')
            summary.push(e);
        else if (e.event === 'warning')
            warnings.push(e.text);
        else {
            e.index = events.length;
            events.push(e);
        }
    }
    return {events, summary, warnings};
}

// The log block is base64 of the gzipped JSON Lines; the browser inflates it.
async function readLog(el) {
    const text = atob(el.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).text();
}

// Columns of rows (one series each) back to rows of named values.
function rows(table) {
    const names = Object.keys(table).filter((k) => k !== 'count');
    const cols = names.map((n) => decodeSeries(table[n], table.count));
    const out = [];
    for (let i = 0; i < table.count; i++) {
        const row = {};
        names.forEach((n, c) => (row[n] = cols[c][i]));
        out.push(row);
    }
    return out;
}

export async function loadReplay(doc) {
    const rec = JSON.parse(doc.getElementById('replay-recording').textContent);
    const {events, summary, warnings} = parseLog(await readLog(doc.getElementById('replay-log')));
    const tick = rec.tick;
    const tracks = rec.tracks.map((t) => {
        const out = {entity: t.entity, name: t.name, kind: t.kind, first: t.first, count: t.count};
        for (const c of CHANNELS) out[c] = decodeSeries(t[c], t.count);
        return out;
    });
    const players = tracks.filter((t) => t.kind === 'player');
    const playerNames = [...new Set(players.map((p) => p.name))];
    const explosions = [], flashes = [], ammo = new Map();
    for (const e of events) {
        if (e.event !== 'message') continue;
        if (e.message === 'explosion')
            explosions.push({time: e.time, at: e.at, index: e.index});
        else if (e.message === 'flash')
            flashes.push({time: e.time, to: e.to, level: e.level});
        else if (e.message === 'ammo') {
            if (!ammo.has(e.to)) ammo.set(e.to, []);
            ammo.get(e.to).push({time: e.time, count: e.count});
        }
    }
    // A grenade that bursts inside a frame was last sampled the frame before: the
    // explosion within one frame's flight of that place ends its flight.
    for (const g of tracks) {
        if (g.kind !== 'grenade' || g.count === 0) continue;
        const n = g.count - 1, lastTime = (g.first + n) * tick;
        const step = n > 0 ? Math.hypot(g.x[n] - g.x[n - 1], g.y[n] - g.y[n - 1]) : 0;
        for (let i = firstAtOrAfter(explosions, lastTime); i < explosions.length; i++) {
            const e = explosions[i];
            if (e.time > lastTime + tick + 1e-6) break;
            if (Math.hypot(e.at[0] - g.x[n], e.at[1] - g.y[n]) <= 1.5 * step + 2) g.burst = e;
        }
    }
    const marks = {};
    for (const [name, kind] of Object.entries(MARK_KINDS)) {
        marks[name] =
            events
                .filter(
                    (e) =>
                        (kind === 'explosion' ? e.event === 'message' && e.message === 'explosion' :
                                                e.event === kind))
                .map((e) => e.time);
    }
    const pulses = rows(rec.pulses).map((p) => ({
                                            time: p.sample * tick,
                                            from: [p.from_x, p.from_y, p.from_z],
                                            to: [p.to_x, p.to_y, p.to_z],
                                            struck: p.struck === 1,
                                        }));
    const bounces = rows(rec.bounces).map((b) => ({time: b.sample * tick, at: [b.x, b.y, b.z]}));
    return {
        tick,
        samples: rec.samples,
        duration: (rec.samples - 1) * tick,
        healthScale: rec.health_scale,
        reach: rec.explosion_reach,
        level: rec.level,
        strings: rec.strings,
        tracks,
        players,
        playerNames,
        events,
        summary,
        warnings,
        explosions,
        flashes,
        ammo,
        marks,
        pulses,
        bounces,
    };
}

// The sample that holds the state at time t: a frame logs its events at times
// inside it, and its sample is taken at its end.
export function sampleAt(replay, t) {
    return Math.max(0, Math.min(replay.samples - 1, Math.ceil(t / replay.tick - 1e-6)));
}

export function alive(track, sample) {
    return sample >= track.first && sample < track.first + track.count;
}

// Position at time t, between the samples around it; null outside the track's life.
export function positionAt(replay, track, t) {
    const s = sampleAt(replay, t);
    if (!alive(track, s)) return null;
    const before = Math.max(0, Math.floor(t / replay.tick + 1e-6));
    const f = alive(track, before) ? Math.max(0, Math.min(1, t / replay.tick - before)) : 1;
    const i = (alive(track, before) ? before : s) - track.first, j = s - track.first;
    const lerp = (a) => (j !== i ? a[i] + (a[j] - a[i]) * f : a[j]);
    let dyaw = track.yaw[j] - track.yaw[i];
    if (dyaw > 180) dyaw -= 360;
    if (dyaw < -180) dyaw += 360;
    return {x: lerp(track.x), y: lerp(track.y), z: lerp(track.z), yaw: track.yaw[i] + dyaw * f};
}

// A grenade's place at t, along its samples and on to where it bursts; null when not flying
// (from its burst on, the explosion is drawn instead).
export function grenadeAt(replay, track, t) {
    const s = sampleAt(replay, t);
    if (alive(track, s)) return positionAt(replay, track, t);
    const b = track.burst, n = track.count - 1;
    if (!b || s !== track.first + track.count || t >= b.time - 1e-6) return null;
    const from = (track.first + n) * replay.tick;
    const f = b.time > from ? Math.max(0, Math.min(1, (t - from) / (b.time - from))) : 1;
    const lerp = (a, c) => a + (c - a) * f;
    return {
        x: lerp(track.x[n], b.at[0]),
        y: lerp(track.y[n], b.at[1]),
        z: lerp(track.z[n], b.at[2]),
        yaw: 0
    };
}

export function stateAt(replay, track, t) {
    const s = sampleAt(replay, t);
    if (!alive(track, s)) return null;
    const i = s - track.first;
    const w = track.weapon[i];
    return {
        health: track.health[i] / replay.healthScale,
        armor: track.armor[i] / replay.healthScale,
        weapon: w >= 0 ? replay.strings[w] : '',
        shown: track.shown[i] === 1,
    };
}

// Last element of a time-sorted list at or before t, or null.
export function lastAtOrBefore(list, t) {
    let lo = 0, hi = list.length;
    while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (list[mid].time <= t + 1e-6)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 ? list[lo - 1] : null;
}

// First index of a time-sorted list whose time is at or after t.
export function firstAtOrAfter(list, t) {
    let lo = 0, hi = list.length;
    while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (list[mid].time < t - 1e-6)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

export function ammoAt(replay, name, t) {
    const m = lastAtOrBefore(replay.ammo.get(name) || [], t);
    return m ? m.count : null;
}

// Numbers as the log prints them: at most two decimals, no trailing zeros.
export function formatNumber(v) {
    let s = v.toFixed(2);
    if (s.includes('.')) s = s.replace(/0+$/, '').replace(/\.$/, '');
    return s === '-0' ? '0' : s;
}
