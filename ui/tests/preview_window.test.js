// The preview window in Chromium with the fake shell, fed the events and the
// fragmented MP4 segments of real preview sessions (build/zentrik_preview_segments).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, posted, shellEmits, pagesForFile } from './harness.js';
import { makeSegments, serveSegments } from './preview_media.js';

const STYLE = { font_size: 48, line_offset: 0, text_color: '#FFFF00', outline_enabled: true, outline_color: '#000000', outline_width: 2 };
const ARGS = {
  videoPath: '/videos/talk.mp4',
  timeline: [{ kind: 'subtitle', start: 0.2, end: 1.1, text: '第0句' }],
  subsA: [],
  voiceSource: 'edge_tts',
  voiceMode: 'original',
  voiceId: '',
  burnSubs: true,
  denoiseOutput: false,
  startTime: 0,
  startOrig: 2.8,
};

const pages = pagesForFile();
let media, fixture;

before(async () => {
  fixture = makeSegments();
  media = await serveSegments(fixture.dir);
});

after(async () => {
  media?.server.close();
  fixture?.remove();
});

// Records the page's segment appends: the offset and byte count of each, the
// buffered end after it, and the paths fetched. `quotaOnce` makes one append
// refuse with QuotaExceededError; `refuseSound` makes the first unmuted play
// refuse with NotAllowedError.
function instrument({ quotaOnce = false, refuseSound = false } = {}) {
  window.__appends = [];
  window.__fetched = [];
  const realFetch = window.fetch;
  window.fetch = (url, ...rest) => {
    window.__fetched.push(decodeURIComponent(String(url)));
    return realFetch(url, ...rest);
  };
  const realAppend = SourceBuffer.prototype.appendBuffer;
  let quota = quotaOnce;
  SourceBuffer.prototype.appendBuffer = function (bytes) {
    if (quota && window.__appends.length === 1) {
      quota = false;
      throw new DOMException('full', 'QuotaExceededError');
    }
    const entry = { offset: this.timestampOffset, bytes: bytes.byteLength, end: null };
    window.__appends.push(entry);
    this.addEventListener('updateend', () => {
      const b = this.buffered;
      entry.end = b.length ? b.end(b.length - 1) : 0;
    }, { once: true });
    return realAppend.call(this, bytes);
  };
  if (refuseSound) {
    const realPlay = HTMLMediaElement.prototype.play;
    let refused = false;
    HTMLMediaElement.prototype.play = function () {
      if (!refused && !this.muted) {
        refused = true;
        return Promise.reject(new DOMException('no sound without a gesture', 'NotAllowedError'));
      }
      return realPlay.call(this);
    };
  }
}

async function openPreview({ answers = {}, patch = {} } = {}) {
  const p = await openPage(pages.browser, `${pages.base}/?view=preview`, {
    label: 'preview',
    answers: {
      take_preview_args: { ok: ARGS },
      start_preview: { ok: 'pv-talk' },
      get_config: { ok: { gap: 1, subtitle: STYLE } },
      ...answers,
    },
  });
  await p.page.evaluate((mediaBase) => (window.__ZNTK__.mediaBase = mediaBase), media.base);
  await p.page.evaluate(instrument, patch);
  await shellEmits(p.page, 'preview://show', true);
  await p.page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'start_preview'));
  return p;
}

const emitAll = async (page, events) => {
  for (const e of events) await shellEmits(page, e.name, e.payload);
};
const commands = async (page) => (await posted(page)).filter((m) => m.kind === 'invoke').map((m) => m.cmd);
const appendCount = (page, n) => page.waitForFunction((k) => window.__appends.filter((a) => a.end !== null).length >= k, n);
const statusLine = (page) => page.locator('.status').textContent();

describe('preview window with real segments', () => {
  test('appends in index order from the start index, skips an empty segment, lays each at the announced lengths', async () => {
    const { page, errors, close } = await openPreview();
    const { plan, seg } = fixture.talk;
    const empty = { ...seg(4).payload, path: '', dur: 0, codec: '' };
    await emitAll(page, [plan, seg(3), seg(2), { name: 'preview://seg', payload: empty }, seg(5)]);
    await appendCount(page, 3);
    const appends = await page.evaluate(() => window.__appends);
    const fetched = (await page.evaluate(() => window.__fetched)).map((u) => u.split('/').pop());
    assert.deepEqual(fetched, [2, 3, 5].map((i) => seg(i).payload.path.split('/').pop()));
    const durs = [2, 3, 5].map((i) => seg(i).payload.dur);
    const expectedOffsets = [0, durs[0], durs[0] + durs[1]];
    appends.forEach((a, k) => assert.ok(Math.abs(a.offset - expectedOffsets[k]) < 1e-9, JSON.stringify(appends)));
    appends.forEach((a, k) => {
      const announced = expectedOffsets[k] + durs[k];
      assert.ok(Math.abs(a.end - announced) < 0.04, `after append ${k}: buffered to ${a.end}, announced ${announced}`);
    });
    assert.equal(await page.locator('.subline input').inputValue(), fixture.talk.planSeg(2).text);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a seek inside the buffer moves the video only; past it, preview_seek on release only', async () => {
    const { page, close } = await openPreview();
    const { plan, seg } = fixture.talk;
    await emitAll(page, [plan, seg(2), seg(3), seg(4), seg(5), seg(0), seg(1)]);
    await appendCount(page, 4);
    const bar = await page.locator('.seekbar').boundingBox();
    const starts = fixture.talk.starts;
    const xAt = (t) => bar.x + 10 + ((bar.width - 20) * t) / fixture.talk.total;
    const y = bar.y + bar.height / 2;

    // Inside segment 3, which is appended: the video's time moves, nothing is asked of the back end.
    await page.mouse.click(xAt(starts[3] + 0.3), y);
    const inside = await page.evaluate(() => document.querySelector('video').currentTime);
    const at3 = fixture.talk.durOf(2);
    assert.ok(Math.abs(inside - (at3 + 0.3)) < 0.05, `video at ${inside}`);
    assert.ok(!(await commands(page)).includes('preview_seek'));

    // Into segment 0, not appended: nothing while dragging, preview_seek on release.
    await page.mouse.move(xAt(starts[3]), y);
    await page.mouse.down();
    await page.mouse.move(xAt(starts[0] + 0.2), y, { steps: 4 });
    assert.ok(!(await commands(page)).includes('preview_seek'));
    await page.mouse.up();
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'preview_seek'));
    const seek = (await posted(page)).find((m) => m.cmd === 'preview_seek');
    assert.deepEqual(seek.args, { sessionId: 'pv-talk', index: 0 });
    // The new media source takes the segments already announced, from 0 on.
    await appendCount(page, 4 + 6);
    const offsets = (await page.evaluate(() => window.__appends)).slice(4).map((a) => a.offset);
    assert.equal(offsets[0], 0);
    assert.ok(Math.abs(offsets[1] - fixture.talk.durOf(0)) < 1e-9);
    await close();
  });

  test('a play refused with sound starts muted with its message; a click then unmutes and pauses', async () => {
    const { page, close } = await openPreview({ patch: { refuseSound: true } });
    const { plan, seg } = fixture.talk;
    await emitAll(page, [plan, seg(2), seg(3)]);
    await appendCount(page, 2);
    await page.locator('.big-play').click();
    await page.waitForFunction(() => !document.querySelector('video').paused);
    assert.match(await statusLine(page), /已静音起播（策略拦截，点击任意处开声）/);
    assert.equal(await page.evaluate(() => document.querySelector('video').muted), true);
    await page.locator('video').click();
    await page.waitForFunction(() => document.querySelector('video').paused);
    assert.equal(await page.evaluate(() => document.querySelector('video').muted), false);
    await close();
  });

  test('a full buffer once: the append is tried again and playback goes on across the joins', async () => {
    const { page, close } = await openPreview({ patch: { quotaOnce: true } });
    const { plan, seg } = fixture.talk;
    await emitAll(page, [plan, seg(2), seg(3), seg(4), seg(5), { name: 'preview://done', payload: { session_id: 'pv-talk' } }]);
    await appendCount(page, 4);
    await page.keyboard.press('Space');
    const secondJoin = fixture.talk.durOf(2) + fixture.talk.durOf(3) + 0.2;
    await page.evaluate(() => (document.querySelector('video').playbackRate = 2));
    await page.waitForFunction((t) => document.querySelector('video').currentTime > t, secondJoin, { timeout: 10000 });
    assert.equal(await page.evaluate(() => document.querySelector('video').error), null);
    await close();
  });

  test('playback reaching the end of the plan ends there while the segments before the start are still missing', async () => {
    const { page, close } = await openPreview();
    const { plan, seg, totalText } = fixture.talk;
    // From the start index to the last segment; 0 and 1 never come, nor "preview://done".
    await emitAll(page, [plan, seg(2), seg(3), seg(4), seg(5)]);
    await appendCount(page, 4);
    await page.locator('.big-play').click();
    await page.evaluate(() => (document.querySelector('video').playbackRate = 4));
    await page.waitForFunction(() => document.querySelector('video').ended, null, { timeout: 15000 });
    await page.locator('.big-play').waitFor();
    assert.equal(await page.locator('.loading').count(), 0);
    assert.match(await statusLine(page), new RegExp(` ${totalText} / ${totalText}$`));
    const head = await page.locator('.seekbar .head').boundingBox();
    const track = await page.locator('.seekbar .track').boundingBox();
    assert.ok(Math.abs(head.x + head.width / 2 - (track.x + track.width)) < 0.5, JSON.stringify({ head, track }));
    await close();
  });

  test('Escape reports the position before finish_preview and cancels the session', async () => {
    const { page, close } = await openPreview();
    await emitAll(page, [fixture.talk.plan, fixture.talk.seg(2)]);
    await appendCount(page, 1);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'finish_preview'));
    const sent = await posted(page);
    const order = sent.filter((m) => m.kind === 'invoke').map((m) => m.cmd);
    assert.ok(order.lastIndexOf('set_preview_pos') < order.indexOf('finish_preview'), order.join());
    const pos = sent.filter((m) => m.cmd === 'set_preview_pos').at(-1);
    const planned = fixture.talk.planSeg(0).dur + fixture.talk.planSeg(1).dur;
    assert.ok(Math.abs(pos.args.at - planned) < 1e-9, JSON.stringify(pos));
    assert.deepEqual(sent.find((m) => m.cmd === 'preview_cancel').args, { sessionId: 'pv-talk' });
    await close();
  });

  test('the subtitle line locates its row, then closes; a window close always finishes', async () => {
    const { page, close } = await openPreview();
    await emitAll(page, [fixture.talk.plan, fixture.talk.seg(2)]);
    await page.locator('.subline').click();
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'finish_preview'));
    const sent = await posted(page);
    const locate = sent.find((m) => m.kind === 'shell' && m.op === 'emit');
    assert.deepEqual([locate.event, locate.payload], ['subtitle://locate', fixture.talk.planSeg(2).orig_start]);
    // The window's close button after the player closed: still prevented, still finish_preview.
    const prevented = await page.evaluate(() => window.__zntk_close_requested());
    assert.equal(prevented, true);
    assert.equal((await commands(page)).filter((c) => c === 'finish_preview').length, 2);
    await close();
  });

  test('the overlay shows the text as text, and a drag saves only the style into the fresh configuration', async () => {
    const { page, errors, close } = await openPreview();
    const plan = structuredClone(fixture.talk.plan);
    plan.payload.segs[2].text = '<b>粗</b> & 字';
    await emitAll(page, [plan, fixture.talk.seg(2)]);
    const overlay = page.locator('.subtitle-overlay');
    await overlay.waitFor();
    assert.equal(await overlay.locator('.line').textContent(), '<b>粗</b> & 字');
    assert.equal(await page.locator('.subtitle-overlay b').count(), 0);
    assert.equal(await page.locator('.subline input').inputValue(), '<b>粗</b> & 字');

    // Another setting changed since the window opened: the save keeps it.
    await page.evaluate(() => (window.__answers.get_config = { ok: { gap: 9, subtitle: { font_size: 48, line_offset: 0 } } }));
    const edge = await page.locator('.subtitle-overlay .edge.bottom').boundingBox();
    await page.mouse.move(edge.x + edge.width / 2, edge.y + 4);
    await page.mouse.down();
    await page.mouse.move(edge.x + edge.width / 2, edge.y + 34, { steps: 3 });
    await page.mouse.up();
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'save_config'));
    const saved = (await posted(page)).find((m) => m.cmd === 'save_config').args.cfg;
    assert.equal(saved.gap, 9);
    assert.ok(Number.isInteger(saved.subtitle.font_size) && saved.subtitle.font_size > 48, JSON.stringify(saved));
    assert.equal(saved.subtitle.text_color, STYLE.text_color);
    assert.deepEqual(errors, []);
    await close();
  });

  test('the overlay is one line tall, its bottom 220 video pixels above the picture\'s, centred, with nothing behind it', async () => {
    const { page, close } = await openPreview();
    await emitAll(page, [fixture.talk.plan, fixture.talk.seg(2)]);
    await page.locator('.subtitle-overlay').waitFor();
    const drawn = await page.evaluate(() => {
      const rect = (el) => el.getBoundingClientRect().toJSON();
      const overlay = document.querySelector('.subtitle-overlay');
      const v = document.querySelector('video');
      return {
        stage: rect(document.querySelector('.stage')),
        overlay: rect(overlay),
        background: getComputedStyle(overlay).backgroundColor,
        video: [v.videoWidth, v.videoHeight],
      };
    });
    const { stage, overlay } = drawn;
    const wider = stage.width / stage.height > drawn.video[0] / drawn.video[1];
    const scale = wider ? stage.height / drawn.video[1] : stage.width / drawn.video[0];
    const pictureBottom = stage.y + (stage.height + drawn.video[1] * scale) / 2;
    const near1 = (a, b, what) => assert.ok(Math.abs(a - b) < 1, `${what}: ${a} ≠ ${b} ${JSON.stringify(drawn)}`);
    near1(overlay.bottom, pictureBottom - 220 * scale, 'bottom');
    near1(overlay.height, STYLE.font_size * scale, 'height');
    near1(overlay.x + overlay.width / 2, stage.x + stage.width / 2, 'centre');
    assert.equal(drawn.background, 'rgba(0, 0, 0, 0)');
    await close();
  });
});

describe('preview window failures', () => {
  test('missing arguments show the message', async () => {
    const p = await openPage(pages.browser, `${pages.base}/?view=preview`, { label: 'preview', answers: { take_preview_args: { ok: null } } });
    await shellEmits(p.page, 'preview://show', true);
    await p.page.getByText('预览参数丢失，请关闭本窗口后在主界面重新点「预览」。').waitFor();
    await p.close();
  });

  test('an unsupported codec shows the MSE error text', async () => {
    const { page, close } = await openPreview();
    const odd = { ...fixture.talk.seg(2).payload, codec: 'video/mp4; codecs="zz99.1"' };
    await emitAll(page, [fixture.talk.plan, { name: 'preview://seg', payload: odd }]);
    await page.locator('.error').getByText('当前环境不支持 MSE 播放（video/mp4; codecs="zz99.1"）').waitFor();
    await close();
  });

  test('events of another session are ignored', async () => {
    const { page, close } = await openPreview();
    const other = structuredClone(fixture.talk.plan);
    other.payload.session_id = 'pv-other';
    await emitAll(page, [other, { name: 'preview://error', payload: { session_id: 'pv-other', msg: 'boom' } }]);
    await emitAll(page, [{ name: 'preview://error', payload: { session_id: 'pv-talk', msg: '段失败' } }]);
    await page.getByText('段失败').first().waitFor();
    assert.match(await statusLine(page), /段失败 00:00 \/ 00:01$/);
    assert.equal(await page.getByText('boom').count(), 0);
    await close();
  });
});
