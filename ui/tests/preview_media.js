// Real preview segments for the page tests: made once by
// build/zentrik_preview_segments, served like the shell's media server serves
// local files (a secret path prefix, the file's absolute path after it).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { planTotal, segmentStarts } from '../src/logic/previewPlan.js';
import { clockText } from '../src/logic/previewTexts.js';

const uiDir = fileURLToPath(new URL('..', import.meta.url));
const buildDir = resolve(
  process.env.ZNTK_BUILD_DIR || (process.env.ZNTK_UI_DIST ? dirname(process.env.ZNTK_UI_DIST) : join(uiDir, '../build')),
);
const SECRET = '/s3cret';

// Runs the sessions; answers the folder, one view per session ("talk", "mute")
// and remove().
export function makeSegments() {
  const dir = mkdtempSync(join(tmpdir(), 'zntk-preview-'));
  execFileSync(join(buildDir, 'zentrik_preview_segments'), [dir], { stdio: ['ignore', 'ignore', 'pipe'] });
  const view = (name) => sessionView(JSON.parse(readFileSync(join(dir, `${name}.events.json`), 'utf8')));
  return { dir, talk: view('talk'), mute: view('mute'), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The events of one session, by kind and index, with the plan's timeline as
// the announced lengths make it.
function sessionView(events) {
  const plan = events.find((e) => e.name === 'preview://plan');
  const segEvents = new Map(events.filter((e) => e.name === 'preview://seg').map((e) => [e.payload.index, e]));
  const announced = plan.payload.segs.map((s) => ({ ...s, dur: segEvents.get(s.index)?.payload.dur ?? s.dur }));
  const total = planTotal(announced);
  return {
    plan,
    seg: (index) => segEvents.get(index),
    planSeg: (index) => plan.payload.segs[index],
    durOf: (index) => segEvents.get(index).payload.dur,
    starts: segmentStarts(announced),
    total,
    totalText: clockText(total),
  };
}

// Serves the files under `dir` at <base>/<absolute path>, with CORS for the test pages.
export async function serveSegments(dir) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = resolve(path.startsWith(SECRET) ? path.slice(SECRET.length) : '/');
    if (!file.startsWith(dir + sep)) return res.writeHead(404).end();
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Type': 'video/mp4', 'Access-Control-Allow-Origin': '*' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { server, base: `http://127.0.0.1:${server.address().port}${SECRET}` };
}
