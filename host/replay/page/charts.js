// Charts: health over time per player (with the time as a line across), and
// damage per weapon so far against the whole match.
import {lastAtOrBefore, sampleAt} from './data.js';
import {playerColour} from './draw.js';

const PAD = {
    left: 28,
    right: 6,
    top: 6,
    bottom: 16
};

// What did the damage: the weapon and mode the log names, else a grenade's
// class, else the attacker's weapon of the moment. Each damage event with the
// totals so far, in time order.
export function damageSteps(replay) {
    const weaponAt = (name, t) => {
        const s = sampleAt(replay, t);
        for (const track of replay.players) {
            if (track.name !== name || s < track.first || s >= track.first + track.count) continue;
            const w = track.weapon[s - track.first];
            return w >= 0 ? replay.strings[w].replace(/^weapon_/, '') : 'none';
        }
        return 'none';
    };
    const totals = new Map();
    const steps = [];
    for (const e of replay.events) {
        if (e.event !== 'damage') continue;
        let by = e.weapon ? e.weapon.replace(/^weapon_/, '') + (e.mode ? ' ' + e.mode : '') : '';
        const player = replay.playerNames.includes(e.attacker);
        if (!by && e.inflictor && e.inflictor !== e.attacker) by = e.inflictor.replace(/#\d+$/, '');
        if (!by)
            by = player ? weaponAt(e.attacker, e.time) : String(e.attacker).replace(/#\d+$/, '');
        const amount = e.health_before - e.health_after + (e.armor_before - e.armor_after);
        totals.set(by, (totals.get(by) || 0) + amount);
        steps.push({time: e.time, totals: new Map(totals)});
    }
    return steps;
}

function setup(canvas) {
    const dpr = window.devicePixelRatio || 1;
    const w = canvas.width, h = canvas.height;
    if (!canvas.dataset.w) {
        canvas.dataset.w = w;
        canvas.dataset.h = h;
        canvas.width = w * dpr;
        canvas.height = h * dpr;
        canvas.style.height = h + 'px';
    }
    const ctx = canvas.getContext('2d');
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    return {ctx, w: Number(canvas.dataset.w), h: Number(canvas.dataset.h)};
}

export function createHealthChart(replay, canvas) {
    const {ctx, w, h} = setup(canvas);
    const plotW = w - PAD.left - PAD.right, plotH = h - PAD.top - PAD.bottom;
    let top = 100;
    for (const p of replay.players)
        for (const v of p.health) top = Math.max(top, v / replay.healthScale);
    const x = (t) => PAD.left + (t / Math.max(replay.duration, replay.tick)) * plotW;
    const y = (v) => PAD.top + plotH - (Math.max(0, v) / top) * plotH;
    // The curves are drawn once; each change of time draws them back and the line on top.
    const base = document.createElement('canvas');
    base.width = canvas.width;
    base.height = canvas.height;
    const b = base.getContext('2d');
    b.setTransform(canvas.width / w, 0, 0, canvas.height / h, 0, 0);
    b.font = '10px system-ui, sans-serif';
    b.fillStyle = '#888';
    b.fillText(String(Math.round(top)), 2, PAD.top + 8);
    b.fillText('0', 2, PAD.top + plotH);
    b.fillText(`${replay.duration.toFixed(0)} s`, w - 34, h - 3);
    b.strokeStyle = '#ddd';
    b.strokeRect(PAD.left, PAD.top, plotW, plotH);
    const step = Math.max(1, Math.floor(replay.samples / plotW / 2));
    for (const p of replay.players) {
        b.strokeStyle = playerColour(replay, p.name);
        b.lineWidth = 1.5;
        b.beginPath();
        for (let i = 0; i < p.count; i += step) {
            const t = (p.first + i) * replay.tick;
            const v = p.shown[i] === 1 ? p.health[i] / replay.healthScale : 0;
            if (i === 0)
                b.moveTo(x(t), y(v));
            else
                b.lineTo(x(t), y(v));
        }
        b.stroke();
    }
    let i = 0;
    for (const name of replay.playerNames) {
        b.fillStyle = playerColour(replay, name);
        b.fillText(name, PAD.left + 4 + i++ * 56, h - 3);
    }
    return (t) => {
        ctx.clearRect(0, 0, w, h);
        ctx.drawImage(base, 0, 0, w, h);
        ctx.strokeStyle = '#c0392b';
        ctx.beginPath();
        ctx.moveTo(x(t), PAD.top);
        ctx.lineTo(x(t), PAD.top + plotH);
        ctx.stroke();
    };
}

export function createDamageChart(replay, canvas) {
    const {ctx, w, h} = setup(canvas);
    const steps = damageSteps(replay);
    const total = steps.length ? steps[steps.length - 1].totals : new Map();
    const names = [...total.keys()].sort();
    const most = Math.max(1, ...total.values());
    const rowH = Math.min(22, (h - 8) / Math.max(1, names.length));
    return (t) => {
        const step = lastAtOrBefore(steps, t);
        const now = step ? step.totals : new Map();
        ctx.clearRect(0, 0, w, h);
        ctx.font = '11px system-ui, sans-serif';
        names.forEach((name, i) => {
            const y0 = 4 + i * rowH, full = ((w - 150) * total.get(name)) / most;
            ctx.fillStyle = '#eadfca';
            ctx.fillRect(90, y0, full, rowH - 6);
            ctx.fillStyle = '#d35400';
            ctx.fillRect(90, y0, ((w - 150) * (now.get(name) || 0)) / most, rowH - 6);
            ctx.fillStyle = '#333';
            ctx.fillText(name, 4, y0 + rowH - 9);
            ctx.fillText(
                `${Math.round(now.get(name) || 0)} / ${Math.round(total.get(name))}`, 94 + full,
                y0 + rowH - 9);
        });
    };
}
