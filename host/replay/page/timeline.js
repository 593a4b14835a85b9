// Time: play and pause, speed, scrubber, steps of one tick, jumps to the next
// or previous mark, keys, and the URL fragment "#t=12.5&follow=Ash".
import {formatNumber} from './data.js';

export const SPEEDS = [0.25, 0.5, 1, 2, 4, 8];

export function parseFragment(hash) {
    const out = {};
    for (const part of hash.replace(/^#/, '').split('&')) {
        const [k, v] = part.split('=');
        if (!k) continue;
        out[decodeURIComponent(k)] = v === undefined ? '' : decodeURIComponent(v);
    }
    return out;
}

export function createTimeline(replay, ui) {
    const state = {t: 0, playing: false, speed: 1, follow: ''};
    const listeners = [];
    const changed = (how) => {
        for (const f of listeners) f(state, how);
    };
    const clamp = (t) => Math.max(0, Math.min(replay.duration, t));
    // Ticks land on samples exactly, so a stepped time reads like the log's.
    const onTick = (t) => Math.round(t / replay.tick) * replay.tick;

    function seek(t, how = 'seek') {
        state.t = clamp(t);
        changed(how);
    }
    function setPlaying(on) {
        if (on && state.t >= replay.duration) state.t = 0;
        state.playing = on;
        ui.play.textContent = on ? 'Pause' : 'Play';
        last = null;
        changed('play');
    }
    function setSpeed(v) {
        state.speed = v;
        ui.speed.value = String(v);
        changed('speed');
    }
    function faster(dir) {
        const i = SPEEDS.indexOf(state.speed);
        setSpeed(SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, (i < 0 ? 2 : i) + dir))]);
    }
    function step(dir) {
        if (state.playing) setPlaying(false);
        seek(onTick(state.t) + dir * replay.tick, 'step');
    }
    function jump(dir) {
        const marks = replay.marks[ui.jumpKind.value] || [];
        const eps = replay.tick / 2;
        const target = dir > 0 ? marks.find((m) => m > state.t + eps) :
                                 [...marks].reverse().find((m) => m < state.t - eps);
        if (target !== undefined) {
            if (state.playing) setPlaying(false);
            seek(target, 'jump');
        }
    }
    function follow(name) {
        state.follow = name;
        ui.follow.value = name;
        changed('follow');
    }
    function applyFragment() {
        const f = parseFragment(location.hash);
        if (f.follow !== undefined && (f.follow === '' || replay.playerNames.includes(f.follow)))
            follow(f.follow);
        if (f.t !== undefined && Number.isFinite(Number(f.t))) seek(Number(f.t), 'fragment');
    }

    ui.play.addEventListener('click', () => setPlaying(!state.playing));
    ui.stepBack.addEventListener('click', () => step(-1));
    ui.stepForward.addEventListener('click', () => step(1));
    ui.jumpBack.addEventListener('click', () => jump(-1));
    ui.jumpForward.addEventListener('click', () => jump(1));
    ui.speed.addEventListener('change', () => setSpeed(Number(ui.speed.value)));
    ui.scrubber.max = String(replay.duration);
    ui.scrubber.step = String(replay.tick);
    ui.scrubber.addEventListener('input', () => seek(Number(ui.scrubber.value), 'scrub'));
    ui.follow.addEventListener('change', () => follow(ui.follow.value));
    for (const name of replay.playerNames) ui.follow.add(new Option(name, name));
    window.addEventListener('hashchange', applyFragment);
    document.addEventListener('keydown', (ev) => {
        const tag = ev.target.tagName;
        if (tag === 'INPUT' && ev.target.type !== 'range') return;
        if (tag === 'SELECT' && ev.key !== ' ') return;
        const keys = {
            ' ': () => setPlaying(!state.playing),
            ArrowLeft: () => step(-1),
            ArrowRight: () => step(1),
            ArrowUp: () => jump(1),
            ArrowDown: () => jump(-1),
            '+': () => faster(1),
            '=': () => faster(1),
            '-': () => faster(-1),
            Home: () => seek(0),
            End: () => seek(replay.duration),
        };
        const f = keys[ev.key];
        if (!f) return;
        ev.preventDefault();
        f();
    });

    // Playing advances by the real time between frames, times the speed.
    let last = null;
    const frameTimes = [];
    function frame(now) {
        if (last !== null) frameTimes.push(now - last);
        if (frameTimes.length > 600) frameTimes.shift();
        if (state.playing && last !== null) {
            state.t = clamp(state.t + ((now - last) / 1000) * state.speed);
            if (state.t >= replay.duration) {
                state.playing = false;
                ui.play.textContent = 'Play';
            }
            changed('tick');
        }
        last = now;
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);

    listeners.push(() => {
        ui.scrubber.value = String(state.t);
        ui.clock.textContent = `${state.t.toFixed(2)} / ${replay.duration.toFixed(2)}`;
    });
    // The fragment follows a paused page, so a link says where one looks.
    listeners.push((s, how) => {
        if (s.playing || how === 'fragment' || how === 'tick') return;
        const hash =
            `#t=${formatNumber(s.t)}` + (s.follow ? `&follow=${encodeURIComponent(s.follow)}` : '');
        if (location.hash !== hash) history.replaceState(null, '', hash);
    });

    return {
        state,
        seek,
        setPlaying,
        setSpeed,
        step,
        jump,
        follow,
        applyFragment,
        frameTimes,
        onChange: (f) => listeners.push(f),
    };
}
