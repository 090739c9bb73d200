// The main window in Chromium with the fake shell: exact command calls, the
// flows' questions, jobs, shortcuts, splitters and the log.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openPageInTurn, posted, shellEmits, pagesForFile } from './harness.js';

const pages = pagesForFile();

const VIDEO = '/home/u/课程/讲课 1.mp4';
const INFO = { path: VIDEO, duration: 3725.4, width: 1920, height: 1080, fps: 30 };
const CONFIG = {
  version: 1,
  gap_threshold: 1.0,
  recent_files: ['/old/a.mp4'],
  burn_subs: true,
  voices: { mode: 'original', source: 'minimax', minimax_current: 'voice-7' },
  denoise: { asr_enabled: true, output_mode: 'off' },
  semantic: { provider: 'deepseek' },
  whisper: { model_size: 'small' },
};
const ENV = { ffmpeg: { found: true }, whisper: { found: true } };

// Answers by command name; a list answers its entries in turn (the last one repeats).
async function mainPage(answers = {}, config = CONFIG) {
  const fixed = {
    get_config: { ok: config },
    save_config: { ok: config },
    detect_env: { ok: ENV },
    load_video: { ok: INFO },
    has_api_key: { ok: true },
    'shell:open_file': { ok: VIDEO },
    ...answers,
  };
  const sequences = Object.fromEntries(Object.entries(fixed).filter(([, v]) => Array.isArray(v)));
  const single = Object.fromEntries(Object.entries(fixed).filter(([, v]) => !Array.isArray(v)));
  const p = await openPageInTurn(pages.browser, `${pages.base}/`, { label: 'main', answers: single, sequences });
  await p.page.getByText('视频加载').waitFor();
  return p;
}

async function calls(page, name) {
  return (await posted(page)).filter((m) => (m.kind === 'invoke' ? m.cmd : `shell:${m.op}`) === name);
}

async function waitForCall(page, name, count = 1) {
  await page.waitForFunction(
    ([n, c]) => window.__posted.filter((m) => (m.kind === 'invoke' ? m.cmd : `shell:${m.op}`) === n).length >= c,
    [name, count],
  );
  return calls(page, name);
}

const logText = (page) => page.locator('.log-box').innerText();

async function waitLog(page, text) {
  await page.locator('.log-box').getByText(text, { exact: false }).first().waitFor();
}

async function openVideo(page) {
  await page.getByRole('button', { name: '📂 选择视频' }).click();
  await waitLog(page, '已加载：');
}

describe('opening a video', () => {
  test('the file dialog, load_video, the recent list re-read before it is saved', async () => {
    const fresh = { ...CONFIG, recent_files: [VIDEO, '/old/a.mp4', '/old/b.mp4'] };
    const p = await mainPage({ get_config: [{ ok: CONFIG }, { ok: fresh }] });
    await openVideo(p.page);
    const [dialog] = await calls(p.page, 'shell:open_file');
    assert.deepEqual(dialog, {
      kind: 'shell', op: 'open_file', title: '选择视频', directory: false,
      filters: [{ name: '视频', extensions: ['mp4', 'mov', 'mkv', 'avi', 'm4v', 'webm'] }],
    });
    assert.deepEqual((await calls(p.page, 'load_video')).map((m) => m.args), [{ path: VIDEO }]);
    const [save] = await waitForCall(p.page, 'save_config');
    // The back end's own list (read back after load_video) is the base of the saved one.
    assert.deepEqual(save.args.cfg.recent_files, [VIDEO, '/old/a.mp4', '/old/b.mp4']);
    const order = (await posted(p.page)).map((m) => m.cmd || m.op);
    assert.ok(order.lastIndexOf('get_config') > order.indexOf('load_video'));
    assert.ok(order.indexOf('save_config') > order.lastIndexOf('get_config'));
    await p.page.getByText('1920×1080 · 62:05 · 30fps').waitFor();
    assert.match(await logText(p.page), /已加载：讲课 1\.mp4（1920×1080）/);
    await p.page.locator('.toast-ok', { hasText: '已加载：讲课 1.mp4' }).waitFor();
    assert.deepEqual((await waitForCall(p.page, 'load_subs_edit')).map((m) => m.args), [{ video: VIDEO }]);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('a failed load logs and shows the error', async () => {
    const p = await mainPage({ load_video: { err: '无法读取视频：坏文件' } });
    await p.page.getByRole('button', { name: '📂 选择视频' }).click();
    await waitLog(p.page, '✗ 加载失败：无法读取视频：坏文件');
    await p.page.locator('.toast-err', { hasText: '无法读取视频：坏文件' }).waitFor();
    await p.close();
  });

  test('the recent files of the menu', async () => {
    const p = await mainPage();
    await p.page.getByText('文件', { exact: true }).click();
    await p.page.getByText('最近打开文件').hover();
    await p.page.getByText('a.mp4', { exact: true }).click();
    assert.deepEqual((await waitForCall(p.page, 'load_video')).map((m) => m.args), [{ path: '/old/a.mp4' }]);
    await p.close();
    const empty = await mainPage({}, { ...CONFIG, recent_files: [] });
    await empty.page.getByText('文件', { exact: true }).click();
    await empty.page.getByText('最近打开文件').hover();
    // Greyed and inert: it reads as disabled, and a click does nothing.
    await empty.page.getByRole('menuitem', { name: '(无)', disabled: true }).click({ force: true });
    assert.equal((await calls(empty.page, 'load_video')).length, 0);
    await empty.close();
  });
});

describe('the denoise question', () => {
  const cases = [
    { answer: true, log: '已启用本视频的出片降噪' },
    { answer: false, log: '保持原声不降噪' },
    { answer: null, log: '保持原声不降噪' },
  ];
  for (const c of cases) {
    test(`answered ${c.answer}`, async () => {
      const auto = { ...CONFIG, denoise: { output_mode: 'auto' } };
      const p = await mainPage({ detect_noise: { ok: true }, 'shell:ask': { ok: c.answer } }, auto);
      await openVideo(p.page);
      await waitLog(p.page, c.log);
      const [noise] = await calls(p.page, 'detect_noise');
      assert.deepEqual(noise.args, { videoPath: VIDEO });
      const [ask] = await calls(p.page, 'shell:ask');
      assert.equal(ask.title, '建议启用出片降噪');
      assert.deepEqual([ask.okLabel, ask.cancelLabel], ['启用降噪', '保持原声']);
      assert.match(await logText(p.page), /检测到背景噪音偏高（句间停顿处也不安静）/);
      await p.close();
    });
  }
});

describe('starting phase 1', () => {
  test('without a video: a notice', async () => {
    const p = await mainPage();
    assert.equal(await p.page.getByRole('button', { name: '▶ 开始处理' }).isDisabled(), true);
    await p.close();
  });

  const refusals = [
    {
      name: 'the local engine is missing',
      config: { ...CONFIG, asr_provider: 'local', cloud_asr: true },
      answers: { detect_env: { ok: { ffmpeg: { found: true }, whisper: { found: false } } } },
      notice: '本地语音识别引擎未下载',
      log: '✗ 处理中止：本地识别引擎未下载',
    },
    {
      name: 'AI voice without a voice',
      config: { ...CONFIG, voices: { mode: 'clone', source: 'minimax' } },
      notice: '当前声音来源还没有选定音色',
      log: '✗ 开始处理中止：当前声音来源还没有选定音色',
    },
    {
      name: 'the chosen chat model has no key',
      config: { ...CONFIG, semantic: { provider: 'qwen' } },
      answers: { has_api_key: { ok: false } },
      notice: '通义千问 还没配置 API Key',
      log: '✗ 处理中止：通义千问 未配置 API Key',
      keyProvider: 'aliyun',
    },
  ];
  for (const c of refusals) {
    test(`refused: ${c.name}`, async () => {
      const p = await mainPage(c.answers, c.config);
      await openVideo(p.page);
      await p.page.getByRole('button', { name: '▶ 开始处理' }).click();
      await p.page.locator('.toast-err', { hasText: c.notice }).waitFor();
      await waitLog(p.page, c.log);
      if (c.keyProvider) assert.deepEqual((await calls(p.page, 'has_api_key')).map((m) => m.args), [{ provider: c.keyProvider }]);
      assert.equal((await calls(p.page, 'start_phase1')).length, 0);
      await p.close();
    });
  }

  test('a cloud engine needs no local engine, and the chat model of the configuration is asked for its key', async () => {
    const cfg = { ...CONFIG, asr_provider: '', cloud_asr: true, semantic: { provider: 'custom' } };
    const p = await mainPage({ start_phase1: { ok: 'job-1' }, detect_env: { ok: { ffmpeg: { found: true }, whisper: { found: false } } } }, cfg);
    await openVideo(p.page);
    await p.page.getByRole('button', { name: '▶ 开始处理' }).click();
    const [start] = await waitForCall(p.page, 'start_phase1');
    assert.deepEqual(start.args, { videoPath: VIDEO, voiceId: 'voice-7', autoApply: false });
    assert.deepEqual((await calls(p.page, 'has_api_key')).map((m) => m.args), [{ provider: 'custom_llm' }]);
    await p.close();
  });

  const cacheCases = [
    { answer: true, starts: 0, log: '已使用字幕缓存，跳过识别与清洗' },
    { answer: false, starts: 1, log: '用户选择重新清洗，将覆盖当前字幕' },
    { answer: null, starts: 0, log: null },
  ];
  for (const c of cacheCases) {
    test(`the cache question answered ${c.answer}`, async () => {
      const saved = JSON.stringify({ rows: [{ isGap: false, text: '旧字幕', start: 0, end: 1, checked: true, speed: 1, muted: false, aiMuted: false, hidden: false }], voiceMode: 'original', voiceSource: 'minimax' });
      const p = await mainPage({ load_subs_edit: { ok: saved }, 'shell:ask': { ok: c.answer }, start_phase1: { ok: 'job-1' } }, { ...CONFIG, semantic: { provider: 'zhipu' } });
      await openVideo(p.page);
      await p.page.getByRole('button', { name: '▶ 开始处理' }).click();
      const [ask] = await waitForCall(p.page, 'shell:ask');
      assert.equal(ask.title, '检测到字幕缓存');
      assert.deepEqual([ask.okLabel, ask.cancelLabel], ['用缓存', '重新清洗']);
      assert.match(ask.message, /【重新清洗】重新识别 \+ 智谱GLM 清洗，会覆盖当前字幕。$/);
      if (c.log) await waitLog(p.page, c.log);
      else await p.page.waitForTimeout(300);
      assert.equal((await calls(p.page, 'start_phase1')).length, c.starts);
      const text = await logText(p.page);
      if (c.answer === null) assert.doesNotMatch(text, /字幕缓存，跳过|重新清洗，将覆盖/);
      await p.close();
    });
  }
});

describe('following a job', () => {
  async function started(answers = {}) {
    const p = await mainPage({ start_phase1: { ok: 'job-1' }, ...answers });
    await openVideo(p.page);
    await p.page.getByRole('button', { name: '▶ 开始处理' }).click();
    await waitForCall(p.page, 'start_phase1');
    await p.page.getByRole('button', { name: '⏸ 暂停' }).waitFor();
    return p;
  }

  test('progress, late events of another job, the result and the end', async () => {
    const p = await started();
    await shellEmits(p.page, 'phase://progress', { job_id: 'job-1', stage: 'asr', pct: 42.4, msg: '识别中' });
    await shellEmits(p.page, 'phase://progress', { job_id: 'job-old', stage: 'mux', pct: 99, msg: '旧任务' });
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-old', output_path: '/old/out.mp4' });
    await waitLog(p.page, '语音识别 — 识别中 42%');
    await p.page.locator('.job-card', { hasText: '语音识别…' }).waitFor();
    assert.equal(await p.page.locator('.controlbar .pct').innerText(), '42%');
    assert.doesNotMatch(await logText(p.page), /旧任务|old\/out/);
    await shellEmits(p.page, 'phase://result', { job_id: 'job-1', subs: [], issues: [] });
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-1', output_path: null });
    await p.page.getByRole('button', { name: '▶ 开始处理' }).waitFor();
    // A result is in: no second phase 1 until something changes.
    assert.equal(await p.page.getByRole('button', { name: '▶ 开始处理' }).isDisabled(), true);
    assert.equal(await p.page.locator('.controlbar .stage').innerText(), '完成');
    assert.equal(await p.page.locator('.success-card').count(), 0);
    await p.close();
  });

  test('an output opens the success card; the result buttons open the output', async () => {
    const p = await started();
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-1', output_path: '/home/u/课程/讲课 1_原声.mp4' });
    await p.page.locator('.success-card', { hasText: '处理完成' }).waitFor();
    await waitLog(p.page, '✓ 已出片：/home/u/课程/讲课 1_原声.mp4');
    await p.page.locator('.success-card').getByRole('button', { name: '关闭' }).click();
    await p.page.getByRole('button', { name: '📺 打开结果视频' }).click();
    await p.page.getByRole('button', { name: '📂 打开目录' }).click();
    assert.deepEqual((await waitForCall(p.page, 'open_result')).map((m) => m.args), [{ path: '/home/u/课程/讲课 1_原声.mp4' }]);
    assert.deepEqual((await waitForCall(p.page, 'open_dir')).map((m) => m.args), [{ path: '/home/u/课程/讲课 1_原声.mp4' }]);
    await p.close();
  });

  const errors = [
    { text: 'MiniMax 返回 429 Too Many Requests', hint: true },
    { text: 'tts provider failed', hint: false },
  ];
  for (const c of errors) {
    test(`an error ${c.hint ? 'with' : 'without'} the retry hint`, async () => {
      const p = await started();
      await shellEmits(p.page, 'phase://error', { job_id: 'job-1', msg: c.text });
      await waitLog(p.page, `✗ ${c.text}`);
      await p.page.locator('.controlbar .error', { hasText: c.text }).waitFor();
      await p.page.locator('.toast-err', { hasText: c.text }).waitFor();
      assert.equal((await logText(p.page)).includes('💡 可「重新编辑」字幕后再点「确认并继续」重试'), c.hint);
      await p.close();
    });
  }

  test('pause, resume and stop', async () => {
    const p = await started();
    await p.page.getByRole('button', { name: '⏸ 暂停' }).click();
    await p.page.locator('.job-card.paused', { hasText: '已暂停…' }).waitFor();
    await p.page.getByText('点「继续」恢复，或「终止」结束').waitFor();
    await p.page.getByRole('button', { name: '▶ 继续' }).click();
    await p.page.getByRole('button', { name: '⏸ 暂停' }).waitFor();
    await p.page.getByRole('button', { name: '⏹ 终止' }).click();
    await p.page.getByRole('button', { name: '⏹ 终止中…' }).waitFor();
    await p.page.locator('.stop-card', { hasText: '⏹ 正在终止…' }).waitFor();
    assert.deepEqual(
      (await posted(p.page)).filter((m) => ['set_paused', 'cancel_job'].includes(m.cmd)).map((m) => [m.cmd, m.args]),
      [['set_paused', { paused: true }], ['set_paused', { paused: false }], ['cancel_job', {}]],
    );
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-1', output_path: null });
    await p.page.getByRole('button', { name: '▶ 开始处理' }).waitFor();
    assert.equal(await p.page.locator('.stop-card').count(), 0);
    const text = await logText(p.page);
    for (const line of ['⏸ 已暂停（将在当前步骤的下一个检查点停住）', '▶ 已继续', '⏹ 已点击终止：将在当前步骤完成后停下并收尾…']) {
      assert.ok(text.includes(line), line);
    }
    await p.close();
  });

  test('the log keeps the last 500 lines', async () => {
    const p = await started();
    await p.page.evaluate(() => {
      for (let i = 1; i <= 520; i++) window.__zntk_event('phase://progress', { job_id: 'job-1', stage: 'asr', pct: 0, msg: `m${i}` });
    });
    await waitLog(p.page, 'm520');
    const lines = await p.page.locator('.log-line').allInnerTexts();
    assert.equal(lines.length, 500);
    assert.match(lines.at(-1), /语音识别 — m520$/);
    assert.match(lines[0], /语音识别 — m21$/);
    await p.close();
  });
});

describe('the window', () => {
  test('a failed configuration read shows the start failure and retries', async () => {
    const p = await openPage(pages.browser, `${pages.base}/`, { label: 'main', answers: { get_config: { err: 'config: 配置文件损坏（第 3 行）' } } });
    await p.page.getByText('启动失败').waitFor();
    await p.page.getByText('config: 配置文件损坏（第 3 行）').waitFor();
    await p.page.evaluate(() => { window.__answers.get_config = { ok: { recent_files: [] } }; });
    await p.page.getByRole('button', { name: '重试' }).click();
    await p.page.getByText('视频加载').waitFor();
    await p.close();
  });

  test('shortcuts: Ctrl+O opens, Ctrl+R does not reload, Ctrl+V in a text field pastes', async () => {
    const p = await mainPage({ 'shell:open_file': { ok: null } });
    await p.page.keyboard.press('Control+o');
    await waitForCall(p.page, 'shell:open_file');
    await p.page.keyboard.press('Control+Shift+O');
    await p.page.evaluate(() => { window.__stillHere = true; });
    await p.page.keyboard.press('Control+r');
    await p.page.waitForTimeout(300);
    assert.equal(await p.page.evaluate(() => window.__stillHere), true);
    assert.equal((await calls(p.page, 'shell:open_file')).length, 1);
    // A text field keeps its editing keys.
    const prevented = await p.page.evaluate(() => {
      const field = document.createElement('input');
      document.body.append(field);
      field.focus();
      const keys = ['v', 'c', 'x', 'a', 'z'].map((key) => {
        const e = new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true });
        field.dispatchEvent(e);
        return e.defaultPrevented;
      });
      const outside = new KeyboardEvent('keydown', { key: 'v', ctrlKey: true, bubbles: true, cancelable: true });
      field.blur();
      document.body.dispatchEvent(outside);
      field.remove();
      return { keys, outside: outside.defaultPrevented };
    });
    assert.deepEqual(prevented, { keys: [false, false, false, false, false], outside: true });
    await p.close();
  });

  test('the help menu: about, command-line help, fees', async () => {
    const p = await mainPage();
    await p.page.getByText('帮助', { exact: true }).click();
    await p.page.getByText('关于我们').click();
    await p.page.getByText('基于 Whisper + DeepSeek + MiniMax 的智能视频剪辑工具').waitFor();
    await p.page.getByRole('button', { name: '确定' }).click();
    await p.page.keyboard.press('Control+h');
    await p.page.getByText('--sub-outline-color 描边颜色').waitFor();
    await p.page.locator('.overlay').click({ position: { x: 5, y: 5 } });
    assert.equal(await p.page.locator('.overlay').count(), 0);
    await p.page.getByText('帮助', { exact: true }).click();
    await p.page.getByText('小心费用').click();
    assert.deepEqual((await waitForCall(p.page, 'open_url')).map((m) => m.args), [{ path: '/fees' }]);
    await p.close();
  });

  test('the vertical splitter, stored as a whole number; a stored 90 reads as 50', async () => {
    const p = await mainPage();
    await p.page.evaluate(() => localStorage.setItem('zntk.leftPct', '90'));
    await p.page.reload();
    await p.page.getByText('视频加载').waitFor();
    const widthPct = () => p.page.evaluate(() => document.querySelector('.left-col').style.width);
    assert.equal(await widthPct(), '50%');
    const box = await p.page.locator('.splitter.vertical').boundingBox();
    const work = await p.page.locator('.work').boundingBox();
    await p.page.mouse.move(box.x + 4, box.y + 100);
    await p.page.mouse.down();
    await p.page.mouse.move(work.x + work.width * 0.333, box.y + 120, { steps: 4 });
    await p.page.mouse.up();
    assert.ok(Math.abs(parseFloat(await widthPct()) - 33.3) < 0.2, await widthPct());
    const stored = await p.page.evaluate(() => [localStorage.getItem('zntk.leftPct'), localStorage.getItem('zntk.previewPct')]);
    assert.deepEqual(stored, ['33', '72']);
    await p.close();
  });

  test('outside text shows as text', async () => {
    const evil = '/v/<img src=x onerror=window.__pwned=1>.mp4';
    const p = await mainPage({ 'shell:open_file': { ok: evil }, load_video: { ok: { ...INFO, path: evil } } });
    await openVideo(p.page);
    await waitLog(p.page, '已加载：<img src=x onerror=window.__pwned=1>.mp4');
    await shellEmits(p.page, 'phase://error', { job_id: 'none', msg: '<script>window.__pwned=1</script>' });
    await p.page.waitForTimeout(200);
    assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
    assert.equal(await p.page.locator('img').count(), 0);
    await p.close();
  });
});

// Two lines with a 0.5 s gap between them (ticked by the threshold of 1 s).
const SUBS = [
  { text: '第一句', start: 0, end: 1.5 },
  { text: '<script>window.__pwned=1</script>', start: 2, end: 3 },
];

function timelineOf(muted) {
  const item = (kind, start, end, text, aiMuted) => ({
    kind, start, end, text, enabled: true, speed: 1, muted, ai_muted: aiMuted, sub_hidden: false,
  });
  return [
    item('subtitle', 0, 1.5, '第一句', false),
    item('gap', 1.5, 2, null, true),
    item('subtitle', 2, 3, '<script>window.__pwned=1</script>', false),
  ];
}

async function withRows(mode, answers = {}) {
  const p = await mainPage({ start_phase1: { ok: 'job-1' }, ...answers }, { ...CONFIG, voices: { ...CONFIG.voices, mode } });
  await openVideo(p.page);
  await p.page.getByRole('button', { name: '▶ 开始处理' }).click();
  await waitForCall(p.page, 'start_phase1');
  await shellEmits(p.page, 'phase://result', { job_id: 'job-1', subs: SUBS, issues: [] });
  await shellEmits(p.page, 'phase://finished', { job_id: 'job-1', output_path: null });
  await p.page.locator('.row').nth(2).waitFor();
  return p;
}

describe('exporting', () => {
  const subsA = [
    { text: '第一句', start: 0, end: 1.5 },
    { text: '<script>window.__pwned=1</script>', start: 2, end: 3 },
  ];
  const cases = [
    { mode: 'original', cmd: 'start_phase2_original', args: { videoPath: VIDEO, timeline: timelineOf(false), burnSubs: true, denoiseOutput: false } },
    {
      mode: 'clone', cmd: 'start_phase2_clone',
      args: { videoPath: VIDEO, timeline: timelineOf(true), subsA, voiceSource: 'minimax', voiceId: 'voice-7', burnSubs: true, denoiseOutput: false },
    },
    {
      mode: 'recording', cmd: 'start_recording',
      args: { videoPath: VIDEO, timeline: timelineOf(true), subsA, mp3Path: '/home/u/rec.mp3', burnSubs: true, denoiseOutput: false },
    },
  ];
  for (const c of cases) {
    test(`in the mode ${c.mode}`, async () => {
      const p = await withRows(c.mode, { 'shell:open_file': [{ ok: VIDEO }, { ok: '/home/u/rec.mp3' }], [c.cmd]: { ok: 'job-2' } });
      // Outside text stays text in the rows.
      assert.equal(await p.page.locator('.row').nth(2).locator('input[type=text]').inputValue(), '<script>window.__pwned=1</script>');
      await p.page.getByRole('button', { name: '导出' }).click();
      const [start] = await waitForCall(p.page, c.cmd);
      assert.deepEqual(start.args, c.args);
      if (c.mode === 'recording') {
        const dialogs = await calls(p.page, 'shell:open_file');
        assert.deepEqual(dialogs.at(-1).filters, [{ name: '音频', extensions: ['mp3', 'wav', 'm4a'] }]);
        assert.equal(dialogs.at(-1).title, '选择复录的 MP3');
      }
      // The list is locked while the export runs; its end opens the success card.
      await p.page.locator('.job-card').waitFor();
      await shellEmits(p.page, 'phase://finished', { job_id: 'job-2', output_path: '/home/u/课程/out.mp4' });
      await p.page.locator('.success-card', { hasText: '处理完成' }).waitFor();
      assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
      await p.close();
    });
  }

  test('a cancelled MP3 dialog starts nothing and says nothing', async () => {
    const p = await withRows('recording', { 'shell:open_file': [{ ok: VIDEO }, { ok: null }] });
    await p.page.getByRole('button', { name: '导出' }).click();
    await waitForCall(p.page, 'shell:open_file', 2);
    await p.page.waitForTimeout(200);
    assert.equal((await calls(p.page, 'start_recording')).length, 0);
    assert.equal(await p.page.locator('.toast-info').count(), 0);
    await p.close();
  });
});

test('the preview: its arguments, and the position it comes back with', async () => {
  const p = await withRows('clone', { open_preview_window: { ok: null } });
  await p.page.locator('.row').nth(2).click();
  await p.page.getByRole('button', { name: '▶ 预览' }).click();
  const [first] = await waitForCall(p.page, 'open_preview_window');
  assert.deepEqual(first.args, {
    args: {
      videoPath: VIDEO, timeline: timelineOf(true), subsA: [SUBS[0], SUBS[1]], voiceSource: 'minimax', voiceMode: 'clone',
      voiceId: 'voice-7', burnSubs: true, denoiseOutput: false, startTime: 0, startOrig: 2,
    },
  });
  await waitLog(p.page, '▶ 预览启动（从 字幕 2.0s 那句起；与出片共享缓存，未合成句会触发 TTS）');
  const before = (await calls(p.page, 'get_config')).length;
  await shellEmits(p.page, 'preview://closed', 12.5);
  await p.page.waitForFunction((n) => window.__posted.filter((m) => m.cmd === 'get_config').length > n, before);
  await p.page.getByRole('button', { name: '▶ 预览' }).click();
  const second = await waitForCall(p.page, 'open_preview_window', 2);
  assert.equal(second[1].args.args.startTime, 12.5);
  await p.close();
});

test('the autosave of one video is written before another one opens, never into it', async () => {
  const other = '/home/u/课程/第二讲.mp4';
  const p = await withRows('original', { 'shell:open_file': [{ ok: VIDEO }, { ok: other }] });
  const field = p.page.locator('.row').nth(0).locator('input[type=text]');
  await field.click();
  await field.pressSequentially('改');
  await p.page.getByRole('button', { name: '📂 选择视频' }).click();
  await waitForCall(p.page, 'load_video', 2);
  await p.page.waitForTimeout(1000); // past the autosave delay
  const messages = (await posted(p.page)).filter((m) => ['save_subs_edit', 'load_video'].includes(m.cmd));
  const switchAt = messages.findLastIndex((m) => m.cmd === 'load_video');
  const saves = messages.filter((m) => m.cmd === 'save_subs_edit');
  // Every save is the first video's, and its typed text is written before the other one opens.
  assert.ok(saves.length >= 1);
  assert.ok(saves.every((m) => m.args.video === VIDEO));
  assert.equal(messages[switchAt - 1].cmd, 'save_subs_edit');
  assert.match(JSON.parse(messages[switchAt - 1].args.data).rows[0].text, /改/);
  assert.equal(messages.slice(switchAt + 1).length, 0);
  await p.close();
});

describe('drops and the batch', () => {
  async function dropOn(page, zone, paths) {
    const box = await page.locator(`[data-zone="${zone}"]`).boundingBox();
    const position = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await shellEmits(page, 'zntk://drag-drop', { type: 'over', paths: [], position });
    const hovered = await page.locator(`[data-zone="${zone}"]`).evaluate((el) => el.classList.contains('hover'));
    await shellEmits(page, 'zntk://drag-drop', { type: 'drop', paths, position });
    return hovered;
  }

  test('a batch of three with an error on the second', async () => {
    const videos = ['/v/a.mp4', '/v/b.MOV', '/v/c.mkv'];
    const p = await mainPage({
      load_video: { ok: INFO },
      start_phase1: [{ ok: 'job-a1' }, { ok: 'job-b1' }, { ok: 'job-c1' }],
      start_phase2_original: { ok: 'job-a2' },
    });
    assert.equal(await dropOn(p.page, 'original', [...videos, '/v/notes.txt']), true);
    await waitLog(p.page, '⚡ 全自动出片「原声」入队 3 个（待处理 3）');
    const [a] = await waitForCall(p.page, 'start_phase1');
    assert.deepEqual(a.args, { videoPath: '/v/a.mp4', voiceId: 'voice-7', autoApply: true });
    await p.page.locator('.job-card', { hasText: '全自动出片 1/3 · ' }).waitFor();
    await shellEmits(p.page, 'phase://result', { job_id: 'job-a1', subs: SUBS, issues: [] });
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-a1', output_path: null });
    const [render] = await waitForCall(p.page, 'start_phase2_original');
    assert.equal(render.args.videoPath, '/v/a.mp4');
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-a2', output_path: '/v/a_原声.mp4' });
    await waitLog(p.page, '✓ 全自动出片完成 1/3');
    await waitForCall(p.page, 'start_phase1', 2);
    await shellEmits(p.page, 'phase://error', { job_id: 'job-b1', msg: '识别失败：模型崩溃' });
    await waitLog(p.page, '✗ 全自动出片中止：识别失败：模型崩溃（清空待处理 1 个）');
    await p.page.waitForTimeout(300);
    assert.deepEqual((await calls(p.page, 'load_video')).map((m) => m.args.path), ['/v/a.mp4', '/v/b.MOV']);
    assert.equal((await calls(p.page, 'start_phase1')).length, 2);
    assert.equal(await p.page.locator('.success-card').count(), 0);
    assert.equal(await p.page.getByRole('button', { name: '▶ 开始处理' }).count(), 1);
    await p.close();
  });

  test('a batch that ends opens the card with its count, skipped videos included', async () => {
    const p = await mainPage({ start_phase1: [{ ok: 'job-1' }, { ok: 'job-3' }], start_phase2_original: [{ ok: 'job-2' }] });
    await dropOn(p.page, 'original', ['/v/a.mp4']);
    await waitForCall(p.page, 'start_phase1');
    await shellEmits(p.page, 'phase://result', { job_id: 'job-1', subs: [], issues: [] });
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-1', output_path: null });
    await waitLog(p.page, '⚠️ Phase1 未出字幕，跳过该文件');
    await p.page.locator('.success-card', { hasText: '成功自动剪辑 1 个文件' }).waitFor();
    await waitLog(p.page, '✓ 全自动出片队列全部完成（共 1 个）');
    await p.close();
  });

  test('inside a batch nothing waits for an answer: a saved edit is exported as it is', async () => {
    const saved = JSON.stringify({ rows: [{ isGap: false, text: '缓存句', start: 0, end: 1, checked: true, speed: 1, muted: false, aiMuted: false, hidden: false }] });
    const p = await mainPage(
      { load_subs_edit: { ok: saved }, detect_noise: { ok: true }, start_phase2_original: { ok: 'job-r' } },
      { ...CONFIG, denoise: { output_mode: 'auto' } },
    );
    await dropOn(p.page, 'original', ['/v/a.mp4']);
    const [render] = await waitForCall(p.page, 'start_phase2_original');
    assert.equal(render.args.videoPath, '/v/a.mp4');
    assert.equal(render.args.timeline[0].text, '缓存句');
    await shellEmits(p.page, 'phase://finished', { job_id: 'job-r', output_path: '/v/a_原声.mp4' });
    await p.page.locator('.success-card', { hasText: '成功自动剪辑 1 个文件' }).waitFor();
    assert.equal((await calls(p.page, 'start_phase1')).length, 0);
    assert.equal((await calls(p.page, 'shell:ask')).length, 0);
    await p.close();
  });

  const refusals = [
    { zone: 'manual', paths: ['/v/a.mp4', '/v/b.mp4', '/v/c.mp4'], log: '✗ 手动区拒绝：拖入了 3 个文件', notice: '手动区一次只能拖一个文件' },
    { zone: 'original', paths: ['/v/notes.txt'], log: '提示：拖入的不是视频文件' },
    {
      zone: 'clone', paths: ['/v/a.mp4', '/v/b.mp4'], log: '✗ AI全自动拒绝（2 个未入队）：声音来源是「复录mp3」',
      notice: '声音来源是「复录mp3」', config: { ...CONFIG, voices: { mode: 'clone', source: 'recording' } },
    },
  ];
  for (const c of refusals) {
    test(`refused on the ${c.zone} zone: ${c.paths.length} file(s)`, async () => {
      const p = await mainPage({}, c.config);
      await dropOn(p.page, c.zone, c.paths);
      await waitLog(p.page, c.log);
      if (c.notice) await p.page.locator('.toast', { hasText: c.notice }).waitFor();
      assert.match(await logText(p.page), new RegExp(`🔧拖放: 落点=\\(\\d+,\\d+\\) 窗=\\d+×\\d+ dpr=1 \\| manual\\[\\d+-\\d+\\] original\\[\\d+-\\d+\\] clone\\[\\d+-\\d+\\] \\| 命中="${c.zone}"`));
      assert.equal((await calls(p.page, 'load_video')).length, 0);
      await p.close();
    });
  }

  test('one video on the manual zone is loaded', async () => {
    const p = await mainPage();
    await dropOn(p.page, 'manual', ['/v/one.FLV']);
    assert.deepEqual((await waitForCall(p.page, 'load_video')).map((m) => m.args), [{ path: '/v/one.FLV' }]);
    await p.close();
  });
});
