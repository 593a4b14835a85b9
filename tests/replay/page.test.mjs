// The replay page as a person uses it: open the demo's page from disk, seek
// through the fragment or the controls, press keys, click, and read what it
// shows against the event log of the same run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {findChromium, launch, runArena} from './browser.mjs';

const chromium = findChromium();
if (!chromium) {
    console.log('chromium is not on PATH: skipped');
    process.exit(77);
}
const arena = process.env.ARENA;
const match = process.env.DEMO_MATCH;
const artifacts = process.env.REPLAY_ARTIFACTS || fs.mkdtempSync('/tmp/replay-');
fs.mkdirSync(artifacts, {recursive: true});
const pagePath = path.join(artifacts, 'demo.html');
const lines = runArena(arena, ['run', match, '--json', '--html', pagePath])
                  .split('\n')
                  .filter(Boolean)
                  .map(JSON.parse);
const events = lines.filter((e) => e.event !== 'summary' && e.event !== 'warning');
const TICK = 0.05;
const pageUrl = pathToFileURL(pagePath).href;

let browser;
before(async () => {
    browser = await launch(chromium);
});
after(async () => {
    await browser?.close();
});

// A page on the demo replay; every request it makes is kept, and errors fail the test.
async function open(fragment = '') {
    const context = await browser.newContext({viewport: {width: 1400, height: 860}});
    const page = await context.newPage();
    const requests = [], errors = [];
    page.on('request', (r) => requests.push(r.url()));
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    await page.goto(pageUrl + fragment);
    await page.waitForSelector('body[data-ready="true"]');
    return {page, requests, errors, close: () => context.close()};
}

const clock = async (page) => Number((await page.textContent('#clock')).split('/')[0]);
async function players(page) {
    return page.$$eval(
        '#players tbody tr',
        (rows) => Object.fromEntries(rows.map((r) => [r.dataset.player, {
                                                  health: Number(r.cells[1].textContent),
                                                  armor: Number(r.cells[2].textContent),
                                                  weapon: r.cells[3].textContent,
                                                  ammo: r.cells[4].textContent,
                                                  at: r.cells[5].textContent.split(' ').map(Number),
                                                  dead: r.classList.contains('dead'),
                                              }])));
}
const currentLine = (page) => page.$eval('#log .line.current', (el) => el.textContent);
const lineOf = (e) => e.time.toFixed(2).padStart(7) + '  ' + e.text;

test('the page opens from disk, fetches nothing and reports no error', async () => {
    const {page, requests, errors, close} = await open();
    assert.deepEqual(errors, []);
    const outside = requests.filter(
        (u) => !u.startsWith('file:') && !u.startsWith('blob:') && !u.startsWith('data:'));
    assert.deepEqual(outside, []);
    assert.equal(await page.textContent('#clock'), '0.00 / 60.00');
    const summary = await page.$$eval(
        '#summary tbody tr',
        (rows) => rows.map((r) => r.cells[0].textContent + ' ' + r.cells[1].textContent));
    assert.deepEqual(
        summary, lines.filter((l) => l.event === 'summary').map((s) => `${s.player} ${s.kills}`));
    await close();
});

test('at each logged moment the players are where and as the log says', async () => {
    // Entering and respawning give a place; the last damage of a frame gives health and armour.
    const frame = (t) => Math.ceil(t / TICK - 1e-6);
    const cases = [];
    for (const e of events) {
        if (e.event === 'enter' || e.event === 'respawn')
            cases.push({t: e.time, who: e.player, at: e.at});
        if (e.event === 'damage' && !e.died) {
            const later = events.some(
                (o) => o.event === 'damage' && o.victim === e.victim && o.time > e.time &&
                    frame(o.time) === frame(e.time));
            if (!later)
                cases.push(
                    {t: e.time, who: e.victim, health: e.health_after, armor: e.armor_after});
        }
        if (e.event === 'death') cases.push({t: e.time, who: e.victim, dead: true});
    }
    assert.ok(cases.length > 20);
    const {page, close} = await open();
    for (const c of cases) {
        await page.evaluate((t) => (location.hash = `#t=${t}`), c.t);
        await page.waitForFunction(
            (t) => document.querySelector('#clock').textContent.startsWith(t.toFixed(2)), c.t);
        const p = (await players(page))[c.who];
        const what = JSON.stringify(c);
        if (c.at)
            c.at.forEach((v, i) => assert.ok(Math.abs(p.at[i] - v) <= 1, `${what}: at ${p.at}`));
        if (c.health !== undefined) {
            assert.ok(Math.abs(p.health - c.health) < 0.006, `${what}: health ${p.health}`);
            assert.ok(Math.abs(p.armor - c.armor) < 0.006, `${what}: armour ${p.armor}`);
        }
        if (c.dead) assert.ok(p.dead, `${what}: not shown dead`);
    }
    await close();
});

test(
    'the fragment opens at a moment following a player, and the log line of that moment is selected',
    async () => {
        const t = 12.85;
        const {page, close} = await open(`#t=${t}&follow=Bram`);
        assert.equal(await clock(page), t);
        assert.equal(await page.inputValue('#follow'), 'Bram');
        assert.ok(await page.$eval(
            '#players tr[data-player="Bram"]', (r) => r.classList.contains('followed')));
        const last = events.filter((e) => e.time <= t + 1e-9).at(-1);
        assert.equal(await currentLine(page), lineOf(last));
        // Followed: Bram is drawn at the middle of the view.
        const [scale, ox, oy] =
            (await page.getAttribute('#map', 'data-view')).split(' ').map(Number);
        const box = await page.$eval('#map', (c) => [c.clientWidth, c.clientHeight]);
        const at = (await players(page)).Bram.at;
        assert.ok(
            Math.abs(ox + at[0] * scale - box[0] / 2) < 2 &&
            Math.abs(oy - at[1] * scale - box[1] / 2) < 2);
        // The ammunition shown is the last count the player was told.
        const told =
            events.filter((e) => e.message === 'ammo' && e.to === 'Bram' && e.time <= t).at(-1);
        assert.equal((await players(page)).Bram.ammo, String(told.count));
        await close();
    });

test(
    'clicking a log line jumps there and keeps that line selected; filters keep only what they name',
    async () => {
        const {page, close} = await open('#t=6.8');
        const group = events.filter((e) => e.time === 6.8);
        assert.ok(group.length > 3);
        const pick = group[1];
        await page.click(`#log .line[data-index="${events.indexOf(pick)}"]`);
        assert.equal(await currentLine(page), lineOf(pick));
        await page.fill('#filters select#filter-player', '').catch(() => {});
        await page.selectOption('#filter-player', 'Cara');
        await page.selectOption('#filter-kind', 'damage');
        const height = await page.$eval('#log-rows', (el) => parseFloat(el.style.height));
        const expected =
            events.filter((e) => e.event === 'damage' && [e.victim, e.attacker].includes('Cara'));
        assert.equal(height / 18, expected.length);
        const shown = await page.$$eval('#log .line', (els) => els.map((el) => el.textContent));
        assert.deepEqual(shown, expected.slice(0, shown.length).map(lineOf));
        // A line later than now jumps forward.
        const later = expected.find((e) => e.time > 30);
        await page.click(`#log .line[data-index="${events.indexOf(later)}"]`);
        assert.equal(await clock(page), later.time);
        await close();
    });

test('grenades in flight are as many as launched and not yet burst', async () => {
    const launches =
        events.filter((e) => e.event === 'fire' && e.mode === 'cordite').map((e) => e.time);
    const bursts = events.filter((e) => e.message === 'explosion').map((e) => e.time);
    const marks = [...launches, ...bursts].sort((a, b) => a - b);
    assert.ok(launches.length > 3);
    const {page, close} = await open();
    let seen = 0;
    // At each launch and burst, and between them: a grenade flies from its launch until its burst.
    const times = new Set(marks);
    for (let i = 0; i + 1 < marks.length; i++)
        if (marks[i + 1] - marks[i] >= 2 * TICK)
            times.add(Number(((marks[i] + marks[i + 1]) / 2).toFixed(2)));
    for (const t of [...times].sort((a, b) => a - b)) {
        const expected =
            launches.filter((x) => x <= t).length - bursts.filter((x) => x <= t).length;
        await page.evaluate((t) => (location.hash = `#t=${t}`), t);
        await page.waitForFunction(
            (t) => document.querySelector('#clock').textContent.startsWith(t.toFixed(2)), t);
        assert.equal(
            await page.textContent('#status'), `grenades in flight: ${expected}`, `at ${t}`);
        seen = Math.max(seen, expected);
    }
    assert.ok(seen >= 1);
    await close();
});

test(
    'keys: space plays and pauses, arrows step a tick and jump between kills, + and - change the speed',
    async () => {
        const {page, close} = await open('#t=5');
        await page.focus('body');
        await page.keyboard.press('ArrowRight');
        assert.equal(await clock(page), 5.05);
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        assert.equal(await clock(page), 4.95);
        const kills = events.filter((e) => e.event === 'death').map((e) => e.time);
        await page.keyboard.press('ArrowUp');
        assert.equal(await clock(page), kills[0]);
        await page.keyboard.press('ArrowUp');
        assert.equal(await clock(page), kills[1]);
        await page.keyboard.press('ArrowDown');
        assert.equal(await clock(page), kills[0]);
        await page.keyboard.press('+');
        await page.keyboard.press('+');
        assert.equal(await page.inputValue('#speed'), '4');
        await page.keyboard.press('-');
        assert.equal(await page.inputValue('#speed'), '2');
        const from = await clock(page);
        await page.keyboard.press(' ');
        assert.equal(await page.textContent('#play'), 'Pause');
        await page.waitForTimeout(400);
        await page.keyboard.press(' ');
        assert.equal(await page.textContent('#play'), 'Play');
        const played = (await clock(page)) - from;
        assert.ok(played > 0.3 && played < 3, `played ${played} s at 2x`);
        // Paused, the fragment says where one is.
        assert.match(await page.evaluate(() => location.hash), /^#t=[\d.]+$/);
        await close();
    });

test(
    'clicks: the kill feed, the jump buttons, the scrubber, and wheel and drag on the view',
    async () => {
        const {page, close} = await open();
        const kills = events.filter((e) => e.event === 'death');
        await page.click(`#feed li:has-text("${kills[1].attacker} killed ${kills[1].victim}")`);
        assert.equal(await clock(page), kills[1].time);
        await page.selectOption('#jump-kind', 'pickup');
        await page.click('#jump-forward');
        assert.equal(
            await clock(page),
            events.find((e) => e.event === 'pickup' && e.time > kills[1].time).time);
        await page.click('#step-back');
        assert.equal(
            await clock(page),
            Number((events.find((e) => e.event === 'pickup' && e.time > kills[1].time).time - TICK)
                       .toFixed(2)));
        const bar = await page.$('#scrubber');
        const b = await bar.boundingBox();
        await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
        assert.ok(Math.abs((await clock(page)) - 30) < 1.5);
        const view = async () =>
            (await page.getAttribute('#map', 'data-view')).split(' ').map(Number);
        const m = await (await page.$('#map')).boundingBox();
        const before = await view();
        await page.mouse.move(m.x + m.width / 2, m.y + m.height / 2);
        await page.mouse.wheel(0, -300);
        await page.waitForFunction(
            (s) => Number(document.querySelector('#map').dataset.view.split(' ')[0]) > s,
            before[0]);
        const zoomed = await view();
        await page.mouse.down();
        await page.mouse.move(m.x + m.width / 2 + 100, m.y + m.height / 2 + 40, {steps: 4});
        await page.mouse.up();
        await page.waitForFunction(
            (x) => Number(document.querySelector('#map').dataset.view.split(' ')[1]) !== x,
            zoomed[1]);
        const panned = await view();
        assert.ok(
            Math.abs(panned[1] - zoomed[1] - 100) < 1 && Math.abs(panned[2] - zoomed[2] - 40) < 1,
            `${zoomed} -> ${panned}`);
        // A double click fits the level again.
        await page.dblclick('#map');
        await page.waitForFunction(
            (s) => Number(document.querySelector('#map').dataset.view.split(' ')[0]) === s,
            before[0]);
        assert.deepEqual(await view(), before);
        await close();
    });

// Pixels of a PNG, read back by the browser itself.
async function pixelsOf(png, points) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const out = await page.evaluate(async ({data, points}) => {
        const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
        const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        c.drawImage(bitmap, 0, 0);
        return points.map(
            ([x, y]) => [...c.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)]);
    }, {data: png.toString('base64'), points});
    await context.close();
    return out;
}

test('a screenshot at an explosion shows it, with its reach, where the log puts it', async () => {
    const blast = events.find((e) => e.message === 'explosion' && e.time > 12);
    const {page, close} = await open(`#t=${blast.time}`);
    const [scale, ox, oy] = (await page.getAttribute('#map', 'data-view')).split(' ').map(Number);
    const m = await (await page.$('#map')).boundingBox();
    const at = (x, y) => [m.x + ox + x * scale, m.y + oy - y * scale];
    const [x, y] = blast.at;
    const reach = 80;
    // The centre, a point inside the reach, and one just outside it.
    const points = [at(x, y), at(x + reach * 0.6, y), at(x, y - reach * 1.15)];
    const shot = await page.screenshot({path: path.join(artifacts, 'explosion.png')});
    const [centre, inside, outside] = await pixelsOf(shot, points);
    const orange = ([r, g, b]) => r > 200 && g > 120 && g < 215 && b < 150 && r - b > 90;
    assert.ok(centre[0] > 150 && centre[1] < 90, `centre ${centre}`);
    assert.ok(orange(inside), `inside ${inside}`);
    assert.ok(!orange(outside), `outside ${outside}`);
    // A tick before, nothing burst there.
    await page.keyboard.press('ArrowLeft');
    const early = await page.screenshot({path: path.join(artifacts, 'before-explosion.png')});
    const [, insideBefore] = await pixelsOf(early, points);
    assert.ok(!orange(insideBefore), `before ${insideBefore}`);
    await close();
});
