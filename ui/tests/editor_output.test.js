import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { buildTimeline } from '../src/logic/editor_timeline.js';
import {
  barOf, clock, cloneSpans, originalSpans, parseNewTimes, spanText, timeColumnWidth,
} from '../src/logic/editor_times.js';
import { rowsSignature } from '../src/logic/editor_signature.js';

const row = (over) => ({ isGap: false, text: '你好', start: 1, end: 2, checked: true, speed: 1, muted: true, aiMuted: false, hidden: false, ...over });

describe('timeline: one case per row kind in both modes', () => {
  const gapItem = (speed, muted = true) => ({ kind: 'gap', start: 1, end: 2, text: null, enabled: true, speed, muted, ai_muted: true, sub_hidden: false });
  const subItem = { kind: 'subtitle', start: 1, end: 2, text: '你好', enabled: true, speed: 1, muted: true, ai_muted: false, sub_hidden: true };
  const cases = [
    { name: 'gap with text, clone', row: row({ isGap: true, text: ' 你好 ', speed: 3, hidden: true }), mode: 'clone', item: subItem, sub: true },
    { name: 'gap with text, original', row: row({ isGap: true, text: '你好', speed: 3, hidden: true }), mode: 'original', item: gapItem(3), sub: false },
    { name: 'gap blank, clone', row: row({ isGap: true, text: '  ', speed: 2.5, aiMuted: false }), mode: 'clone', item: gapItem(2.5), sub: false },
    { name: 'gap blank, original', row: row({ isGap: true, text: '', speed: 2.5, muted: false }), mode: 'original', item: gapItem(2.5, false), sub: false },
    { name: 'subtitle with text, clone', row: row({ text: '你好 ', hidden: true }), mode: 'clone', item: subItem, sub: true },
    { name: 'subtitle with text, original', row: row({ text: '你好', hidden: true }), mode: 'original', item: subItem, sub: true },
    { name: 'subtitle erased, clone', row: row({ text: ' ', aiMuted: false, hidden: true, speed: 4 }), mode: 'clone', item: gapItem(1), sub: false },
    { name: 'subtitle erased, original', row: row({ text: '', hidden: true }), mode: 'original', item: gapItem(1), sub: false },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const { timeline, subsA } = buildTimeline([c.row], c.mode);
      assert.deepEqual(timeline, [c.item]);
      assert.deepEqual(Object.keys(timeline[0]), ['kind', 'start', 'end', 'text', 'enabled', 'speed', 'muted', 'ai_muted', 'sub_hidden']);
      assert.deepEqual(subsA, c.sub ? [{ text: '你好', start: 1, end: 2 }] : []);
    });
  }
  test('unticked rows give nothing', () => {
    assert.deepEqual(buildTimeline([row({ checked: false }), row({ isGap: true, checked: false })], 'clone'), { timeline: [], subsA: [] });
  });
});

describe('time column', () => {
  test('clock and span text', () => {
    const cases = [[0, '00:00:00'], [59.99, '00:00:59'], [3661.5, '01:01:01'], [-3, '00:00:00'], [360000, '100:00:00']];
    for (const [s, expect] of cases) assert.equal(clock(s), expect);
    assert.equal(spanText(61.2, 65.25), '00:01:01→00:01:05=4.0s');
  });
  test('width: at least 20, plus one', () => {
    const cases = [
      { rows: [], expect: 21 },
      { rows: [{ start: 0, end: 5 }], expect: 23 },
      { rows: [{ start: 0, end: 5 }, { start: 0, end: 12.34 }], expect: 24 },
      { rows: [{ start: 0, end: 123.4 }], expect: 25 },
    ];
    for (const c of cases) assert.equal(timeColumnWidth(c.rows), c.expect, JSON.stringify(c.rows));
  });
});

describe('output spans', () => {
  test('mode original: ticked rows end to end, gaps at their speed (0 counts as 1)', () => {
    const rows = [
      row({ start: 0, end: 2 }),
      row({ isGap: true, start: 2, end: 6, speed: 4 }),
      row({ start: 6, end: 7, checked: false }),
      row({ isGap: true, start: 7, end: 8, speed: 0 }),
      row({ start: 8, end: 9.5, speed: 3 }),
    ];
    assert.deepEqual(originalSpans(rows), [[0, 2], [2, 3], null, [3, 4], [4, 5.5]]);
  });

  test('mode clone: looked up by the start with three decimals; a split row spans its pieces', () => {
    const rows = [
      row({ start: 0, end: 2.0004 }),
      row({ start: 2.0004, end: 9 }),
      row({ start: 9, end: 10 }),
      row({ start: 10, end: 11 }),
    ];
    const t = (os, oe, ns, ne) => ({ orig_start: os, orig_end: oe, new_start: ns, new_end: ne });
    const times = [
      t(0.0001, 2.0004, 0, 2.5),
      t(2.0004, 4, 2.5, 4.1), t(4, 6.5, 4.1, 7), t(6.5, 9, 7, 9.2),
      t(9, 10, 9.2, 10.3),
    ];
    assert.deepEqual(cloneSpans(rows, times), [[0, 2.5], [2.5, 9.2], [9.2, 10.3], null]);
  });

  test('the output-time list from its text', () => {
    const good = { orig_start: 1, orig_end: 2, new_start: 0, new_end: 1 };
    const cases = [
      [null, []], ['not json', []], ['{"a":1}', []], [JSON.stringify([good, { orig_start: 'x' }]), [good]],
    ];
    for (const [text, expect] of cases) assert.deepEqual(parseNewTimes(text), expect);
  });

  test('length bars', () => {
    assert.deepEqual(barOf(0, 0), { width: 4, color: 'rgb(0, 180, 0)' });
    assert.deepEqual(barOf(5, 10), { width: 50, color: 'rgb(128, 90, 0)' });
    assert.deepEqual(barOf(10, 10), { width: 100, color: 'rgb(255, 0, 0)' });
    assert.deepEqual(barOf(0.1, 10), { width: 4, color: 'rgb(3, 178, 0)' });
  });
});

test('signature: source, voice and the ticked rows, in the mode clone only', () => {
  const rows = [
    row({ text: ' 你好 ', start: 0.1, end: 1.25 }),
    row({ isGap: true, text: '', start: 1.25, end: 3, speed: 2.5, aiMuted: true }),
    row({ text: 'x', checked: false }),
  ];
  assert.equal(rowsSignature(rows, { mode: 'clone', source: 'minimax', voiceId: 'v1' }),
    'minimax|v1|s|你好|1|true|false|0.1|1.25\ng||2.5|true|true|1.25|3');
  assert.equal(rowsSignature(rows, { mode: 'clone', source: 'edge_tts', voiceId: '' }).split('\n')[0], 'edge_tts||s|你好|1|true|false|0.1|1.25');
  assert.equal(rowsSignature(rows, { mode: 'original', source: 'minimax', voiceId: 'v1' }), '');
  const edited = rows.map((r) => ({ ...r }));
  edited[1].speed = 3;
  assert.notEqual(rowsSignature(edited, { mode: 'clone', source: 'minimax', voiceId: 'v1' }), rowsSignature(rows, { mode: 'clone', source: 'minimax', voiceId: 'v1' }));
});
