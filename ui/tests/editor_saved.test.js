import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { checkRow, checkRows, parseSavedEdit, savedEditText } from '../src/logic/editor_saved.js';

const good = { isGap: false, text: '你好', start: 1, end: 2, checked: true, speed: 1, muted: false, aiMuted: true, hidden: false };

describe('writing the saved edit', () => {
  test('rows keep their keys in order, absent ones left out; denoise and position only when set', () => {
    const rows = [{ ...good, suspects: [{ original: 'a', suggestion: null }], baseText: '你' }, { ...good, isGap: true, text: '', speed: 2 }];
    const cases = [
      { extra: { denoiseOutput: undefined, previewPos: 0.4 }, keys: ['rows', 'voiceMode', 'voiceSource'] },
      { extra: { denoiseOutput: false, previewPos: 0.6 }, keys: ['rows', 'voiceMode', 'voiceSource', 'denoiseOutput', 'previewPos'] },
    ];
    for (const c of cases) {
      const edit = JSON.parse(savedEditText({ rows, voiceMode: 'clone', voiceSource: 'minimax', ...c.extra }));
      assert.deepEqual(Object.keys(edit), c.keys);
      assert.deepEqual(Object.keys(edit.rows[0]), [...Object.keys(good), 'suspects', 'baseText']);
      assert.deepEqual(Object.keys(edit.rows[1]), Object.keys(good));
    }
  });

  test('round trip', () => {
    const text = savedEditText({ rows: [good], voiceMode: 'original', voiceSource: 'edge_tts', denoiseOutput: true, previewPos: 12.5 });
    const edit = parseSavedEdit(text);
    assert.deepEqual(edit, { rows: [good], voiceMode: 'original', voiceSource: 'edge_tts', denoiseOutput: true, previewPos: 12.5 });
    assert.deepEqual(checkRows(edit.rows, { mode: 'original', threshold: 1 }), [good]);
  });
});

describe('reading a saved edit from outside', () => {
  test('settings: known names and the right types only', () => {
    const cases = [
      { text: 'not json', expect: null },
      { text: '[]', expect: null },
      { text: '{"rows":[]}', expect: null },
      { text: '{"rows":{}}', expect: null },
      { text: JSON.stringify({ rows: [1], voiceMode: 'loud', voiceSource: 'x', denoiseOutput: 'yes', previewPos: 'a' }), expect: { rows: [1] } },
      { text: JSON.stringify({ rows: [1], voiceMode: 'recording', voiceSource: 'custom_api', denoiseOutput: false, previewPos: 3 }),
        expect: { rows: [1], voiceMode: 'recording', voiceSource: 'custom_api', denoiseOutput: false, previewPos: 3 } },
      { text: JSON.stringify({ rows: [1], voiceMode: 'toString', previewPos: -1 }), expect: { rows: [1] } },
    ];
    for (const c of cases) assert.deepEqual(parseSavedEdit(c.text), c.expect, c.text);
  });

  test('a row with an unusable kind, text or span is dropped', () => {
    const bad = [
      null, 3, 'row', [good],
      { ...good, isGap: 'no' },
      { ...good, text: 5 },
      { ...good, text: undefined },
      { ...good, start: '1' },
      { ...good, end: null },
      { ...good, start: 3, end: 2 },
    ];
    for (const raw of bad) assert.equal(checkRow(raw, { mode: 'clone', threshold: 1 }), null, JSON.stringify(raw));
    assert.equal(checkRows([...bad, good], { mode: 'clone', threshold: 1 }).length, 1);
  });

  test('flags that are not booleans take a fresh row\'s values; findings and base text are checked', () => {
    const raw = {
      isGap: false, text: 'ab', start: 0, end: 1, checked: 'y', speed: 'fast', muted: 1, aiMuted: null, hidden: 'x',
      suspects: [{ original: 'a', suggestion: 'b' }, { original: 2 }, 'x', { original: 'c' }, { original: 'd', suggestion: 5 }],
      baseText: 7, extra: '<b>',
    };
    const cases = [
      { mode: 'clone', muted: true },
      { mode: 'original', muted: false },
    ];
    for (const c of cases) {
      assert.deepEqual(checkRow(raw, { mode: c.mode, threshold: 1 }), {
        isGap: false, text: 'ab', start: 0, end: 1, checked: true, speed: 1, muted: c.muted, aiMuted: false, hidden: false,
        suspects: [{ original: 'a', suggestion: 'b' }, { original: 'c', suggestion: null }],
      });
    }
    const gap = (over) => checkRow({ isGap: true, text: '', start: 0, end: 2, suspects: [{ original: 'a' }], ...over }, { mode: 'clone', threshold: 1 });
    assert.deepEqual([gap({}).checked, gap({}).speed, 'suspects' in gap({})], [false, 1, false]);
    assert.deepEqual([gap({ end: 1, speed: 150 }).checked, gap({ end: 1, speed: 150 }).speed], [true, 99]);
    assert.equal(checkRow({ ...good, suspects: [] }, { mode: 'clone', threshold: 1 }).suspects, undefined);
  });
});
