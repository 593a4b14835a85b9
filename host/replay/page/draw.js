// The level from above and everything on it at one moment, on a canvas that
// zooms with the wheel and pans with a drag.
import {alive, ammoAt, firstAtOrAfter, grenadeAt, positionAt, sampleAt, stateAt} from './data.js';

export const PLAYER_COLOURS =
    ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#8c564b', '#e377c2', '#17becf', '#bcbd22'];
// Layers from above: 0 floor, 1 liquid, 2 in the way, 3 a trigger volume.
const TRIGGER = 3;
const MOVER = '#7b4f9d';
const LIQUID = {
    water: '#5aa0e6',
    slime: '#6cbf3a',
    lava: '#e8551c'
};
const TRAIL_SECONDS = 3;
const TRAIL_STEPS = 6;
// Farther in one tick than anyone walks or is thrown.
const TRAIL_JUMP = 160;
const PULSE_SECONDS = 0.3;
const EXPLOSION_SECONDS = 0.8;
const FLASH_SECONDS = 0.6;
const BOUNCE_SECONDS = 0.8;
const MARGIN = 24;

export function playerColour(replay, name) {
    const i = replay.playerNames.indexOf(name);
    return PLAYER_COLOURS[(i < 0 ? 0 : i) % PLAYER_COLOURS.length];
}

// Heights shade a layer in a few steps: higher is lighter.
const SHADES = 8;
function shade(base, top, low, high) {
    const f =
        high > low ? Math.round(((top - low) / (high - low)) * (SHADES - 1)) / (SHADES - 1) : 0.5;
    return `hsl(${base[0]}, ${base[1]}%, ${base[2] + f * 14}%)`;
}

// Each layer from the lowest top up, so what stands higher is drawn over what is lower; brushes
// of the world that look alike and follow one another are one path (a thousand pillars are
// then a few fills). A mover's brushes stay on their own, to move with it.
function levelPaths(replay) {
    const brushes = replay.level.brushes;
    let low = Infinity, high = -Infinity;
    for (const b of brushes) {
        low = Math.min(low, b.top);
        high = Math.max(high, b.top);
    }
    const order = [...brushes].sort((a, b) => a.layer - b.layer || a.top - b.top);
    const out = [];
    for (const b of order) {
        let fill;
        if (b.layer === 1)
            fill = LIQUID[b.contents] || LIQUID.water;
        else if (b.layer === 0)
            fill = shade([45, 10, 78], b.top, low, high);
        else if (b.layer === TRIGGER)
            fill = '#2ca02c';
        else
            fill = b.owner !== 0 ? MOVER : shade([0, 0, 46], b.top, low, high);
        const last = out[out.length - 1];
        const joins = last && b.owner === 0 && last.owner === 0 && last.layer === b.layer &&
            last.fill === fill;
        const path = joins ? last.path : new Path2D();
        for (let k = 0; k < b.points.length; k += 2) {
            if (k === 0)
                path.moveTo(b.points[k], b.points[k + 1]);
            else
                path.lineTo(b.points[k], b.points[k + 1]);
        }
        path.closePath();
        if (!joins) out.push({path, fill, layer: b.layer, owner: b.owner});
    }
    return out;
}

export function createView(canvas, replay) {
    const ctx = canvas.getContext('2d');
    const paths = levelPaths(replay);
    const movers =
        new Map(replay.tracks.filter((t) => t.kind === 'mover').map((t) => [t.entity, t]));
    const [minX, minY, maxX, maxY] = replay.level.bounds;
    // World to screen: x right, y up; scale and offset in CSS pixels.
    const view = {scale: 1, ox: 0, oy: 0, fitted: false};

    function fit() {
        const w = canvas.clientWidth, h = canvas.clientHeight;
        view.scale = Math.min(
            (w - 2 * MARGIN) / Math.max(1, maxX - minX),
            (h - 2 * MARGIN) / Math.max(1, maxY - minY));
        view.ox = w / 2 - ((minX + maxX) / 2) * view.scale;
        view.oy = h / 2 + ((minY + maxY) / 2) * view.scale;
    }
    const toScreen = (x, y) => [view.ox + x * view.scale, view.oy - y * view.scale];

    function resize() {
        const dpr = window.devicePixelRatio || 1;
        const w = canvas.clientWidth, h = canvas.clientHeight;
        if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr)) {
            canvas.width = Math.round(w * dpr);
            canvas.height = Math.round(h * dpr);
        }
        if (!view.fitted) {
            fit();
            view.fitted = true;
        }
        return dpr;
    }

    canvas.addEventListener('wheel', (ev) => {
        ev.preventDefault();
        const r = canvas.getBoundingClientRect();
        const px = ev.clientX - r.left, py = ev.clientY - r.top;
        const k = Math.exp(-ev.deltaY * 0.0015);
        view.ox = px - (px - view.ox) * k;
        view.oy = py - (py - view.oy) * k;
        view.scale *= k;
        api.onchange();
    }, {passive: false});
    let drag = null;
    canvas.addEventListener('pointerdown', (ev) => {
        drag = {x: ev.clientX, y: ev.clientY, ox: view.ox, oy: view.oy};
        canvas.setPointerCapture(ev.pointerId);
        canvas.classList.add('dragging');
    });
    canvas.addEventListener('pointermove', (ev) => {
        if (!drag) return;
        view.ox = drag.ox + ev.clientX - drag.x;
        view.oy = drag.oy + ev.clientY - drag.y;
        api.panned = true;
        api.onchange();
    });
    const endDrag = () => {
        drag = null;
        canvas.classList.remove('dragging');
    };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    // A double click fits the level back in the view.
    canvas.addEventListener('dblclick', () => api.reset());

    function drawLevel(t) {
        const s = sampleAt(replay, t);
        ctx.lineWidth = 1 / view.scale;
        for (const p of paths) {
            let moved = false;
            const mover = p.owner !== 0 ? movers.get(p.owner) : null;
            if (mover && alive(mover, s)) {
                const i = s - mover.first;
                ctx.save();
                ctx.translate(mover.x[i], mover.y[i]);
                moved = true;
            }
            ctx.globalAlpha = p.layer === 1 ? 0.75 : p.layer === TRIGGER ? 0.2 : 1;
            ctx.fillStyle = p.fill;
            ctx.fill(p.path);
            ctx.globalAlpha = 1;
            if (p.layer >= 2) {
                ctx.strokeStyle = p.layer === TRIGGER ? p.fill : '#555';
                if (p.layer === TRIGGER) ctx.setLineDash([3 / view.scale, 2 / view.scale]);
                ctx.stroke(p.path);
                ctx.setLineDash([]);
            }
            if (moved) ctx.restore();
        }
    }

    function circle(x, y, r) {
        ctx.beginPath();
        ctx.arc(x, y, r, 0, Math.PI * 2);
    }

    function draw(t, follow) {
        const dpr = resize();
        if (follow) {
            const track = lastPlayerTrack(replay, follow, t);
            const p = track && positionAt(replay, track, t);
            if (p) {
                view.ox = canvas.clientWidth / 2 - p.x * view.scale;
                view.oy = canvas.clientHeight / 2 + p.y * view.scale;
            }
        }
        ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
        ctx.fillStyle = '#f4f1ea';
        ctx.fillRect(0, 0, canvas.clientWidth, canvas.clientHeight);
        // World units from here on; sizes in pixels are divided by the scale.
        ctx.setTransform(dpr * view.scale, 0, 0, -dpr * view.scale, dpr * view.ox, dpr * view.oy);
        const px = 1 / view.scale;
        drawLevel(t);
        const s = sampleAt(replay, t);

        // Spawn points.
        ctx.strokeStyle = '#27ae60';
        ctx.lineWidth = 2 * px;
        for (const sp of replay.level.spawns) {
            circle(sp[0], sp[1], 4 * px);
            ctx.stroke();
        }

        let live = 0;
        // Items, creatures, other moving entities, grenades with their flight so far.
        for (const track of replay.tracks) {
            if (track.kind === 'player' || track.kind === 'mover') continue;
            if (track.kind === 'grenade') {
                const p = grenadeAt(replay, track, t);
                if (p)
                    drawGrenade(track, Math.min(s, track.first + track.count) - track.first, p, px);
                live += p ? 1 : 0;
                continue;
            }
            if (!alive(track, s)) continue;
            const p = positionAt(replay, track, t);
            const st = stateAt(replay, track, t);
            if (track.kind === 'item') {
                ctx.globalAlpha = st.shown ? 1 : 0.25;
                ctx.fillStyle = '#e67e22';
                ctx.fillRect(p.x - 5 * px, p.y - 5 * px, 10 * px, 10 * px);
                ctx.globalAlpha = 1;
            } else if (track.kind === 'creature') {
                ctx.fillStyle = '#8e44ad';
                circle(p.x, p.y, 7 * px);
                ctx.fill();
                facing(p, 12 * px, '#8e44ad', px);
            } else {
                ctx.fillStyle = '#555';
                circle(p.x, p.y, 2 * px);
                ctx.fill();
            }
        }
        for (const b of recent(replay.bounces, t, BOUNCE_SECONDS)) {
            ctx.fillStyle = '#fff';
            ctx.strokeStyle = '#333';
            ctx.lineWidth = 1.5 * px;
            circle(b.at[0], b.at[1], 4 * px);
            ctx.fill();
            ctx.stroke();
        }

        // Pulse rounds: a short-lived line to where each struck.
        for (const p of recent(replay.pulses, t, PULSE_SECONDS)) {
            const age = t - p.time;
            ctx.globalAlpha = 1 - Math.max(0, age) / PULSE_SECONDS;
            ctx.strokeStyle = '#e6b800';
            ctx.lineWidth = 2 * px;
            ctx.beginPath();
            ctx.moveTo(p.from[0], p.from[1]);
            ctx.lineTo(p.to[0], p.to[1]);
            ctx.stroke();
            if (p.struck) {
                ctx.fillStyle = '#c00';
                circle(p.to[0], p.to[1], 3 * px);
                ctx.fill();
            }
            ctx.globalAlpha = 1;
        }

        // Players: trail, flash, marker with facing, health and armour bars, name.
        for (const track of replay.players) {
            if (!alive(track, s)) continue;
            const colour = playerColour(replay, track.name);
            const i = s - track.first;
            const from = Math.max(0, i - Math.round(TRAIL_SECONDS / replay.tick));
            ctx.strokeStyle = colour;
            ctx.lineWidth = 2 * px;
            // Older parts are fainter, in a few steps: one stroke per step.
            const steps = Array.from({length: TRAIL_STEPS}, () => new Path2D());
            for (let k = from + 1; k <= i; k++) {
                if (track.shown[k] !== 1 || track.shown[k - 1] !== 1) continue;
                // A teleport is a jump, not a path.
                if (Math.abs(track.x[k] - track.x[k - 1]) + Math.abs(track.y[k] - track.y[k - 1]) >
                    TRAIL_JUMP)
                    continue;
                const step = steps[Math.floor(((k - from) * TRAIL_STEPS) / (i - from + 1))];
                step.moveTo(track.x[k - 1], track.y[k - 1]);
                step.lineTo(track.x[k], track.y[k]);
            }
            steps.forEach((path, n) => {
                ctx.globalAlpha = (n + 1) / TRAIL_STEPS;
                ctx.stroke(path);
            });
            ctx.globalAlpha = 1;
            const p = positionAt(replay, track, t);
            const st = stateAt(replay, track, t);
            const flash = lastFlash(replay, track.name, t);
            if (flash) {
                const a = (1 - (t - flash.time) / FLASH_SECONDS) * (flash.level / 255);
                ctx.fillStyle = `rgba(255, 236, 120, ${0.85 * a})`;
                circle(p.x, p.y, 22 * px);
                ctx.fill();
            }
            ctx.globalAlpha = st.shown ? 1 : 0.35;
            ctx.fillStyle = colour;
            circle(p.x, p.y, 7 * px);
            ctx.fill();
            ctx.strokeStyle = '#fff';
            ctx.lineWidth = 1.5 * px;
            ctx.stroke();
            facing(p, 16 * px, colour, px);
            bar(p, -13, Math.max(0, Math.min(1, st.health / 100)), '#27ae60', px);
            if (st.armor > 0) bar(p, -17, Math.min(1, st.armor / 100), '#2980b9', px);
            const ammo = ammoAt(replay, track.name, t);
            const weapon = st.weapon.replace(/^weapon_/, '');
            label(p, track.name, weapon + (ammo === null ? '' : ' ' + ammo), colour, px);
            ctx.globalAlpha = 1;
        }
        // Explosions with their reach, over what they hit.
        for (const e of recent(replay.explosions, t, EXPLOSION_SECONDS)) {
            const age = t - e.time;
            const a = 1 - Math.max(0, age) / EXPLOSION_SECONDS;
            ctx.globalAlpha = 0.15 + 0.35 * a;
            ctx.fillStyle = '#ff7f0e';
            circle(e.at[0], e.at[1], replay.reach);
            ctx.fill();
            ctx.globalAlpha = 1;
            ctx.strokeStyle = '#ff7f0e';
            ctx.lineWidth = 2 * px;
            ctx.stroke();
            ctx.fillStyle = '#c0392b';
            circle(e.at[0], e.at[1], 4 * px);
            ctx.fill();
        }

        api.liveGrenades = live;
    }

    // The flight so far (samples before `upTo`, then where it is now), and the grenade.
    function drawGrenade(track, upTo, p, px) {
        ctx.strokeStyle = '#333';
        ctx.setLineDash([4 * px, 3 * px]);
        ctx.lineWidth = 1.5 * px;
        ctx.beginPath();
        for (let k = 0; k < upTo; k++)
            (k ? ctx.lineTo : ctx.moveTo).call(ctx, track.x[k], track.y[k]);
        ctx.lineTo(p.x, p.y);
        ctx.stroke();
        ctx.setLineDash([]);
        ctx.fillStyle = '#2d3436';
        circle(p.x, p.y, 4 * px);
        ctx.fill();
    }

    function facing(p, len, colour, px) {
        const a = (p.yaw * Math.PI) / 180;
        ctx.strokeStyle = colour;
        ctx.lineWidth = 2.5 * px;
        ctx.beginPath();
        ctx.moveTo(p.x, p.y);
        ctx.lineTo(p.x + Math.cos(a) * len, p.y + Math.sin(a) * len);
        ctx.stroke();
    }

    function bar(p, dy, f, colour, px) {
        ctx.fillStyle = '#333';
        ctx.fillRect(p.x - 10 * px, p.y - (dy + 2) * px, 20 * px, 3 * px);
        ctx.fillStyle = colour;
        ctx.fillRect(p.x - 10 * px, p.y - (dy + 2) * px, 20 * f * px, 3 * px);
    }

    // The name, and under it the weapon in hand with its ammunition.
    function label(p, name, held, colour, px) {
        ctx.save();
        ctx.translate(p.x, p.y);
        ctx.scale(px, -px);
        ctx.font = '600 11px system-ui, sans-serif';
        ctx.fillStyle = colour;
        ctx.fillText(name, 11, 4);
        if (held) {
            ctx.font = '10px system-ui, sans-serif';
            ctx.fillStyle = '#555';
            ctx.fillText(held, 11, 15);
        }
        ctx.restore();
    }

    const api = {
        draw,
        toScreen,
        view,
        onchange: () => {},
        liveGrenades: 0,
        panned: false,
        reset() {
            fit();
            api.onchange();
        },
    };
    return api;
}

// What happened in the last `seconds` up to t, from a time-sorted list.
function* recent(list, t, seconds) {
    for (let i = firstAtOrAfter(list, t - seconds); i < list.length && list[i].time <= t + 1e-6;
         i++)
        yield list[i];
}

function lastFlash(replay, name, t) {
    let best = null;
    for (const f of recent(replay.flashes, t, FLASH_SECONDS))
        if (f.to === name) best = f;
    return best;
}

// A player's record may start again (a new entity); the one alive at t.
export function lastPlayerTrack(replay, name, t) {
    const s = sampleAt(replay, t);
    let found = null;
    for (const track of replay.players)
        if (track.name === name && alive(track, s)) found = track;
    return found;
}
