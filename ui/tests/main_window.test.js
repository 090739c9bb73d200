// The main window in Chromium with the fake shell: exact command calls, the
// flows' questions, jobs, shortcuts, splitters and the log.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, openPageInTurn, posted, shellEmits, startServer } from './harness.js';

let browser, server, base;

before(async () => {
  ({ server, base } = await startServer());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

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
  const p = await openPageInTurn(browser, `${base}/`, { label: 'main', answers: single, sequences });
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
      kind: 'shell', op: 'open_file', title: '选择视频',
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
    await empty.page.getByText('(无)').click();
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
    const p = await openPage(browser, `${base}/`, { label: 'main', answers: { get_config: { err: 'config: 配置文件损坏（第 3 行）' } } });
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
