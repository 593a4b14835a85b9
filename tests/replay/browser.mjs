// Debian's chromium driven by playwright-core; nothing is downloaded. Shared by
// the page's tests and its benchmark.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const FLAGS = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'
];

export function findChromium() {
    for (const name of ['chromium', 'chromium-browser']) {
        for (const dir of (process.env.PATH || '').split(path.delimiter)) {
            const p = path.join(dir, name);
            try {
                fs.accessSync(p, fs.constants.X_OK);
                return p;
            } catch {
            }
        }
    }
    return null;
}

// playwright-core from the build tree's `npm ci`, else from beside this file.
export function playwright() {
    const dirs = [process.env.REPLAY_NODE_MODULES, path.join(here, 'node_modules')].filter(Boolean);
    for (const dir of dirs) {
        if (fs.existsSync(path.join(dir, 'playwright-core')))
            return createRequire(path.join(path.resolve(dir), 'x.js'))('playwright-core');
    }
    throw new Error('playwright-core is not installed: run `npm ci` in tests/replay');
}

// Playwright starts chromium headless with a fresh profile of its own (and adds
// --no-sandbox itself when that is needed).
export async function launch(executablePath) {
    return playwright().chromium.launch({executablePath, headless: true, args: FLAGS});
}

export function runArena(arena, args) {
    return execFileSync(arena, args, {encoding: 'utf8', maxBuffer: 1 << 30});
}
