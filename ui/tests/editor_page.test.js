// The subtitle editor in the page, with the fake shell: the exact arguments
// of its commands, autosave across a quick switch of videos, restore, locate,
// the line re-synthesis and the output times.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPageWith, posted, shellEmits, pagesForFile } from './harness.js';

const pages = pagesForFile();

const CONFIG = {
  voices: { mode: 'clone', source: 'minimax', minimax_current: 'v1' },
  burn_subs: true,
  gap_threshold: 1,
  recent_files: [],
  denoise: { output_mode: 'off' },
};

const SUBS = [
  { text: '第一句', start: 0.5, end: 2 },
  { text: '第二句有错字', start: 2.5, end: 4 },
  { text: '<script>window.__pwned=1</script>', start: 6, end: 7.25 },
];
const ISSUES = [{ index: 1, original: '错字', suggestion: '<img src=x onerror=window.__pwned=1>' }];

function videoInfo(path) {
  return { ok: { path, duration: 600, width: 1280, height: 720, fps: 25 } };
}

// The main window with a configuration; save_config echoes what it saves.
async function openMain({ config = CONFIG, answers = {}, handlers = {}, clock = true } = {}) {
  const p = await openPageWith(pages.browser, `${pages.base}/`, {
    label: 'main',
    clock,
    answers: {
      get_config: { ok: config },
      detect_env: { ok: { ffmpeg: { found: true }, whisper: { found: true } } },
      has_api_key: { ok: true },
      start_phase1: { ok: 'job-1' },
      load_subs_edit: { ok: null },
      load_new_times: { ok: null },
      detect_noise: { ok: false },
      ...answers,
    },
    handlers: {
      save_config: async (args) => ({ ok: args.cfg }),
      load_video: async (args) => videoInfo(args.path),
      ...handlers,
    },
  });
  await p.page.getByText('字幕 A 编辑', { exact: false }).waitFor();
  return p;
}

async function openVideo(page, path) {
  await page.evaluate((v) => { window.__answers['shell:open_file'] = { ok: v }; }, path);
  await page.getByText('📂 选择视频').click();
  await page.getByText(`已加载：${path.split('/').pop()}`, { exact: false }).first().waitFor();
}

// Phase 1 through the start button, answered with a result.
async function runPhase1(page, subs = SUBS, issues = ISSUES) {
  await page.getByText('▶ 开始处理').click();
  await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'start_phase1'));
  await shellEmits(page, 'phase://result', { job_id: 'job-1', subs, issues });
  await shellEmits(page, 'phase://finished', { job_id: 'job-1', output_path: null });
  await page.locator('.row').first().waitFor();
}

const calls = async (page, cmd) => (await posted(page)).filter((m) => m.cmd === cmd).map((m) => m.args);

describe('rows from a phase-1 result', () => {
  test('subtitle and gap rows, findings, texts shown literally', async () => {
    const p = await openMain();
    await openVideo(p.page, '/v/<img src=x onerror=window.__pwned=1>.mp4');
    await runPhase1(p.page);
    const rows = p.page.locator('.row');
    // 0-0.5 gap, line, 2-2.5 gap, line, 4-6 gap, line
    assert.equal(await rows.count(), 6);
    assert.deepEqual(await p.page.locator('.row .num').allTextContents(), ['1', '2', '3', '4', '5', '6']);
    assert.equal(await rows.nth(4).locator('.gap-label').textContent(), '间隙片段 2.0 秒');
    assert.equal(await rows.nth(5).locator('.field input').inputValue(), '<script>window.__pwned=1</script>');
    assert.equal(await rows.nth(5).locator('.time').textContent(), '00:00:06→00:00:07=1.3s');
    assert.equal(await p.page.getByText('字幕数量: 3').count(), 1);
    // The finding's panel, with the outside suggestion as text.
    await rows.nth(3).locator('.badge').hover();
    const panel = p.page.locator('.findings');
    await panel.getByText('AI 质检疑点').waitFor();
    assert.match(await panel.textContent(), /建议<img src=x onerror=window.__pwned=1>/);
    assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
    await panel.getByText('采纳建议').click();
    assert.equal(await rows.nth(3).locator('.field input').inputValue(), '第二句有<img src=x onerror=window.__pwned=1>');
    assert.equal(await rows.nth(3).locator('.badge').count(), 0);
    assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('autosave', () => {
  test('one debounced save of the video it was started for, written before another video opens', async () => {
    const p = await openMain();
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    await p.page.clock.runFor(1000);
    const first = await calls(p.page, 'save_subs_edit');
    assert.equal(first.length, 1);
    assert.equal(first[0].video, '/v/a.mp4');
    // Time stands still unless the test moves it, however slow the machine.
    await p.page.clock.pauseAt(await p.page.evaluate(() => Date.now() + 10));
    const input = p.page.locator('.row').nth(1).locator('.field input');
    await input.fill('第一句改');
    await input.press('End');
    await input.pressSequentially('了');
    await p.page.clock.runFor(500);
    await input.pressSequentially('吗');
    await p.page.clock.runFor(500);
    assert.equal((await calls(p.page, 'save_subs_edit')).length, 1, 'every change restarts the 800 ms');
    await p.page.clock.resume();
    // Another video opens at once: the pending save of a.mp4 is written before it loads.
    await openVideo(p.page, '/v/b.mp4');
    const log = (await posted(p.page)).filter((m) => ['save_subs_edit', 'load_video'].includes(m.cmd));
    assert.deepEqual(log.map((m) => [m.cmd, m.args.video ?? m.args.path]), [
      ['load_video', '/v/a.mp4'], ['save_subs_edit', '/v/a.mp4'], ['save_subs_edit', '/v/a.mp4'], ['load_video', '/v/b.mp4'],
    ]);
    const saved = JSON.parse(log[2].args.data);
    assert.equal(saved.rows[1].text, '第一句改了吗');
    assert.deepEqual(Object.keys(saved), ['rows', 'voiceMode', 'voiceSource']);
    await p.page.clock.runFor(2000);
    assert.equal((await calls(p.page, 'save_subs_edit')).length, 2, 'nothing saved for b.mp4, which has no rows');
    await p.close();
  });

  test('a save pending when another video is loaded by the flows never lands in that video', async () => {
    let releaseLoad;
    const p = await openMain({
      handlers: {
        load_video: async (args) => {
          if (args.path === '/v/b.mp4') await new Promise((r) => { releaseLoad = r; });
          return videoInfo(args.path);
        },
      },
    });
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    await p.page.clock.runFor(1000);
    await p.page.locator('.row').nth(1).locator('.field input').fill('改');
    // b.mp4 starts loading and hangs: a.mp4's edit is written at once, the list empties.
    await p.page.evaluate(() => { window.__answers['shell:open_file'] = { ok: '/v/b.mp4' }; });
    await p.page.getByText('📂 选择视频').click();
    await p.page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'load_video' && m.args.path === '/v/b.mp4'));
    await p.page.clock.runFor(2000);
    releaseLoad();
    await p.page.getByText('已加载：b.mp4', { exact: false }).first().waitFor();
    await p.page.clock.runFor(2000);
    const saves = await calls(p.page, 'save_subs_edit');
    assert.deepEqual(saves.map((s) => s.video), ['/v/a.mp4', '/v/a.mp4']);
    assert.equal(JSON.parse(saves[1].data).rows[1].text, '改');
    await p.close();
  });
});

describe('restore', () => {
  const edit = {
    rows: [
      { isGap: false, text: '已编辑', start: 0, end: 1.5, checked: true, speed: 1, muted: 'x', aiMuted: true, hidden: false, baseText: '原文' },
      { isGap: true, text: '', start: 1.5, end: 3, checked: false, speed: 500, muted: false, aiMuted: false, hidden: false },
      { isGap: false, text: 42, start: 3, end: 4 },
      { isGap: false, text: '倒着', start: 5, end: 4 },
      { isGap: false, text: '第二句', start: 3, end: 4.5, checked: true, speed: 1, muted: true, aiMuted: false, hidden: true, suspects: [{ original: '二', suggestion: null }, 'bad'] },
    ],
    voiceMode: 'original',
    voiceSource: 'edge_tts',
    denoiseOutput: true,
    previewPos: 12.5,
  };

  test('settings first, then the checked rows; invalid rows are left out', async () => {
    const config = { ...CONFIG, denoise: { output_mode: 'auto' } };
    const p = await openMain({ config, answers: { load_subs_edit: { ok: JSON.stringify(edit) } } });
    await openVideo(p.page, '/v/a.mp4');
    await p.page.getByText('检测到字幕缓存，正在加载 2 句…').waitFor();
    await p.page.clock.runFor(100);
    await p.page.locator('.row').first().waitFor();
    await p.page.clock.runFor(1000);
    await p.page.getByText('已恢复上次编辑的字幕（2 句），无需重新识别', { exact: false }).waitFor();
    assert.equal(await p.page.getByText('检测到字幕缓存', { exact: false }).count(), 0);
    const order = (await posted(p.page)).filter((m) => m.kind === 'invoke').map((m) => m.cmd);
    const at = (cmd, from = 0) => order.indexOf(cmd, from);
    const load = at('load_subs_edit');
    assert.ok(at('load_video') < load);
    assert.ok(at('save_config', load) > load, 'the voice mode and source are saved after the edit was read');
    const saved = (await calls(p.page, 'save_config')).at(-1).cfg;
    assert.deepEqual([saved.voices.mode, saved.voices.source], ['original', 'edge_tts']);
    assert.deepEqual(await p.page.locator('.row .field input').evaluateAll((els) => els.map((e) => e.value)), ['已编辑', '', '第二句']);
    // The restored flags stand: the mode change happened before the rows arrived.
    const written = await calls(p.page, 'save_subs_edit');
    const rows = JSON.parse(written.at(-1).data).rows;
    assert.deepEqual(rows.map((r) => [r.muted, r.aiMuted, r.speed, r.suspects]), [
      [false, true, 1, undefined], [false, false, 99, undefined], [true, false, 1, [{ original: '二', suggestion: null }]],
    ]);
    assert.equal(JSON.parse(written.at(-1).data).previewPos, 12.5);
    assert.equal(JSON.parse(written.at(-1).data).denoiseOutput, true);
    assert.deepEqual(await calls(p.page, 'detect_noise'), [], 'the restored denoise choice stands');
    await p.close();
  });

  test('a restore still reading when another video opens is dropped', async () => {
    let releaseA;
    const p = await openMain({
      handlers: {
        load_subs_edit: async (args) => {
          if (args.video !== '/v/a.mp4') return { ok: null };
          await new Promise((r) => { releaseA = r; });
          return { ok: JSON.stringify(edit) };
        },
      },
    });
    await p.page.evaluate(() => { window.__answers['shell:open_file'] = { ok: '/v/a.mp4' }; });
    await p.page.getByText('📂 选择视频').click();
    await p.page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'load_subs_edit'));
    await openVideo(p.page, '/v/b.mp4');
    releaseA();
    await p.page.clock.runFor(2000);
    assert.equal(await p.page.locator('.row').count(), 0);
    assert.equal(await p.page.getByText('检测到字幕缓存', { exact: false }).count(), 0);
    assert.deepEqual(await calls(p.page, 'save_subs_edit'), []);
    const mode = (await calls(p.page, 'save_config')).map((a) => a.cfg.voices.mode);
    assert.ok(!mode.includes('original'), 'the old video\'s voice mode is not applied');
    await p.close();
  });

  test('a saved edit that cannot be read leaves the editor empty', async () => {
    const p = await openMain({ answers: { load_subs_edit: { ok: '{"rows": [' } } });
    await openVideo(p.page, '/v/a.mp4');
    await p.page.clock.runFor(1000);
    await p.page.getByText('点底部「开始处理」生成字幕', { exact: false }).waitFor();
    assert.equal(await p.page.locator('.row').count(), 0);
    await p.close();
  });
});

function longLecture(n) {
  const subs = [];
  for (let i = 0; i < n; i += 1) subs.push({ text: `第${i + 1}句`, start: i * 3, end: i * 3 + 2 });
  return subs;
}

describe('locate', () => {
  test('the nearest row is highlighted, selected and scrolled into the middle', async () => {
    const p = await openMain();
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page, longLecture(400), []);
    // The 300th line starts at 897 s; with the gaps before it, it is row 599.
    await shellEmits(p.page, 'subtitle://locate', 897.03);
    await p.page.clock.runFor(200);
    const row = p.page.locator('.row.highlighted');
    await row.waitFor();
    assert.equal(await row.locator('.num').textContent(), '599');
    await p.page.waitForFunction(() => {
      const el = document.querySelector('.row.highlighted');
      const list = document.querySelector('.list').getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return Math.abs((r.top + r.bottom) / 2 - (list.top + list.bottom) / 2) < 30;
    });
    await shellEmits(p.page, 'subtitle://locate', 897.1);
    assert.equal(await p.page.locator('.row.highlighted .num').textContent(), '599', 'a request 0.07 s away changes nothing');
    await p.close();
  });
});

describe('line re-synthesis', () => {
  test('confirm sends the rows as they are and plays the answer', async () => {
    let answer = { ok: '/w/配音/tts_k_dn.mp3' };
    const p = await openMain({ handlers: { synth_line_audio: async () => answer } });
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    const row = p.page.locator('.row').nth(1);
    const input = row.locator('.field input');
    await input.fill('第一句 新');
    await row.locator('.confirm').click();
    await p.page.waitForFunction(() => document.querySelector('.line-audio').src.includes('tts_k_dn'));
    const [args] = await calls(p.page, 'synth_line_audio');
    assert.deepEqual(Object.keys(args), ['videoPath', 'timeline', 'subsA', 'voiceSource', 'voiceId', 'denoiseOutput', 'start', 'text']);
    assert.equal(args.videoPath, '/v/a.mp4');
    assert.deepEqual([args.voiceSource, args.voiceId, args.denoiseOutput, args.start, args.text], ['minimax', 'v1', false, 0.5, '第一句 新']);
    assert.deepEqual(args.subsA[0], { text: '第一句 新', start: 0.5, end: 2 });
    assert.deepEqual(args.timeline[0], { kind: 'gap', start: 0, end: 0.5, text: null, enabled: true, speed: 1, muted: true, ai_muted: true, sub_hidden: false });
    assert.equal(await p.page.evaluate(() => document.querySelector('.line-audio').src), 'http://127.0.0.1:9/s3cret/w/%E9%85%8D%E9%9F%B3/tts_k_dn.mp3');
    assert.equal(await row.locator('.confirm').count(), 0, 'the edit is accepted');
    answer = { err: 'tts: 429 限流' };
    await input.fill('再改');
    await row.locator('.confirm').click();
    await p.page.getByText('这句重合成失败：tts: 429 限流').waitFor();
    assert.equal(await row.locator('.confirm').count(), 1, 'a failed synthesis keeps the row dirty');
    await p.close();
  });
});

describe('output times', () => {
  test('refresh arguments, the synthesis question, progress and the split-row span', async () => {
    const times = [
      { orig_start: 0, orig_end: 0.5, new_start: 0, new_end: 0.5 },
      { orig_start: 0.5, orig_end: 1.2, new_start: 0.5, new_end: 1.4 },
      { orig_start: 1.2, orig_end: 2, new_start: 1.4, new_end: 125.25 },
    ];
    const answers = [{ ok: { status: 'confirm', need_synth: 4, total: 7, times: null } }];
    let release;
    const p = await openMain({
      handlers: {
        refresh_new_times: async () => {
          if (answers.length) return answers.shift();
          await new Promise((r) => { release = r; });
          return { ok: { status: 'done', need_synth: 4, total: 7, times } };
        },
      },
    });
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    await p.page.getByText('显示新时间').click();
    await p.page.getByText('重新计算新时间').waitFor();
    assert.match(await p.page.locator('.question').textContent(), /本次有 4 段字幕改动.*其余 3 段命中缓存/);
    await p.page.getByText('继续合成').click();
    await p.page.waitForFunction(() => window.__posted.filter((m) => m.cmd === 'refresh_new_times').length === 2);
    await shellEmits(p.page, 'new_times://progress', { done: 2, total: 7 });
    await p.page.getByText('正在重新计算新时间（2/7）').waitFor();
    release();
    await p.page.getByText('✓ 新时间已更新（AI声，共 3 段）', { exact: false }).waitFor();
    const args = await calls(p.page, 'refresh_new_times');
    assert.deepEqual(Object.keys(args[0]), ['videoPath', 'timeline', 'subsA', 'voiceSource', 'voiceId', 'burnSubs', 'denoiseOutput', 'maxAutoSynth']);
    assert.deepEqual(args.map((a) => a.maxAutoSynth), [3, 1000000]);
    assert.equal(await p.page.locator('.row').nth(1).locator('.time').textContent(), '00:00:00→00:02:05=124.8s');
    assert.equal(await p.page.locator('.row').nth(3).locator('.time').textContent(), '00:00:02→00:00:04=1.5s', 'no span: the source span');
    // An edit shows the refresh button; nothing refreshes by itself.
    await p.page.locator('.row').nth(3).locator('.field input').fill('改');
    await p.page.clock.runFor(300);
    await p.page.getByText('↻ 有改动·刷新').waitFor();
    assert.equal((await calls(p.page, 'refresh_new_times')).length, 2);
    await shellEmits(p.page, 'new_times://progress', { done: 9, total: 9 });
    assert.equal(await p.page.getByText('正在重新计算新时间', { exact: false }).count(), 0, 'progress without a refresh is ignored');
    await p.close();
  });
});

describe('gap threshold', () => {
  test('the field re-ticks gaps and is saved once, debounced; a re-read keeps manual ticks', async () => {
    const p = await openMain();
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    const ticks = () => p.page.locator('.row .tick').evaluateAll((els) => els.map((e) => e.checked));
    assert.deepEqual(await ticks(), [true, true, true, true, false, true]);
    const field = p.page.locator('.threshold');
    await field.fill('3');
    assert.deepEqual(await ticks(), [true, true, true, true, true, true]);
    await field.fill('0');
    assert.deepEqual(await ticks(), [false, true, false, true, false, true]);
    const before = (await calls(p.page, 'save_config')).length;
    await p.page.clock.runFor(1000);
    const saves = (await calls(p.page, 'save_config')).slice(before);
    assert.deepEqual(saves.map((a) => a.cfg.gap_threshold), [0]);
    await p.page.locator('.row').nth(0).locator('.tick').click();
    // preview://closed re-reads the configuration (which here still says 1).
    await shellEmits(p.page, 'preview://closed', 3.5);
    await p.page.waitForFunction(() => window.__posted.filter((m) => m.cmd === 'get_config').length >= 3);
    await p.page.clock.runFor(100);
    assert.deepEqual(await ticks(), [true, true, false, true, false, true]);
    await p.close();
  });
});

describe('row actions', () => {
  test('click plays the span, controls do not count as a click, arrows move shared boundaries', async () => {
    const p = await openMain();
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    const rows = p.page.locator('.row');
    const gap = rows.nth(4);
    const speed = gap.locator('input.speed');
    await speed.fill('2.5');
    await speed.press('Enter');
    await gap.locator('.gap-label').click();
    assert.equal(await gap.locator('.num').textContent(), '⏸');
    assert.equal(await p.page.evaluate(() => document.querySelector('video').playbackRate), 2.5);
    await rows.nth(1).locator('.tick').click();
    await rows.nth(1).locator('.icon').first().click();
    assert.equal(await gap.locator('.num').textContent(), '⏸', 'the tick and the toggle left the active row alone');
    assert.deepEqual(await rows.nth(1).locator('.tick').isChecked(), false);
    await speed.fill('150');
    await speed.press('Enter');
    assert.equal(await speed.inputValue(), '99');
    // → on the first subtitle row moves its end and the gap's start by 0.5 s.
    await rows.nth(1).locator('.arrow').nth(1).click();
    assert.equal(await rows.nth(1).locator('.time').textContent(), '00:00:00→00:00:02=2.0s');
    assert.equal(await rows.nth(2).locator('.gap-label').textContent(), '间隙片段 0.0 秒');
    assert.equal(await rows.nth(0).locator('.arrow').first().isDisabled(), true);
    assert.equal(await rows.nth(5).locator('.arrow').nth(1).isDisabled(), true);
    await p.close();
  });

  test('the voice mode re-mutes every row; recording hides the AI parts; the filters', async () => {
    const p = await openMain();
    await openVideo(p.page, '/v/a.mp4');
    await runPhase1(p.page);
    const rows = p.page.locator('.row');
    assert.equal(await rows.nth(1).locator('.icon.ai').count(), 1);
    assert.equal(await rows.nth(0).locator('.icon.ai.invisible').count(), 1, 'a blank gap has no AI toggle');
    await p.page.getByText('原声', { exact: true }).click();
    await p.page.getByText('切换声音模式：原声', { exact: false }).waitFor();
    assert.equal(await p.page.locator('.row .icon.off').count(), 0, 'nothing muted in the mode original');
    assert.equal(await p.page.locator('.row .icon.ai').count(), 0);
    await p.page.getByText('复录MP3', { exact: true }).click();
    await p.page.getByText('切换声音模式：复录MP3', { exact: false }).waitFor();
    assert.equal(await p.page.getByText('▶ 预览').count(), 0);
    assert.equal(await p.page.getByText('显示新时间').count(), 0);
    // Search and the suspect filter, with the snapshot.
    await p.page.getByPlaceholder('字幕搜索').fill('第二');
    assert.deepEqual(await p.page.locator('.row .num').allTextContents(), ['4']);
    await p.page.getByPlaceholder('字幕搜索').fill('无此句');
    await p.page.getByText('没有包含「无此句」的字幕。').waitFor();
    await p.page.getByTitle('清空').click();
    await p.page.getByText('疑似', { exact: true }).click();
    assert.deepEqual(await p.page.locator('.row .num').allTextContents(), ['4']);
    await rows.nth(0).locator('.badge').hover();
    await p.page.getByText('本行无误').click();
    assert.deepEqual(await p.page.locator('.row .num').allTextContents(), ['4'], 'kept while the filter is on');
    await p.page.getByText('疑似', { exact: true }).click();
    await p.page.getByText('疑似', { exact: true }).click();
    await p.page.getByText('没有匹配的疑似字幕行。').waitFor();
    await p.close();
  });
});
