// The replay page: reads the data once, then draws the moment the timeline is at.
import { loadReplay } from './data.js';
import { createView } from './draw.js';
import { createTimeline } from './timeline.js';
import { createEventList, createKillFeed, createPlayerTable, fillSummary } from './events.js';
import { createHealthChart, createDamageChart } from './charts.js';

const $ = (id) => document.getElementById(id);
const replay = loadReplay(document);
const view = createView($('map'), replay);
const timeline = createTimeline(replay, {
  play: $('play'), stepBack: $('step-back'), stepForward: $('step-forward'), speed: $('speed'),
  scrubber: $('scrubber'), clock: $('clock'), jumpBack: $('jump-back'), jumpForward: $('jump-forward'),
  jumpKind: $('jump-kind'), follow: $('follow'),
});
const health = createHealthChart(replay, $('health-chart'));
const damage = createDamageChart(replay, $('damage-chart'));
const draw = () => {
  view.draw(timeline.state.t, timeline.state.follow);
  $('map').dataset.view = `${view.view.scale} ${view.view.ox} ${view.view.oy}`;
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
let damageDrawnAt = -1;
timeline.onChange((state, how) => {
  draw();
  health(state.t);
  // Damage so far changes only with damage; four times a second is enough while playing.
  if (how !== 'tick' || Math.abs(state.t - damageDrawnAt) >= 0.25) {
    damage(state.t);
    damageDrawnAt = state.t;
  }
});
view.onchange = redraw;
createEventList(replay, { log: $('log'), rows: $('log-rows'), filterPlayer: $('filter-player'), filterKind: $('filter-kind') }, timeline);
createKillFeed(replay, { feed: $('feed') }, timeline);
createPlayerTable(replay, { players: $('players').tBodies[0], status: $('status') }, timeline, view);
fillSummary(replay, $('summary'));
window.addEventListener('resize', redraw);
timeline.applyFragment();
timeline.seek(timeline.state.t, 'start');
window.replayPage = { replay, timeline, view, readyAt: performance.now() };
document.body.dataset.ready = 'true';
