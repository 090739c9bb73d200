// The pure rules of the settings, voice and environment dialogs, and the keys of a modal dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hexColor } from '../src/logic/colors.js';
import { modalKeyAction, nextStop, tabStops } from '../src/logic/modalKeys.js';
import { guideBadge, guideDownloads, guideReady, envBadge, ENV_ROWS, pathPrefix } from '../src/logic/environment.js';
import { barPercent, mbText, progressLine, speedText } from '../src/logic/setupProgress.js';
import {
  applyProblem, auditionText, configWithVoices, filterEdgeVoices, workingFromConfig,
} from '../src/logic/voiceSettings.js';
import {
  recognitionChoice, recognitionFields, recognitionRows, semanticChoice, semanticKeyProviders, semanticRows,
} from '../src/logic/settingsChoices.js';

const tool = (found) => ({ found, path: found ? '/x' : null, kind: null });
const env = (ffmpeg, whisper, model) => ({ ffmpeg: tool(ffmpeg), whisper: tool(whisper), model: tool(model) });

test('guide readiness and download list', () => {
  const cases = [
    // status, includeLocal, ready, downloads
    [null, false, false, 'FFmpeg'],
    [env(false, false, false), false, false, 'FFmpeg'],
    [env(true, false, false), false, true, ''],
    [env(true, false, false), true, false, '识别引擎、识别模型 large-v3'],
    [env(false, false, false), true, false, 'FFmpeg、识别引擎、识别模型 large-v3'],
    [env(true, true, false), true, false, '识别模型 large-v3'],
    [env(true, true, true), true, true, ''],
  ];
  for (const [status, local, ready, list] of cases) {
    assert.equal(guideReady(status, local), ready, JSON.stringify([status, local]));
    assert.equal(guideDownloads(status, local), list, JSON.stringify([status, local]));
  }
});

test('guide and environment badges', () => {
  assert.deepEqual(guideBadge(env(true, false, false), 'ffmpeg', false), { text: '✓ 已就绪', look: 'ok' });
  assert.deepEqual(guideBadge(env(false, false, false), 'ffmpeg', true), { text: '✗ 必需', look: 'bad' });
  assert.deepEqual(guideBadge(env(true, false, false), 'whisper', true), { text: '将下载', look: 'info' });
  assert.deepEqual(guideBadge(env(true, false, false), 'model', false), { text: '可选·跳过', look: 'neutral' });
  const [ffmpeg, whisper, model] = ENV_ROWS;
  assert.equal(envBadge(null, ffmpeg).text, '检测中…');
  assert.equal(envBadge(env(true, false, false), ffmpeg).text, '✓ 已就绪');
  assert.equal(envBadge(env(true, false, false), whisper).text, '✗ 未检测到');
  assert.equal(envBadge(env(true, false, false), model).text, '用缓存 / 自动下载');
  assert.equal(envBadge(env(true, false, true), model).text, '✓ 已就绪');
  assert.deepEqual([pathPrefix('frozen'), pathPrefix('python'), pathPrefix(null)], ['【内置冻结程序】 ', '【系统 Python】 ', '']);
});

test('sizes, speed, bar and the line under it', () => {
  assert.equal(mbText(3355443), '3.2 MB');
  assert.equal(mbText(10485760), '10.0 MB');
  assert.equal(mbText(0), '0.0 MB');
  assert.equal(speedText(1572864), '1.5 MB/s');
  const cases = [
    [{ done: 3355443, total: 10485760, item: 'ffmpeg', msg: 'x' }, 32, '3.2 MB / 10.0 MB（ffmpeg）'],
    [{ done: 0, total: 0, item: '准备', msg: '正在测速选择最快镜像…' }, 0, '正在测速选择最快镜像…'],
    [{ done: 20, total: 10, item: 'a', msg: '' }, 100, '0.0 MB / 0.0 MB（a）'],
    [{ done: 5, total: 1000, item: 'b', msg: '' }, 1, '0.0 MB / 0.0 MB（b）'],
  ];
  for (const [p, pct, line] of cases) {
    assert.equal(barPercent(p), pct);
    assert.equal(progressLine(p), line);
  }
});

test('edge voices keep only Chinese and English ids, in any case', () => {
  const ids = ['zh-CN-XiaoxiaoNeural', 'EN-US-AriaNeural', 'Zh-HK-x', 'ja-JP-x', 'fr-FR-x', 'zhx-1', 'en_US', '', undefined];
  const kept = filterEdgeVoices(ids.map((id) => ({ id, name: String(id) }))).map((v) => v.id);
  assert.deepEqual(kept, ['zh-CN-XiaoxiaoNeural', 'EN-US-AriaNeural', 'Zh-HK-x']);
  assert.deepEqual(filterEdgeVoices(null), []);
});

test('semantic rows: custom always selectable, others need their key provider', () => {
  assert.deepEqual(semanticKeyProviders(), ['deepseek', 'aliyun', 'zhipu', 'minimax', 'mimo', 'custom_llm']);
  const rows = semanticRows({ aliyun: true, deepseek: false });
  assert.deepEqual(rows.map((r) => [r.id, r.selectable]), [
    ['deepseek', false], ['qwen', true], ['zhipu', false], ['minimax', false], ['mimo', false], ['custom', true],
  ]);
  assert.equal(semanticChoice({ semantic: { provider: '' } }), 'deepseek');
  assert.equal(semanticChoice({}), 'deepseek');
  assert.equal(semanticChoice({ semantic: { provider: 'zhipu' } }), 'zhipu');
});

test('recognition choice from and to asr_provider / cloud_asr', () => {
  const cases = [
    [{ asr_provider: 'volcano', cloud_asr: true }, 'volcano'],
    [{ asr_provider: 'local', cloud_asr: true }, 'local'],
    [{ cloud_asr: true }, 'aliyun'],
    [{ asr_provider: '', cloud_asr: true }, 'aliyun'],
    [{ asr_provider: 'whatever', cloud_asr: false }, 'local'],
    [{}, 'local'],
    [null, 'local'],
  ];
  for (const [cfg, choice] of cases) assert.equal(recognitionChoice(cfg), choice, JSON.stringify(cfg));
  assert.deepEqual(recognitionFields('aliyun'), { asr_provider: 'aliyun', cloud_asr: true });
  assert.deepEqual(recognitionFields('volcano'), { asr_provider: 'volcano', cloud_asr: false });
  assert.deepEqual(recognitionRows({ volcano: true }).map((r) => r.selectable), [true, false, true]);
});

test('voice working copies: defaults, carried fields, saving with and without the source', () => {
  const cfg = {
    gap_threshold: 2, custom_api_base: null,
    minimax: { model: 'speech-x', speed: 1.5, vol: 1, pitch: 0 },
    volcano: { app_id: 'A1', emotion_scale: 1.2 },
    voices: { source: 'aliyun', minimax_current: 'm1', custom_voices: [{ id: 'c', name: 'n', source: 'minimax' }] },
  };
  const w = workingFromConfig(cfg);
  assert.equal(w.tab, 'aliyun');
  assert.equal(workingFromConfig({}).tab, 'minimax');
  assert.deepEqual(w.params.aliyun, { speed: 50, pitch: 50, volume: 50 });
  assert.equal(w.params.volcano.app_id, 'A1');
  assert.equal(w.params.volcano.resource_id, 'seed-tts-2.0');
  assert.deepEqual(w.current, { minimax: 'm1', aliyun: null, volcano: null, edge_tts: null, custom_api: null });
  w.base = '  https://h/v1 ';
  w.current.edge_tts = 'zh-CN-X';
  const saved = configWithVoices(cfg, w);
  assert.equal(saved.voices.source, 'aliyun');
  assert.equal(saved.custom_api_base, 'https://h/v1');
  assert.equal(saved.voices.edge_voice, 'zh-CN-X');
  assert.equal(saved.voices.minimax_current, 'm1');
  assert.deepEqual(saved.voices.custom_voices, cfg.voices.custom_voices);
  assert.equal(saved.minimax.model, 'speech-x');
  assert.equal(saved.gap_threshold, 2);
  assert.equal(configWithVoices(cfg, { ...w, base: '  ' }, 'recording').custom_api_base, null);
  assert.equal(configWithVoices(cfg, w, 'recording').voices.source, 'recording');
});

test('"应用" checks in order', async () => {
  const noKey = async () => false;
  const key = async () => true;
  const cases = [
    [{ source: 'custom_api', base: ' ', keyStored: true, current: 'x' }, key, '自定义 API 的 Base URL 还没填写，自定义 API 无法生效'],
    [{ source: 'custom_api', base: 'h', keyStored: false, keyField: ' ', current: 'x' }, key, '自定义 API 的 API Key 还没填写'],
    [{ source: 'custom_api', base: 'h', keyStored: false, keyField: 'k', current: null }, key, '当前引擎（自定义 API）还没有选定角色，请先在下方选一个音色再应用'],
    [{ source: 'custom_api', base: 'h', keyStored: true, current: 'v' }, noKey, null],
    [{ source: 'volcano', current: null }, key, '当前引擎（火山引擎）还没有选定角色，请先在下方选一个音色再应用'],
    [{ source: 'volcano', current: 'S_1' }, noKey, '你选了「火山引擎」，但还没配置它的 API Key —— 请先到「菜单 → 设置 → API Key / 令牌」填写后再应用'],
    [{ source: 'minimax', current: 'm' }, key, null],
    [{ source: 'edge_tts', current: 'zh-CN-X' }, noKey, null],
    [{ source: 'recording', current: null }, noKey, null],
  ];
  for (const [state, hasKey, problem] of cases) assert.equal(await applyProblem(state, hasKey), problem, JSON.stringify(state));
  await assert.rejects(applyProblem({ source: 'minimax', current: 'm' }, async () => { throw new Error('x'); }));
});

test('audition text falls back to a greeting', () => {
  assert.equal(auditionText('  '), '你好 Hello');
  assert.equal(auditionText(' 早 '), '早');
});

test('the keys a modal dialog takes: Escape and Tab, not while composing, not with Ctrl', () => {
  const cases = [
    [{ key: 'Escape' }, 'close'],
    [{ key: 'Escape', shiftKey: true }, 'close'],
    [{ key: 'Tab' }, 'next'],
    [{ key: 'Tab', shiftKey: true }, 'prev'],
    [{ key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true }, 'prev'], // Shift+Tab in WebKitGTK
    // an input method's candidates are open: the key is the field's
    [{ key: 'Escape', isComposing: true }, null],
    [{ key: 'Escape', keyCode: 229 }, null],
    [{ key: 'Tab', keyCode: 229 }, null],
    // the window's shortcuts and the system's stay theirs
    [{ key: 'm', ctrlKey: true }, null],
    [{ key: 'Tab', ctrlKey: true }, null],
    [{ key: 'Tab', altKey: true }, null],
    [{ key: 'Escape', metaKey: true }, null],
    [{ key: 'Enter' }, null],
  ];
  for (const [event, action] of cases) assert.equal(modalKeyAction(event), action, JSON.stringify(event));
});

test('Tab stops: a radio group is one stop, and Tab goes round the ends', () => {
  const c = (name, radioGroup = '', checked = false) => ({ name, radioGroup, checked });
  const controls = [c('a'), c('r1', 'g'), c('r2', 'g', true), c('r3', 'g'), c('s1', 's'), c('s2', 's'), c('b')];
  const names = (backward) => tabStops(controls, backward).map((x) => x.name);
  assert.deepEqual(names(false), ['a', 'r2', 's1', 'b']);
  // nothing checked: the group's first going forward, its last going back
  assert.deepEqual(names(true), ['a', 'r2', 's2', 'b']);
  const cases = [
    // count, index, onStop, backward, next
    [4, 3, true, false, 0], // from the last to the first
    [4, 0, true, true, 3], // from the first to the last
    [4, 1, true, false, 2],
    [4, 2, true, true, 1],
    [4, 0, false, false, 0], // from the dialog itself, before every stop
    [4, 0, false, true, 3],
    [4, 2, false, false, 2], // between stops 1 and 2
    [4, 2, false, true, 1],
    [4, 4, false, false, 0], // after the last stop
    [1, 0, true, false, 0],
    [0, 0, false, false, -1],
  ];
  for (const [count, index, onStop, backward, next] of cases) {
    assert.equal(nextStop(count, index, onStop, backward), next, JSON.stringify([count, index, onStop, backward]));
  }
});

test('a colour typed as text', () => {
  const cases = [
    ['#ff8800', '#FF8800'], ['FF8800', '#FF8800'], [' #00aAfF ', '#00AAFF'],
    ['#fff', null], ['#GG0000', null], ['#FF88001', null], ['', null], [null, null],
  ];
  for (const [text, color] of cases) assert.equal(hexColor(text), color, String(text));
});
