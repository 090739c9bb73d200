// The preview window's pure rules: the output timeline, the buffer rules, the
// overlay's layout and drag arithmetic, and the texts it shows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { followMedia, mediaTimeFor, planTotal, segmentAt, segmentStarts, startPosition, steppedTime, timeAtPointer } from '../src/logic/previewPlan.js';
import { gapResume, insideBuffered, quotaRemoval } from '../src/logic/previewBuffer.js';
import { configWithStyle, dragStyle, overlayLayout, pictureRect, settledStyle, startDrag } from '../src/logic/previewOverlay.js';
import { appendFailedText, clockText, diagnosis, playRefusedText, statusText, unsupportedText } from '../src/logic/previewTexts.js';

const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${a} ≠ ${b}`);

describe('output timeline', () => {
  const segs = [{ dur: 2 }, { dur: 0 }, { dur: 3 }, { dur: 1.5 }];
  const starts = segmentStarts(segs);

  test('starts and total; a plan of zero durations has total 1', () => {
    assert.deepEqual(starts, [0, 2, 2, 5]);
    assert.equal(planTotal(segs), 6.5);
    assert.equal(planTotal([{ dur: 0 }, { dur: 0 }]), 1);
    assert.equal(planTotal([]), 1);
    assert.deepEqual(segmentStarts([{ dur: null }, { dur: -1 }, { dur: 1 }]), [0, 0, 0]);
  });

  test('the segment of a time: the last whose start is at most it', () => {
    const cases = [[-1, 0], [0, 0], [1.99, 0], [2, 2], [4.9, 2], [5, 3], [99, 3]];
    for (const [t, index] of cases) assert.equal(segmentAt(starts, t), index, `t=${t}`);
    assert.equal(segmentAt([], 3), 0);
  });

  test('the media time of a seek, held 0.05 s before the segment end', () => {
    const cases = [
      // [appended {at, dur}, segStart, t, media time]
      [{ at: 10, dur: 3 }, 2, 3.5, 11.5],
      [{ at: 10, dur: 3 }, 2, 5, 12.95], // a time at the segment's end
      [{ at: 10, dur: 3 }, 2, 1, 10], // before it: its start
      [{ at: 4, dur: 0.03 }, 0, 0.02, 4], // shorter than the margin
    ];
    for (const [placed, segStart, t, media] of cases) near(mediaTimeFor(placed, segStart, t), media);
  });

  test('Right within the last 5 s lands 0.05 s before the end of the last segment', () => {
    const total = planTotal(segs);
    const t = steppedTime(4.2, 5, total);
    assert.equal(t, total);
    const last = segmentAt(starts, t);
    assert.equal(last, 3);
    near(mediaTimeFor({ at: 1.5, dur: 1.5 }, starts[last], t), 2.95);
    assert.equal(steppedTime(3, -5, total), 0);
  });

  test('following the media: the appended segment holding the time', () => {
    const appended = new Map([[2, { at: 0, dur: 3 }], [3, { at: 3, dur: 1.5 }]]);
    assert.deepEqual(followMedia(appended, starts, 1), { index: 2, position: 3 });
    assert.deepEqual(followMedia(appended, starts, 3), { index: 3, position: 5 });
    assert.equal(followMedia(appended, starts, 4.5), null);
  });

  test('the time under the pointer and the start position', () => {
    assert.equal(timeAtPointer(50, 200, 8), 2);
    assert.equal(timeAtPointer(-10, 200, 8), 0);
    assert.equal(timeAtPointer(300, 200, 8), 8);
    assert.equal(timeAtPointer(5, 0, 8), 0);
    assert.equal(startPosition(starts, 2, 9), 2);
    assert.equal(startPosition(starts, 7, 9), 9);
  });
});

describe('buffer rules', () => {
  test('a full buffer removes what lies well behind the playhead, or nothing', () => {
    assert.deepEqual(quotaRemoval([[0, 100]], 60, 20), { start: 0, end: 40 });
    assert.deepEqual(quotaRemoval([[30, 100]], 60, 20), { start: 30, end: 40 });
    assert.deepEqual(quotaRemoval([[39.5, 100]], 60, 20), null); // less than a second behind
    assert.deepEqual(quotaRemoval([[30, 100]], 5, 20), null);
    assert.deepEqual(quotaRemoval([], 60, 20), null);
  });

  test('inside a buffered range, and where a stall resumes', () => {
    const ranges = [[0, 3.8], [4.2, 9]];
    const inside = [[-0.3, true], [-0.31, false], [3.85, false], [3.95, true], [4.1, true], [8.95, true], [8.96, false]];
    for (const [t, yes] of inside) assert.equal(insideBuffered(ranges, t), yes, `t=${t}`);
    near(gapResume(ranges, 3.79), 4.21);
    near(gapResume(ranges, 5), 5);
    assert.equal(gapResume(ranges, 8.96), null);
  });
});

describe('subtitle overlay', () => {
  const style = { font_size: 48, line_offset: 0, text_color: '#FFFFFF', outline_enabled: true, outline_color: '#112233', outline_width: 2 };

  test('the picture fitted into the stage', () => {
    assert.deepEqual(pictureRect(1600, 600, 1280, 720), { left: (1600 - 1066.6666666666667) / 2, top: 0, width: 1066.6666666666667, height: 600, scale: 600 / 720 });
    assert.deepEqual(pictureRect(640, 720, 1280, 720), { left: 0, top: 180, width: 640, height: 360, scale: 0.5 });
    assert.equal(pictureRect(640, 720, 0, 0), null);
  });

  test('layout: font, bottom distance, colour and outline', () => {
    const rect = pictureRect(640, 720, 1280, 720); // picture 360 high, 180 from the top
    const l = overlayLayout(rect, 720, style);
    assert.equal(l.fontPx, 24);
    assert.equal(l.bottomPx, 720 - 540 + 220 * 0.5);
    assert.equal(l.centerPx, 320);
    assert.equal(l.color, '#FFFFFF');
    assert.equal(l.shadow.split(', ').length, 8);
    assert.ok(l.shadow.startsWith('1px 0px 0 #112233'));
    const lifted = overlayLayout(rect, 720, { ...style, line_offset: 2 });
    assert.equal(lifted.bottomPx, l.bottomPx + 2 * 48 * 1.2 * 0.5);
    const bare = overlayLayout(pictureRect(100, 100, 1000, 1000), 100, {});
    assert.deepEqual([bare.fontPx, bare.color, bare.shadow], [10, '#FFFF00', 'none']);
    assert.equal(overlayLayout(rect, 720, { ...style, line_offset: -100 }).bottomPx, 0);
  });

  test('layout: the line is the burnt line, the style\'s size the height of the face\'s line', () => {
    const rect = pictureRect(640, 720, 1280, 720);
    const cases = [
      // [face line in ems, font px, line px]
      [1.448, 24 / 1.448, 24],
      [1, 24, 24], // not measured yet
      [0, 24, 24],
    ];
    for (const [faceLine, fontPx, linePx] of cases) {
      const l = overlayLayout(rect, 720, style, faceLine);
      near(l.fontPx, fontPx);
      near(l.linePx, linePx);
      assert.equal(l.bottomPx, 720 - 540 + 220 * 0.5);
    }
    // The smallest font keeps its whole line.
    const tiny = overlayLayout(pictureRect(100, 100, 1000, 1000), 100, {}, 1.5);
    assert.deepEqual([tiny.fontPx, tiny.linePx], [10, 15]);
  });

  test('dragging: move by lines, edges resize with clamps, saved size is whole', () => {
    const cases = [
      // [kind, style, scale, dy, expected field, value]
      ['move', style, 0.5, -28.8, 'line_offset', 1],
      ['move', { ...style, line_offset: 1 }, 0.5, 57.6, 'line_offset', -1],
      ['top', style, 0.5, -100, 'font_size', 200],
      ['top', style, 0.5, -30, 'font_size', 108],
      ['bottom', style, 0.5, 30, 'font_size', 108],
      ['bottom', style, 1, -100, 'font_size', 12],
      ['bottom', {}, 0, 1, 'font_size', 148], // scale held at 0.01
    ];
    for (const [kind, s, scale, dy, field, value] of cases) {
      const drag = startDrag(kind, s, 300, scale);
      near(dragStyle(drag, s, 300 + dy)[field], value, 1e-6);
    }
    assert.equal(settledStyle({ font_size: 51.6 }).font_size, 52);
  });

  test('the saved configuration is the fresh one with only the style replaced', () => {
    const fresh = { gap: 2, voices: { edge_voice: 'new' }, subtitle: { font_size: 48 } };
    assert.deepEqual(configWithStyle(fresh, { font_size: 60 }), { gap: 2, voices: { edge_voice: 'new' }, subtitle: { font_size: 60 } });
  });
});

describe('texts', () => {
  test('clock and status line', () => {
    const cases = [[0, '00:00'], [59.99, '00:59'], [61, '01:01'], [3725, '62:05'], [NaN, '00:00']];
    for (const [s, text] of cases) assert.equal(clockText(s), text);
    assert.equal(statusText({ loading: true, error: '', diag: '', status: '正在准备预览…', position: 5, total: 65 }), '⏳ 正在准备预览… 00:05 / 01:05');
    assert.equal(statusText({ loading: true, error: 'x', diag: 'd', status: 's', position: 0, total: 1 }), 'x 00:00 / 00:01');
    assert.equal(statusText({ loading: false, error: '', diag: 'd', status: 's', position: 0, total: 1 }), 'd 00:00 / 00:01');
  });

  test('diagnosis and the messages built on it', () => {
    const d = diagnosis({ readyState: 1, networkState: 2, bufferedEnd: 12.345, sourceState: 'open', errorCode: null });
    assert.equal(d, 'rs=1 ns=2 buf=12.3 ms=open');
    assert.equal(diagnosis({ readyState: 0, networkState: 0, bufferedEnd: null, sourceState: null, errorCode: 4 }), 'rs=0 ns=0 buf=0 ms=nil verr=4');
    assert.equal(appendFailedText(3, 'QuotaExceededError', d, 1024), 'append 失败[段3]: QuotaExceededError (rs=1 ns=2 buf=12.3 ms=open, 1024B)');
    assert.equal(playRefusedText('toggle', 'NotAllowedError', d), '播放被拒[toggle]: NotAllowedError (rs=1 ns=2 buf=12.3 ms=open)');
    assert.equal(unsupportedText('video/mp4; codecs="x"'), '当前环境不支持 MSE 播放（video/mp4; codecs="x"）');
  });
});
