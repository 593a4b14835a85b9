// The replay page in Debian's chromium: its size for a ten-minute, sixteen-player
// match on a level of more than a thousand brushes, how long it takes to be
// ready, and the frame times while it plays at 1x (the browser's own
// requestAnimationFrame times). Usage: node page_bench.mjs ARENA OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {findChromium, launch, runArena} from '../../tests/replay/browser.mjs';

import {generateMatch} from './generate_match.mjs';

const [arena, out] = process.argv.slice(2);
const OPENINGS = 5;
const PLAY_SECONDS = 10;
const PLAY_FROM = 120;

fs.mkdirSync(out, {recursive: true});
const {map, match, brushes} = generateMatch(16, 600);
fs.writeFileSync(path.join(out, 'generated.map'), map);
fs.writeFileSync(path.join(out, 'generated.json'), match);
const page = path.join(out, 'replay.html');
runArena(arena, ['run', path.join(out, 'generated.json'), '--html', page]);
const bytes = fs.statSync(page).size;

const chromium = findChromium();
if (!chromium) {
    console.error('page_bench: chromium is not on PATH');
    process.exit(2);
}
const browser = await launch(chromium);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct =
    (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const ready = [], dataAt = [];
let frames = null;
for (let i = 0; i < OPENINGS; i++) {
    const context = await browser.newContext({viewport: {width: 1400, height: 860}});
    const tab = await context.newPage();
    await tab.goto(pathToFileURL(page).href);
    await tab.waitForFunction(() => window.replayPage, null, {timeout: 30000});
    ready.push(await tab.evaluate(() => window.replayPage.readyAt));
    dataAt.push(await tab.evaluate(() => window.replayPage.dataAt));
    if (i === OPENINGS - 1) {
        frames = await tab.evaluate(async ({from, seconds}) => {
            const {timeline, drawTimes} = window.replayPage;
            timeline.seek(from);
            timeline.frameTimes.length = 0;
            drawTimes.length = 0;
            timeline.setPlaying(true);
            await new Promise((done) => setTimeout(done, seconds * 1000));
            timeline.setPlaying(false);
            return {intervals: [...timeline.frameTimes], draws: [...drawTimes]};
        }, {from: PLAY_FROM, seconds: PLAY_SECONDS});
    }
    await context.close();
}
await browser.close();

const intervals = frames.intervals.slice(1);
const fps = 1000 / (intervals.reduce((a, b) => a + b, 0) / intervals.length);
const lines = [
    `level brushes            ${brushes}`,
    `page size                ${(bytes / 1e6).toFixed(2)} MB (${bytes} bytes; goal <= 5 MB)`,
    `page ready               median ${median(ready).toFixed(0)} ms, worst ${
        Math.max(...ready).toFixed(0)} ms of ${OPENINGS} openings (goal <= 1000 ms); data read by ${
        median(dataAt).toFixed(0)} ms`,
    `frame rate at 1x         ${fps.toFixed(1)} fps over ${intervals.length} frames (goal 60)`,
    `frame interval           median ${median(intervals).toFixed(1)} ms, 95th ${
        pct(intervals, 0.95).toFixed(1)} ms, worst ${Math.max(...intervals).toFixed(1)} ms`,
    `drawing per frame        median ${median(frames.draws).toFixed(2)} ms, 95th ${
        pct(frames.draws, 0.95).toFixed(2)} ms`,
];
console.log(lines.join('\n'));
fs.writeFileSync(path.join(out, 'results.txt'), lines.join('\n') + '\n');
