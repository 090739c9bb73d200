// Real preview segments (made by build/zentrik_preview_segments from a running
// session) played the way the preview window plays them: one media source, one
// buffer in "sequence" mode, segments appended in index order from the start
// index as their events arrive out of order.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, resolve, sep } from 'node:path';
import { launchBrowser } from './harness.js';
import { makeSegments } from './preview_media.js';

// The player's part that matters here: the plan gives the first index, each
// "preview://seg" may let the next index in order be appended.
const page = `<!doctype html><meta charset="utf-8"><video id="v" muted></video><script>
window.play = async (events) => {
  const out = { appendErrors: [], appended: [], offsets: [] };
  const v = document.getElementById('v');
  const ready = new Map();
  let next = 0, sb = null, busy = false, ms = null;
  // Appends every ready segment in index order, one at a time.
  const pump = async () => {
    if (busy || !sb) return;
    busy = true;
    while (ready.has(next) && out.appendErrors.length === 0) {
      const seg = ready.get(next);
      const bytes = await (await fetch('/seg?p=' + encodeURIComponent(seg.path))).arrayBuffer();
      try {
        sb.appendBuffer(bytes);
        await new Promise((ok) => sb.addEventListener('updateend', ok, { once: true }));
        out.appended.push(seg.index);
        out.offsets.push(sb.timestampOffset);
        next++;
      } catch (e) {
        out.appendErrors.push(seg.index + ': ' + e.name);
      }
    }
    busy = false;
  };
  for (const e of events) {
    if (e.name === 'preview://plan') next = e.payload.start_index;
    if (e.name !== 'preview://seg') continue;
    ready.set(e.payload.index, e.payload);
    if (!ms && e.payload.codec) {
      out.supported = MediaSource.isTypeSupported(e.payload.codec);
      ms = new MediaSource();
      v.src = URL.createObjectURL(ms);
      await new Promise((ok) => ms.addEventListener('sourceopen', ok, { once: true }));
      sb = ms.addSourceBuffer(e.payload.codec);
      sb.mode = 'sequence';
      sb.addEventListener('error', () => out.appendErrors.push('buffer error'));
    }
    await pump();
  }
  const last = Math.max(...[...ready.keys()]);
  const t0 = Date.now();
  while (next <= last && out.appendErrors.length === 0 && Date.now() - t0 < 20000) await new Promise((ok) => setTimeout(ok, 20));
  while (sb.updating) await new Promise((ok) => setTimeout(ok, 20));
  const b = sb.buffered;
  out.ranges = [];
  for (let i = 0; i < b.length; i++) out.ranges.push([b.start(i), b.end(i)]);
  return out;
};
window.playPast = async (seconds) => {
  const v = document.getElementById('v');
  v.playbackRate = 2;
  await v.play();
  const t0 = Date.now(); while (v.currentTime < seconds && !v.error && Date.now() - t0 < 8000) await new Promise((ok) => setTimeout(ok, 50));
  return { at: v.currentTime, error: v.error && v.error.code };
};
</script>`;

let browser, server, base, outDir, segments;

before(async () => {
  segments = makeSegments();
  outDir = segments.dir;
  server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/') return res.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
    const file = resolve(url.searchParams.get('p') || '');
    if (url.pathname !== '/seg' || !file.startsWith(outDir + sep)) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'video/mp4' }).end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  segments?.remove();
});

describe('preview segments in Chromium', () => {
  for (const name of ['talk', 'mute']) {
    test(`${name}: appended in order, one buffered stretch, playback crosses two joins`, async () => {
      const events = JSON.parse(readFileSync(join(outDir, `${name}.events.json`), 'utf8'));
      const plan = events.find((e) => e.name === 'preview://plan').payload;
      const segs = events.filter((e) => e.name === 'preview://seg').map((e) => e.payload);
      assert.notDeepEqual(segs.map((s) => s.index), [...segs.map((s) => s.index)].sort((a, b) => a - b), 'events out of order');

      const context = await browser.newContext();
      const tab = await context.newPage();
      await tab.goto(base + '/');
      const result = await tab.evaluate((ev) => window.play(ev), events);
      assert.equal(result.supported, true);
      assert.deepEqual(result.appendErrors, []);
      const expected = segs.map((s) => s.index).filter((i) => i >= plan.start_index).sort((a, b) => a - b);
      assert.deepEqual(result.appended, expected);

      // One stretch from 0 (holes under 0.15 s), as long as the announced durations say.
      const ranges = result.ranges;
      assert.ok(ranges.length >= 1);
      assert.ok(ranges[0][0] < 0.05, `starts at ${ranges[0][0]}`);
      for (let i = 1; i < ranges.length; i++) assert.ok(ranges[i][0] - ranges[i - 1][1] < 0.15, JSON.stringify(ranges));
      // Each segment is laid where the announced durations before it end: the
      // player's time line and the media's never part.
      const durs = expected.map((i) => segs.find((s) => s.index === i).dur);
      for (let k = 1; k < durs.length; k++) {
        const moved = result.offsets[k] - result.offsets[k - 1];
        assert.ok(Math.abs(moved - durs[k - 1]) < 0.002, `segment ${expected[k]} moved ${moved}, announced ${durs[k - 1]}`);
      }

      const secondJoin = durs[0] + durs[1] + 0.2;
      const played = await tab.evaluate((t) => window.playPast(t), secondJoin);
      assert.equal(played.error, null);
      assert.ok(played.at >= secondJoin, `stopped at ${played.at}`);
      await context.close();
    });
  }
});
