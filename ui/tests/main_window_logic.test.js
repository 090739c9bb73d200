// The main window's plain rules.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileName, minSec, videoInfoText } from '../src/logic/format.js';
import { modeLabel, needsRetryHint, progressLogLine, stageLabel } from '../src/logic/stages.js';
import { aiReadinessReason, chatModel, denoisePlan, missingChatKeyTexts, usesLocalAsr } from '../src/logic/readiness.js';
import { dropAction, dropDiagnostic, videosOf, zoneAt } from '../src/logic/drops.js';
import { afterJob, batchLabel, emptyBatch } from '../src/logic/batch.js';
import { clamp, dragHorizontal, dragVertical, lOfP, pOfL, storedPct } from '../src/logic/splitters.js';
import { shortcutFor, typesText } from '../src/logic/shortcuts.js';
import { appendCapped, stampedLine } from '../src/logic/logLines.js';
import { withRecent } from '../src/logic/recent.js';
import { CLI_HELP } from '../src/logic/cliHelp.js';
import { previewArgs, previewLogLine } from '../src/logic/preview.js';

describe('texts', () => {
  test('file names, times and the video information', () => {
    assert.equal(fileName('/a/b/讲课 1.mp4'), '讲课 1.mp4');
    assert.equal(fileName('C:\\x\\y.mov'), 'y.mov');
    assert.equal(fileName('plain.mkv'), 'plain.mkv');
    assert.deepEqual([minSec(0), minSec(59.9), minSec(61), minSec(3725), minSec(NaN), minSec(-3)], ['0:00', '0:59', '1:01', '62:05', '0:00', '0:00']);
    assert.equal(videoInfoText({ width: 1920, height: 1080, duration: 3725.4, fps: 29.97 }), '1920×1080 · 62:05 · 30fps');
    assert.equal(videoInfoText({ width: 320, height: 240, duration: 5, fps: 0 }), '320×240 · 0:05');
    assert.equal(videoInfoText(null), '');
  });

  test('stage labels, mode labels and progress log lines', () => {
    const labels = { extract: '抽取音轨', asr: '语音识别', deepseek: '字幕清洗', tts: '语音合成', align: '对齐', cut: '裁切片段', speed: '变速', concat: '拼接', burn: '烧录字幕', mux: '封装输出', done: 'done', toString: 'toString', '': '' };
    for (const [stage, label] of Object.entries(labels)) assert.equal(stageLabel(stage), label, stage);
    assert.deepEqual(['original', 'clone', 'recording'].map(modeLabel), ['原声', 'AI声', '复录MP3']);
    const lines = [
      [['语音识别', '识别中', 42.6], '语音识别 — 识别中 43%'],
      [['语音识别', '', 0], '语音识别'],
      [['', '准备', 0], ' — 准备'],
      [['拼接', '', 0.4], '拼接 0%'],
      [['', '', 50], null],
    ];
    for (const [args, line] of lines) assert.equal(progressLogLine(...args), line, JSON.stringify(args));
  });

  test('the retry hint follows seven words in their exact case', () => {
    const cases = [
      ['HTTP 429 Too Many Requests', true], ['TTS 失败', true], ['配音缓存缺失', true], ['触发限流', true],
      ['RateQuota exceeded', true], ['Throttling.User', true], ['语音合成失败', true],
      ['tts failed', false], ['ratequota', false], ['ffmpeg 退出码 1', false], ['', false],
    ];
    for (const [text, hint] of cases) assert.equal(needsRetryHint(text), hint, text);
  });
});

describe('readiness', () => {
  test('the local-engine rule', () => {
    const cases = [
      [{}, true],
      [{ asr_provider: 'local', cloud_asr: true }, true],
      [{ asr_provider: '', cloud_asr: true }, false],
      [{ cloud_asr: true }, false],
      [{ asr_provider: 'aliyun' }, false],
      [{ asr_provider: 'volcano', cloud_asr: false }, false],
      [{ asr_provider: 'whatever', cloud_asr: true }, true],
      [null, true],
    ];
    for (const [cfg, local] of cases) assert.equal(usesLocalAsr(cfg), local, JSON.stringify(cfg));
  });

  test('the chat model names the key it needs', () => {
    const cases = [
      [undefined, 'DeepSeek', 'deepseek'], ['deepseek', 'DeepSeek', 'deepseek'], ['qwen', '通义千问', 'aliyun'],
      ['zhipu', '智谱GLM', 'zhipu'], ['minimax', 'MiniMax', 'minimax'], ['mimo', '小米MiMo', 'mimo'],
      ['custom', '自定义大模型', 'custom_llm'], ['nonsense', 'DeepSeek', 'deepseek'], ['constructor', 'DeepSeek', 'deepseek'],
    ];
    for (const [provider, name, keyProvider] of cases) {
      assert.deepEqual(chatModel({ semantic: { provider } }), { name, keyProvider }, String(provider));
    }
    assert.equal(missingChatKeyTexts('通义千问').notice.startsWith('通义千问 还没配置 API Key'), true);
    assert.match(missingChatKeyTexts('DeepSeek').log, /^✗ 处理中止：DeepSeek 未配置 API Key/);
  });

  test('AI readiness and the denoise plan', () => {
    assert.match(aiReadinessReason('recording', 'v1'), /复录mp3/);
    assert.match(aiReadinessReason('minimax', ''), /还没有选定音色/);
    assert.equal(aiReadinessReason('minimax', 'v1'), null);
    const plans = [['on', true, 'on'], ['off', false, 'off'], ['auto', false, 'detect'], ['auto', true, 'keep'], [undefined, false, 'detect']];
    for (const [mode, made, plan] of plans) assert.equal(denoisePlan(mode, made), plan);
  });
});

describe('drops', () => {
  const zones = [
    { name: 'manual', rect: { left: 200, right: 600, top: 40, bottom: 100 } },
    { name: 'original', rect: { left: 610, right: 800, top: 40, bottom: 100 } },
    { name: 'clone', rect: null },
  ];

  test('only videos pass, in any case, flv included', () => {
    assert.deepEqual(videosOf(['/a.MP4', '/b.txt', '/c.flv', '/d.webm', '/mp4', '/e.mp4.txt', '/f.M4V']), ['/a.MP4', '/c.flv', '/d.webm', '/f.M4V']);
  });

  test('the zone under a point, retried in device pixels', () => {
    const cases = [
      [{ x: 300, y: 50 }, 1, 'manual'],
      [{ x: 700, y: 99 }, 1, 'original'],
      [{ x: 1400, y: 140 }, 2, 'original'], // device pixels at a ratio of 2
      [{ x: 450, y: 150 }, 1.5, 'manual'],
      [{ x: 1400, y: 140 }, 1, null],
      [{ x: 1400, y: 140 }, undefined, null],
      [{ x: 10, y: 10 }, 2, null],
    ];
    for (const [point, dpr, hit] of cases) assert.equal(zoneAt(zones, point, dpr), hit, JSON.stringify([point, dpr]));
  });

  test('the diagnostic line', () => {
    const line = dropDiagnostic({ point: { x: 700.4, y: 60.6 }, width: 1400, height: 900.2, dpr: 2, zones, hit: 'original' });
    assert.equal(line, '🔧拖放: 落点=(700,61) 窗=1400×900 dpr=2 | manual[200-600] original[610-800] clone | 命中="original"');
    assert.match(dropDiagnostic({ point: { x: 1, y: 1 }, width: 1, height: 1, dpr: 1, zones, hit: null }), /命中=""$/);
  });

  test('what a drop does', () => {
    const cases = [
      ['original', ['/a.txt'], null, { kind: 'none' }],
      ['original', ['/a.mp4', '/b.MOV', '/n.txt'], null, { kind: 'queue', mode: 'original', videos: ['/a.mp4', '/b.MOV'] }],
      ['clone', ['/a.mp4'], null, { kind: 'queue', mode: 'clone', videos: ['/a.mp4'] }],
      ['clone', ['/a.mp4', '/b.mp4'], 'no voice', { kind: 'refuseAi', reason: 'no voice', count: 2 }],
      ['manual', ['/a.mp4', '/b.mp4', '/c.mp4'], null, { kind: 'refuseMany', count: 3 }],
      [null, ['/a.mp4', '/b.txt'], null, { kind: 'load', path: '/a.mp4' }],
      ['manual', ['/a.flv'], null, { kind: 'load', path: '/a.flv' }],
    ];
    for (const [zone, paths, reason, action] of cases) assert.deepEqual(dropAction(zone, paths, reason), action, JSON.stringify([zone, paths]));
  });
});

test('batch steps', () => {
  const at = (step) => ({ ...emptyBatch(), mode: 'original', step, total: 3, done: 1 });
  assert.equal(batchLabel(at('p1')), '全自动出片 2/3');
  const cases = [
    ['p1', { errorMsg: 'boom', hasRows: true }, 'abort'],
    ['p2', { errorMsg: 'boom', hasRows: true }, 'abort'],
    ['p1', { errorMsg: null, hasRows: false }, 'skip'],
    ['p1', { errorMsg: null, hasRows: true }, 'export'],
    ['p2', { errorMsg: null, hasRows: false }, 'next'],
  ];
  for (const [step, ended, next] of cases) assert.equal(afterJob(at(step), ended), next, `${step} ${JSON.stringify(ended)}`);
});

describe('splitters', () => {
  test('stored values count within 15-85', () => {
    const cases = [['90', 50], ['15', 15], ['85', 85], ['14.9', 50], ['abc', 50], [null, 50], ['', 50], ['Infinity', 50], ['33.5', 33.5]];
    for (const [text, value] of cases) assert.equal(storedPct(text, 50), value, String(text));
  });

  // A 16:9 video; the picture area is the left column minus 2 px of border, the
  // video area has 60 px of title and controls around the picture.
  const m = { W: 1000, H: 600, oh: 2, ov: 60 };
  const r = 16 / 9;

  test('the coupling keeps the picture in the video shape', () => {
    const L = 40;
    const P = pOfL(L, m, r);
    assert.ok(Math.abs(lOfP(P, m, r) - L) < 1e-9);
    const pictureW = (L / 100) * m.W - m.oh;
    const pictureH = (P / 100) * m.H - m.ov;
    assert.ok(Math.abs(pictureW / pictureH - r) < 1e-9);
  });

  test('drags without a video move one value only, within 15-85', () => {
    assert.deepEqual(dragVertical(95, m, 0, { L: 50, P: 72 }), { L: 85, P: 72 });
    assert.deepEqual(dragHorizontal(3, null, r, { L: 50, P: 72 }), { L: 50, P: 15 });
  });

  test('drags with a video move both, holding the coupled one at its limit', () => {
    const v = dragVertical(30, m, r, { L: 50, P: 72 });
    assert.equal(v.L, 30);
    assert.ok(Math.abs(v.P - pOfL(30, m, r)) < 1e-9);
    // Wide left column: the video height would pass 85, so it is held and the width computed back.
    const wide = dragVertical(90, m, r, { L: 50, P: 72 });
    assert.equal(wide.P, 85);
    assert.ok(Math.abs(wide.L - clamp(lOfP(85, m, r))) < 1e-9);
    const low = dragHorizontal(20, m, r, { L: 50, P: 72 });
    assert.equal(low.L, 15);
    assert.ok(Math.abs(low.P - clamp(pOfL(15, m, r))) < 1e-9);
  });
});

test('shortcuts', () => {
  const key = (k, mods = {}) => ({ key: k, ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, ...mods });
  const cases = [
    [key('o'), false, 'open'], [key('O'), false, 'open'], [key('q'), false, 'quit'], [key('u'), false, 'update'],
    [key('o', { shiftKey: true }), false, null], [key('o', { altKey: true }), false, null],
    [key('o', { ctrlKey: false }), false, null], [key('o', { ctrlKey: false, metaKey: true }), false, 'open'],
    [key('v'), true, null], [key('v'), false, 'voice'], [key('z'), true, null], [key('o'), true, 'open'],
    [key('r'), false, 'recognize'], [key('k'), false, null], [key('constructor'), false, null],
  ];
  for (const [event, inField, action] of cases) assert.equal(shortcutFor(event, inField), action, JSON.stringify([event, inField]));
});

test('only fields where text is typed keep the editing keys', () => {
  const input = (type) => ({ tagName: 'INPUT', type });
  const cases = [
    [input('text'), true], [input('password'), true], [input('search'), true], [input('number'), true],
    [{ tagName: 'TEXTAREA' }, true], [{ tagName: 'DIV', isContentEditable: true }, true],
    [input('radio'), false], [input('checkbox'), false], [input('range'), false], [input('color'), false],
    [input('button'), false], [{ tagName: 'BUTTON' }, false], [{ tagName: 'BODY' }, false], [null, false],
  ];
  for (const [element, typed] of cases) assert.equal(typesText(element), typed, JSON.stringify(element));
});

test('log lines are stamped and capped at 500', () => {
  assert.match(stampedLine(new Date(2024, 0, 1, 9, 5, 3), 'x'), /^\[09:05:03\] x$/);
  const lines = [];
  for (let i = 1; i <= 501; i++) appendCapped(lines, `l${i}`);
  assert.equal(lines.length, 500);
  assert.equal(lines[0], 'l2');
  assert.equal(lines.at(-1), 'l501');
});

test('the recent list', () => {
  assert.deepEqual(withRecent('/b', ['/a', '/b', '/c']), ['/b', '/a', '/c']);
  const many = Array.from({ length: 12 }, (_, i) => `/v${i}`);
  assert.deepEqual(withRecent('/new', many), ['/new', ...many.slice(0, 9)]);
  assert.deepEqual(withRecent('/x', undefined), ['/x']);
});

test('the command-line help', () => {
  const lines = CLI_HELP.split('\n');
  assert.deepEqual(lines.slice(0, 4), ['命令行调用方式', '─'.repeat(18), '', '入口：']);
  assert.ok(lines.includes('  --sub-outline-color 描边颜色，如 #000000 [默认: 配置值]'));
  assert.ok(lines.includes('  --video / -v        输入视频文件路径'));
  assert.equal(lines.filter((l) => l.startsWith('【')).length, 7);
  assert.deepEqual(lines.slice(-2), ['  # 完整自定义', lines.at(-1)]);
  assert.match(lines.at(-1), /^ {2}\.\/zentrik-tool -v ~\/讲课\.mp4 -m clone --voice \S+ -w medium --gap 5 --sub-size 56 -o ~\/output\/$/);
});

test('the preview arguments and log line', () => {
  const base = { videoPath: '/v.mp4', timeline: [], subsA: [], voiceSource: 'minimax', voiceMode: 'clone', voiceId: 'v1', burnSubs: true, denoiseOutput: false };
  const fromRow = previewArgs({ ...base, previewPos: 12.3, selectedStart: 4.25 });
  assert.deepEqual(Object.keys(fromRow), ['videoPath', 'timeline', 'subsA', 'voiceSource', 'voiceMode', 'voiceId', 'burnSubs', 'denoiseOutput', 'startTime', 'startOrig']);
  assert.equal(fromRow.startTime, 12.3);
  assert.equal(fromRow.startOrig, 4.25);
  assert.equal(previewLogLine(fromRow), '▶ 预览启动（从 字幕 4.3s 那句起；与出片共享缓存，未合成句会触发 TTS）');
  const fromStart = previewArgs({ ...base, voiceMode: 'original', voiceId: null, previewPos: 0.4, selectedStart: null });
  assert.deepEqual([fromStart.startTime, fromStart.startOrig, fromStart.voiceId], [0, -1, '']);
  assert.equal(previewLogLine(fromStart), '▶ 预览启动（从 0.0s起；与出片共享缓存，原声逐段切割、不花钱）');
});
