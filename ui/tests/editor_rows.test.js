import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applySuggestions, clampSpeed, endLater, gapTicked, nearestRowIndex, rowsFromResult, startEarlier,
} from '../src/logic/editor_rows.js';
import { listedIndices, suspectSnapshot } from '../src/logic/editor_filter.js';

const line = (text, start, end) => ({ text, start, end });
const kinds = (rows) => rows.map((r) => (r.isGap ? `gap ${r.start}-${r.end}` : r.text));

describe('rows from a result', () => {
  test('gap rows only for silences longer than 0.05 s, none after the last line', () => {
    const cases = [
      { lines: [line('a', 0.04, 1)], expect: ['a'] },
      { lines: [line('a', 0.06, 1)], expect: ['gap 0-0.06', 'a'] },
      { lines: [line('a', 0, 1), line('b', 1.05, 2)], expect: ['a', 'b'] },
      { lines: [line('a', 0, 1), line('b', 1.06, 2)], expect: ['a', 'gap 1-1.06', 'b'] },
      { lines: [], expect: [] },
    ];
    for (const c of cases) assert.deepEqual(kinds(rowsFromResult(c.lines, [], { threshold: 1, mode: 'clone' })), c.expect);
  });

  test('gaps are ticked up to the threshold, float noise included', () => {
    const cases = [
      { gap: [0.1, 1.1], threshold: 1, ticked: true },
      { gap: [0.3, 1.3], threshold: 1, ticked: true },
      { gap: [0.1, 1.11], threshold: 1, ticked: false },
      { gap: [2, 2.5], threshold: 0, ticked: false },
      { gap: [2, 7], threshold: 999, ticked: true },
    ];
    for (const c of cases) assert.equal(gapTicked(c.gap[0], c.gap[1], c.threshold), c.ticked, JSON.stringify(c));
    const rows = rowsFromResult([line('a', 0, 1), line('b', 2, 3), line('c', 3.5, 4)], [], { threshold: 1, mode: 'clone' });
    assert.deepEqual(rows.filter((r) => r.isGap).map((r) => r.checked), [true, true]);
  });

  test('findings are grouped by line index in order; muted follows the mode', () => {
    const issues = [
      { index: 1, original: 'x', suggestion: 'y' },
      { index: 1, original: 'z', suggestion: null },
      { index: 0, original: 'q' },
    ];
    const rows = rowsFromResult([line('aq', 0, 1), line('xz', 2, 3)], issues, { threshold: 0.5, mode: 'original' });
    assert.deepEqual(rows, [
      { isGap: false, text: 'aq', start: 0, end: 1, checked: true, speed: 1, muted: false, aiMuted: false, hidden: false, suspects: [{ original: 'q', suggestion: null }] },
      { isGap: true, text: '', start: 1, end: 2, checked: false, speed: 1, muted: false, aiMuted: false, hidden: false },
      { isGap: false, text: 'xz', start: 2, end: 3, checked: true, speed: 1, muted: false, aiMuted: false, hidden: false, suspects: [{ original: 'x', suggestion: 'y' }, { original: 'z', suggestion: null }] },
    ]);
    assert.equal(rowsFromResult([line('a', 0, 1)], [], { threshold: 1, mode: 'recording' })[0].muted, true);
    assert.equal('suspects' in rowsFromResult([line('a', 0, 1)], [], { threshold: 1, mode: 'clone' })[0], false);
  });
});

test('speed clamp', () => {
  const cases = [['0', 1], ['150', 99], ['0.05', 0.1], ['2.5', 2.5], ['', 1], ['abc', 1], ['-3', 1], ['99', 99], [0.1, 0.1], ['Infinity', 1]];
  for (const [input, expect] of cases) assert.equal(clampSpeed(input), expect, `speed ${input}`);
});

describe('← and → move a boundary together with the neighbour', () => {
  const rows = [
    { start: 0, end: 0.3 }, { start: 0.3, end: 1.4 }, { start: 1.4, end: 1.7 }, { start: 1.7, end: 3.1 },
  ];
  const pair = [{ start: 0.9, end: 1.4 }, { start: 1.4, end: 2 }];
  const cases = [
    { name: '← on the first row', fn: startEarlier, i: 0, expect: null },
    { name: '← to 0 on a row at 0.3 s', fn: startEarlier, i: 1, expect: 0 },
    { name: '← past a previous row shorter than 0.5 s', fn: startEarlier, i: 3, expect: null },
    { name: '← onto the previous start exactly (float noise)', fn: startEarlier, rows: pair, i: 1, expect: 0.9 },
    { name: '→ on the last row', fn: endLater, i: 3, expect: null },
    { name: '→ onto the next end exactly', fn: endLater, rows: pair, i: 0, expect: 1.9 },
    { name: '→ past the next row\'s end', fn: endLater, i: 1, expect: null },
    { name: '→ within the next row', fn: endLater, i: 2, expect: 2.2 },
  ];
  for (const c of cases) test(c.name, () => assert.equal(c.fn(c.rows || rows, c.i), c.expect));
});

test('accepting suggestions replaces the first occurrence of each original, literally', () => {
  const cases = [
    { text: '他说他来了', suspects: [{ original: '他', suggestion: '她' }], expect: '她说他来了' },
    { text: 'abc', suspects: [{ original: 'b', suggestion: null }, { original: 'c', suggestion: 'C' }], expect: 'abC' },
    { text: 'abc', suspects: [{ original: 'x', suggestion: 'y' }], expect: 'abc' },
    { text: 'a1', suspects: [{ original: '1', suggestion: '$&$&' }], expect: 'a$&$&' },
    { text: 'ab', suspects: [{ original: '', suggestion: 'z' }], expect: 'ab' },
  ];
  for (const c of cases) assert.equal(applySuggestions(c.text, c.suspects), c.expect);
});

test('locate: nearest start closer than 0.06 s, the first wins a tie', () => {
  const rows = [{ start: 0 }, { start: 1 }, { start: 1.0625 }, { start: 3 }];
  const cases = [[1.02, 1], [1.03125, 1], [1.05, 2], [0.95, 1], [3.07, -1], [2.5, -1], [0, 0]];
  for (const [t, expect] of cases) assert.equal(nearestRowIndex(rows, t), expect, `t=${t}`);
});

describe('filter', () => {
  const rows = [
    { isGap: false, text: '第一句 apple', suspects: [{ original: 'a', suggestion: null }] },
    { isGap: true, text: '' },
    { isGap: true, text: '插入 Apple' },
    { isGap: false, text: '第二句 apple' },
  ];
  test('search and suspect filter', () => {
    const cases = [
      { opts: { search: '  ', suspectOnly: false }, expect: null },
      { opts: { search: 'apple', suspectOnly: false }, expect: [0, 3] },
      { opts: { search: ' Apple ', suspectOnly: false }, expect: [2] },
      { opts: { search: '', suspectOnly: true, snapshot: new Set() }, expect: [0] },
      { opts: { search: '第二', suspectOnly: true, snapshot: new Set() }, expect: [] },
    ];
    for (const c of cases) assert.deepEqual(listedIndices(rows, c.opts), c.expect, JSON.stringify(c.opts));
  });

  test('a row whose findings are cleared stays listed while the snapshot holds it', () => {
    const list = rows.map((r) => ({ ...r }));
    const snapshot = suspectSnapshot(list);
    delete list[0].suspects;
    assert.deepEqual(listedIndices(list, { search: '', suspectOnly: true, snapshot }), [0]);
    assert.deepEqual(listedIndices(list, { search: '', suspectOnly: true, snapshot: new Set() }), []);
  });
});

test('settings from the configuration, with their defaults', async () => {
  const s = await import('../src/logic/editor_settings.js');
  const cases = [
    { cfg: null, expect: ['clone', 'edge_tts', '', true, 1] },
    { cfg: { voices: { mode: 'original', source: 'minimax', minimax_current: 'm1', edge_voice: 'e' }, burn_subs: false, gap_threshold: 0 }, expect: ['original', 'minimax', 'm1', false, 0] },
    { cfg: { voices: { source: 'edge_tts', edge_voice: 'zh-CN-X' } }, expect: ['clone', 'edge_tts', 'zh-CN-X', true, 1] },
    { cfg: { voices: { source: 'custom_api', custom_api_current: 'c' } }, expect: ['clone', 'custom_api', 'c', true, 1] },
    { cfg: { voices: { source: 'volcano', volcano_current: null, aliyun_current: 'a' } }, expect: ['clone', 'volcano', '', true, 1] },
    { cfg: { voices: { source: 'recording', mode: 'recording' } }, expect: ['recording', 'recording', '', true, 1] },
  ];
  for (const c of cases) {
    assert.deepEqual([s.voiceModeOf(c.cfg), s.voiceSourceOf(c.cfg), s.currentVoiceOf(c.cfg), s.burnSubsOf(c.cfg), s.gapThresholdOf(c.cfg)], c.expect);
  }
  const field = [['3', 3], ['', null], ['x', null], ['-2', 0], ['1000', 999], ['0.5', 0.5]];
  for (const [text, expect] of field) assert.equal(s.thresholdFromInput(text), expect, `threshold ${text}`);
});
