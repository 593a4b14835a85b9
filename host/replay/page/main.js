// The replay page: reads the data once, then draws the moment the timeline is at.
import {createDamageChart, createHealthChart} from './charts.js';
import {loadReplay} from './data.js';
import {createView} from './draw.js';
import {createEventList, createKillFeed, createPlayerTable, fillSummary} from './events.js';
import {createTimeline} from './timeline.js';

const $ = (id) => document.getElementById(id);
const replay = await loadReplay(document);
const dataAt = performance.now();
const view = createView($('map'), replay);
const timeline = createTimeline(replay, {
    play: $('play'),
    stepBack: $('step-back'),
    stepForward: $('step-forward'),
    speed: $('speed'),
    scrubber: $('scrubber'),
    clock: $('clock'),
    jumpBack: $('jump-back'),
    jumpForward: $('jump-forward'),
    jumpKind: $('jump-kind'),
    follow: $('follow'),
});
const health = createHealthChart(replay, $('health-chart'));
const damage = createDamageChart(replay, $('damage-chart'));
// How long each drawing took, for the benchmark (the browser's frame times are the timeline's).
const drawTimes = [];
const draw = () => {
    const start = performance.now();
    view.draw(timeline.state.t, timeline.state.follow);
    $('map').dataset.view = `${view.view.scale} ${view.view.ox} ${view.view.oy}`;
    drawTimes.push(performance.now() - start);
    if (drawTimes.length > 600) drawTimes.shift();
};
let pending = false;
const redraw = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
        pending = false;
        draw();
    });
};
// The view is drawn first, so the player table reads this moment's grenades.
const DAMAGE_CHART_EVERY = 0.25;
let damageDrawnAt = -1;
timeline.onChange((state, how) => {
    draw();
    health(state.t);
    // Damage so far changes only with damage; four times a second is enough while playing.
    if (how !== 'tick' || Math.abs(state.t - damageDrawnAt) >= DAMAGE_CHART_EVERY) {
        damage(state.t);
        damageDrawnAt = state.t;
    }
});
view.onchange = redraw;
createEventList(
    replay, {
        log: $('log'),
        rows: $('log-rows'),
        filterPlayer: $('filter-player'),
        filterKind: $('filter-kind')
    },
    timeline);
createKillFeed(replay, {feed: $('feed')}, timeline);
createPlayerTable(replay, {players: $('players').tBodies[0], status: $('status')}, timeline, view);
fillSummary(replay, $('summary'));
window.addEventListener('resize', redraw);
timeline.applyFragment();
timeline.seek(timeline.state.t, 'start');
window.replayPage = {
    replay,
    timeline,
    view,
    drawTimes,
    dataAt,
    readyAt: performance.now()
};
document.body.dataset.ready = 'true';
