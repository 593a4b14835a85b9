// The record beside the view: the event log in step with the time (filtered
// by player and kind, a click jumps there), the kill feed, the players' state
// and the end-of-match table.
import {ammoAt, formatNumber, lastAtOrBefore, positionAt, stateAt} from './data.js';
import {lastPlayerTrack} from './draw.js';

const ROW = 18;
const RECENT_KILL = 5;
// The names an event is about, for the player filter.
const WHO = ['player', 'victim', 'attacker', 'to', 'entity', 'creature'];

function involves(e, name) {
    for (const k of WHO)
        if (e[k] === name) return true;
    return typeof e.inflictor === 'string' && e.inflictor === name;
}

// "   6.80  damage    Ash: ..." as arena run prints it.
export function lineText(e) { return e.time.toFixed(2).padStart(7) + '  ' + e.text; }

export function createEventList(replay, ui, timeline) {
    for (const name of replay.playerNames) ui.filterPlayer.add(new Option(name, name));
    for (const kind of [...new Set(replay.events.map((e) => e.event))].sort())
        ui.filterKind.add(new Option(kind, kind));

    let shown = replay.events;
    let selected = null;  // a clicked line stays the current one while time stays there
    const rows = new Map();

    function filter() {
        const who = ui.filterPlayer.value, kind = ui.filterKind.value;
        shown =
            replay.events.filter((e) => (!kind || e.event === kind) && (!who || involves(e, who)));
        // Positions in the list, so finding the current line is a look-up.
        shown.forEach((e, i) => (e.row = i));
        ui.rows.style.height = shown.length * ROW + 'px';
        for (const el of rows.values()) el.remove();
        rows.clear();
        update(timeline.state, 'filter');
    }

    function currentIndex(t) {
        if (selected && Math.abs(selected.time - t) < 1e-6 && shown[selected.row] === selected)
            return selected.row;
        const e = lastAtOrBefore(shown, t);
        return e ? e.row : -1;
    }

    function render(current, t) {
        const top = ui.log.scrollTop, height = ui.log.clientHeight || 260;
        const first = Math.max(0, Math.floor(top / ROW) - 5),
              last = Math.min(shown.length, Math.ceil((top + height) / ROW) + 5);
        for (const [i, el] of rows) {
            if (i < first || i >= last) {
                el.remove();
                rows.delete(i);
            }
        }
        for (let i = first; i < last; i++) {
            let el = rows.get(i);
            if (!el) {
                el = document.createElement('div');
                el.className = 'line';
                el.style.top = i * ROW + 'px';
                el.textContent = lineText(shown[i]);
                el.dataset.index = String(shown[i].index);
                el.dataset.time = String(shown[i].time);
                ui.rows.appendChild(el);
                rows.set(i, el);
            }
            el.classList.toggle('current', i === current);
            el.classList.toggle('future', shown[i].time > t + 1e-6);
        }
    }

    function update(state, how) {
        if (selected && Math.abs(selected.time - state.t) > 1e-6) selected = null;
        const current = currentIndex(state.t);
        if (how !== 'scroll' && current >= 0 && how !== 'click') {
            const y = current * ROW, h = ui.log.clientHeight || 260;
            if (y < ui.log.scrollTop || y + ROW > ui.log.scrollTop + h)
                ui.log.scrollTop = Math.max(0, y - h / 2);
        }
        render(current, state.t);
    }

    ui.log.addEventListener(
        'scroll', () => render(currentIndex(timeline.state.t), timeline.state.t));
    ui.rows.addEventListener('click', (ev) => {
        const el = ev.target.closest('.line');
        if (!el) return;
        selected = replay.events[Number(el.dataset.index)];
        if (timeline.state.playing) timeline.setPlaying(false);
        timeline.seek(selected.time, 'click');
    });
    ui.filterPlayer.addEventListener('change', filter);
    ui.filterKind.addEventListener('change', filter);
    filter();
    timeline.onChange(update);
}

export function createKillFeed(replay, ui, timeline) {
    const kills = replay.events.filter((e) => e.event === 'death');
    const items = kills.map((e) => {
        const li = document.createElement('li');
        const how = e.suicide ? ' killed themself' : ` killed ${e.victim}`;
        li.textContent = `${e.time.toFixed(2)}  ${e.suicide ? e.victim : e.attacker}${how}`;
        li.addEventListener('click', () => {
            if (timeline.state.playing) timeline.setPlaying(false);
            timeline.seek(e.time, 'click');
        });
        ui.feed.prepend(li);
        return li;
    });
    timeline.onChange((state) => {
        kills.forEach((e, i) => {
            items[i].classList.toggle('future', e.time > state.t + 1e-6);
            items[i].classList.toggle(
                'recent', e.time <= state.t + 1e-6 && state.t - e.time < RECENT_KILL);
        });
    });
}

export function createPlayerTable(replay, ui, timeline, view) {
    const rows = new Map();
    for (const name of replay.playerNames) {
        const tr = ui.players.insertRow();
        tr.dataset.player = name;
        for (let i = 0; i < 6; i++) tr.insertCell();
        tr.cells[0].textContent = name;
        tr.addEventListener(
            'click', () => timeline.follow(timeline.state.follow === name ? '' : name));
        rows.set(name, tr);
    }
    timeline.onChange((state) => {
        for (const [name, tr] of rows) {
            const track = lastPlayerTrack(replay, name, state.t);
            const p = track && positionAt(replay, track, state.t);
            const st = track && stateAt(replay, track, state.t);
            const ammo = ammoAt(replay, name, state.t);
            // Only what changed is written, so a frame does not lay out the table again.
            const cells = [
                st ? formatNumber(st.health) : '-',
                st ? formatNumber(st.armor) : '-',
                st ? st.weapon.replace(/^weapon_/, '') : '',
                ammo === null ? '-' : String(ammo),
                p ? `${Math.round(p.x)} ${Math.round(p.y)} ${Math.round(p.z)}` : '',
            ];
            cells.forEach((text, i) => {
                if (tr.cells[i + 1].textContent !== text) tr.cells[i + 1].textContent = text;
            });
            tr.classList.toggle('dead', !!st && !st.shown);
            tr.classList.toggle('followed', state.follow === name);
        }
        const status = `grenades in flight: ${view.liveGrenades}`;
        if (ui.status.textContent !== status) ui.status.textContent = status;
    });
}

export function fillSummary(replay, table) {
    // As the run's own table: one column per weapon and mode anyone used,
    // hits/shots and the accuracy, '-' where the summary's accuracy is null.
    const modes = [];
    for (const s of replay.summary)
        for (const m of Object.keys(s.accuracy || {}))
            if (!modes.includes(m)) modes.push(m);
    const cols = [
        ['player', 'player'], ['kills', 'kills'], ['deaths', 'deaths'], ['damage_dealt', 'dealt'],
        ['damage_taken', 'taken']
    ];
    const head = table.createTHead().insertRow();
    for (const title of [...cols.map(([, t]) => t), ...modes])
        head.appendChild(document.createElement('th')).textContent = title;
    const body = table.createTBody();
    for (const s of replay.summary) {
        const tr = body.insertRow();
        for (const [key] of cols) {
            const v = s[key];
            tr.insertCell().textContent = typeof v === 'number' ? formatNumber(v) : v;
        }
        for (const m of modes) {
            const a = (s.accuracy || {})[m];
            tr.insertCell().textContent =
                a && a.accuracy !== null ? `${a.hits}/${a.shots} ${a.accuracy.toFixed(1)}%` : '-';
        }
    }
}
