// The settings, voice, environment and update dialogs in Chromium with the fake shell.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { buildHost, calls, holdCommands, notices, release, setAnswer } from './dialogs_page.js';

await buildHost();
const { openPage, posted, shellEmits, pagesForFile } = await import('./harness.js');

const pages = pagesForFile();

const CONFIG = {
  version: 1,
  whisper: { model_size: 'medium', device: 'auto', compute_type: 'int8' },
  voices: {
    mode: 'clone', source: 'edge_tts', minimax_current: null, aliyun_current: null, volcano_current: null,
    custom_api_current: null, edge_voice: 'zh-CN-XiaoxiaoNeural', edge_cache: [], custom_voices: [],
  },
  subtitle: {
    font_size: 60, bg_enabled: false, bg_color: '#000000', bg_opacity: 0.5, text_color: '#FFFF00',
    outline_enabled: true, outline_color: '#000000', outline_width: 2, line_offset: 1.5,
  },
  gap_threshold: 1,
  recent_files: [],
  minimax: { model: 'speech-2.8-hd', speed: 1, vol: 1, pitch: 0 },
  aliyun: { speed: 50, pitch: 50, volume: 50 },
  volcano: {
    app_id: 'APP', resource_id: 'seed-tts-2.0', instance: '', model: 'seed-tts-2.0-standard', emotion: '',
    emotion_scale: 1, speech_rate: 1, loudness_rate: 1, pitch: 1, context_text: '',
  },
  edge: { speed: 1, pitch: 0, volume: 0 },
  custom_api_base: null,
  burn_subs: true,
  cloud_asr: true,
  denoise: { asr_enabled: true, output_mode: 'auto' },
  semantic: { provider: 'deepseek', custom_base: '', custom_model: '' },
  video_speed: 1,
  tools: { ffmpeg: null, whisper: null, whisper_model: null },
};

const ENV_OK = { ffmpeg: { found: true, path: '/usr/bin/ffmpeg', kind: null }, whisper: { found: false, path: null, kind: null }, model: { found: false, path: null, kind: null } };

// The saved configuration is echoed back, as the program does.
const echoSave = (page) => page.evaluate(() => {
  const handler = window.webkit.messageHandlers.invoke;
  const original = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    const m = JSON.parse(text);
    const answer = original(text);
    if (m.cmd !== 'save_config' || window.__answers.save_config) return answer;
    return answer.then(() => JSON.stringify({ ok: m.args.cfg }));
  };
});

async function host(dialog, answers = {}) {
  const p = await openPage(pages.browser, `${pages.base}/`, {
    label: 'main',
    answers: { get_config: { ok: CONFIG }, has_api_key: { ok: false }, detect_env: { ok: ENV_OK }, ...answers },
  });
  await p.page.waitForFunction(() => window.__hostReady);
  await echoSave(p.page);
  if (dialog) await p.page.evaluate((d) => window.__host.open(d), dialog);
  return p;
}

const box = (page) => page.locator('.dlg-box');
const button = (page, name) => box(page).getByRole('button', { name, exact: true });
const closedCount = (page) => page.evaluate(() => window.__host.closed());
const saves = async (page) => (await calls(page, 'save_config')).map((m) => m.args.cfg);

async function setRange(page, selector, value) {
  await page.locator(selector).evaluate((el, v) => {
    el.value = String(v);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

describe('settings dialogs save exactly their fields', () => {
  const cases = [
    {
      dialog: 'SubStyleDialog', notice: '字幕样式已保存',
      act: async (page) => {
        await setRange(page, '[data-field="font_size"]', 72);
        await page.locator('[data-field="bg_enabled"]').check();
      },
      expect: { ...CONFIG, subtitle: { ...CONFIG.subtitle, font_size: 72, bg_enabled: true } },
    },
    {
      dialog: 'DenoiseDialog', notice: '降噪设置已保存',
      act: async (page) => {
        await page.locator('[data-field="asr_enabled"]').uncheck();
        await page.getByLabel('从不开启').check();
      },
      expect: { ...CONFIG, denoise: { asr_enabled: false, output_mode: 'off' } },
    },
    {
      dialog: 'RecognizeDialog', notice: '识别引擎已保存（下次「重新清洗」识别生效）',
      answers: { has_api_key: { ok: true } },
      act: async (page) => {
        // cloud_asr alone opens on Aliyun
        assert.equal(await page.locator('[data-choice="aliyun"] input').isChecked(), true);
        await page.locator('[data-choice="volcano"] input').check();
      },
      expect: { ...CONFIG, asr_provider: 'volcano', cloud_asr: false },
    },
    {
      dialog: 'WhisperDialog', notice: 'Whisper 模型已保存（下次处理时生效）',
      act: async (page) => {
        await page.locator('[data-warning="local"]').waitFor();
        await page.locator('[data-size="small"]').click();
      },
      expect: { ...CONFIG, whisper: { ...CONFIG.whisper, model_size: 'small' } },
    },
    {
      dialog: 'SemanticDialog', notice: '语义模型已保存（重新清洗识别后生效）',
      act: async (page) => {
        // no DeepSeek key: its row cannot be chosen, yet stays the choice
        await page.locator('[data-choice="deepseek"] .nokey').waitFor();
        assert.equal(await page.locator('[data-choice="deepseek"] input').isDisabled(), true);
        await page.locator('[data-choice="custom"] input').check();
        await page.locator('[data-field="custom_base"]').fill(' https://llm.test/v1 ');
        await page.locator('[data-field="custom_model"]').fill('m-8k');
        await page.locator('[data-field="custom_key"]').fill(' sk-typed ');
      },
      expect: { ...CONFIG, semantic: { provider: 'custom', custom_base: 'https://llm.test/v1', custom_model: 'm-8k' } },
      before: [['set_api_key', { provider: 'custom_llm', key: 'sk-typed' }]],
    },
  ];
  for (const c of cases) {
    test(c.dialog, async () => {
      const { page, errors, close } = await host(c.dialog, c.answers);
      await c.act(page);
      await button(page, '保存').click();
      await page.waitForFunction(() => window.__host.closed() === 1);
      assert.deepEqual(await saves(page), [c.expect]);
      const cmds = (await calls(page)).map((m) => m.cmd);
      for (const [cmd, args] of c.before || []) {
        const at = cmds.indexOf(cmd);
        assert.ok(at >= 0 && at < cmds.indexOf('save_config'), `${cmd} before save_config`);
        assert.deepEqual((await calls(page, cmd))[0].args, args);
      }
      assert.deepEqual(await notices(page), [['ok', c.notice]]);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test('a rejected save keeps the dialog open with its working copy', async () => {
    const { page, close } = await host('SubStyleDialog', { save_config: { err: 'io: 磁盘已满' } });
    await setRange(page, '[data-field="font_size"]', 90);
    await button(page, '保存').click();
    await page.locator('#notices li').waitFor();
    assert.deepEqual(await notices(page), [['err', 'io: 磁盘已满']]);
    assert.equal(await closedCount(page), 0);
    assert.equal(await page.locator('[data-field="font_size"]').inputValue(), '90');
    await box(page).getByText('字号：90px').waitFor();
    assert.equal(await button(page, '保存').isEnabled(), true);
    await close();
  });

  test('opening any dialog saves nothing', async () => {
    const { page, close } = await host(null, { list_edge_voices: { ok: [] } });
    for (const d of ['SubStyleDialog', 'DenoiseDialog', 'SemanticDialog', 'RecognizeDialog', 'WhisperDialog', 'ApiKeysDialog', 'VoiceSettingsDialog', 'EnvSettingsDialog']) {
      await page.evaluate((name) => window.__host.open(name), d);
      await box(page).waitFor();
      await page.evaluate(() => window.__host.open(null));
    }
    await page.evaluate(() => window.__host.open('VoiceSettingsDialog'));
    await page.waitForTimeout(450);
    assert.deepEqual(await saves(page), []);
    await close();
  });
});

// What a screen reader says with a field beside its name: the text of the elements that describe it.
const description = (field) => field.evaluate((el) => (el.getAttribute('aria-describedby') || '').split(/\s+/)
  .map((id) => document.getElementById(id)?.textContent.trim() ?? '').join(' '));

describe('API keys', () => {
  test('blank key asks for one; saving and deleting change the row and the field\'s description', async () => {
    const { page, close } = await host('ApiKeysDialog', { has_api_key: { ok: false } });
    const row = box(page).locator('[data-provider="minimax"]');
    assert.equal(await row.locator('[data-action="delete"]').isDisabled(), true);
    assert.equal(await description(row.locator('input')), '未配置');
    await row.locator('input').fill('   ');
    await row.locator('[data-action="save"]').click();
    assert.deepEqual(await notices(page), [['info', '请输入要保存的 Key']]);
    assert.deepEqual(await calls(page, 'set_api_key'), []);
    await row.locator('input').fill(' mm-key ');
    await row.locator('[data-action="save"]').click();
    await row.getByText('已配置').waitFor();
    assert.deepEqual((await calls(page, 'set_api_key')).map((m) => m.args), [{ provider: 'minimax', key: 'mm-key' }]);
    assert.equal(await row.locator('input').inputValue(), '');
    assert.match(await row.locator('input').getAttribute('placeholder'), /已保存/);
    assert.equal(await description(row.locator('input')), '已配置');
    await row.locator('[data-action="delete"]').click();
    await row.getByText('未配置').waitFor();
    assert.equal(await description(row.locator('input')), '未配置');
    assert.deepEqual((await calls(page, 'delete_api_key')).map((m) => m.args), [{ provider: 'minimax' }]);
    await close();
  });
});

describe('language-model connection test', () => {
  test('shows the answer in green, a failure in red, and saves nothing', async () => {
    const { page, close } = await host('SemanticDialog', { has_api_key: { ok: true }, test_semantic_llm: { ok: 'DeepSeek（deepseek-chat）连通正常，往返 0.4s' } });
    await button(page, '连通测试').click();
    const result = box(page).locator('.test-result');
    await result.getByText('连通正常').waitFor();
    assert.equal(await result.evaluate((el) => getComputedStyle(el).color), 'rgb(103, 194, 58)');
    await setAnswer(page, 'test_semantic_llm', { err: 'llm: <b>bad</b> 回包格式异常: x' });
    await button(page, '连通测试').click();
    await result.getByText('<b>bad</b>', { exact: false }).waitFor();
    assert.equal(await result.evaluate((el) => getComputedStyle(el).color), 'rgb(255, 138, 138)');
    assert.deepEqual((await calls(page, 'test_semantic_llm')).map((m) => m.args), [
      { provider: 'deepseek', customBase: '', customModel: '' }, { provider: 'deepseek', customBase: '', customModel: '' },
    ]);
    assert.deepEqual(await saves(page), []);
    await close();
  });
});

describe('update dialog', () => {
  const cases = [
    { name: 'update', answer: { ok: { has_update: true, current: '0.1.0', latest: '0.2.0', notes: '<img src=x onerror="window.__pwned=1">修复', url: '/download' } },
      texts: ['🎉 发现新版本 v0.2.0', '<img src=x onerror="window.__pwned=1">修复', '当前版本 v0.1.0'], buttons: ['稍后', '前往下载'] },
    { name: 'empty notes', answer: { ok: { has_update: true, current: '0.1.0', latest: '0.2.0', notes: '', url: '/' } },
      texts: ['🎉 发现新版本 v0.2.0', '当前版本 v0.1.0'], buttons: ['稍后', '前往下载'], noNotes: true },
    { name: 'none', answer: { ok: { has_update: false, current: '0.1.0', latest: '0.1.0', notes: 'x', url: '/' } },
      texts: ['✅ 当前已是最新版本', 'v0.1.0'], buttons: ['确定'] },
    { name: 'failure', answer: { err: '检查更新失败（网络）: timeout' }, texts: ['检查更新失败', '检查更新失败（网络）: timeout'], buttons: ['关闭'] },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page, errors, close } = await host('update', { check_update: c.answer });
      const body = page.locator('[data-dialog="update"]');
      for (const t of c.texts) await body.getByText(t, { exact: true }).waitFor();
      assert.deepEqual(await body.getByRole('button').allTextContents(), c.buttons);
      if (c.noNotes) assert.equal(await body.locator('.notes').count(), 0);
      assert.equal(await body.locator('img').count(), 0);
      if (c.buttons.includes('前往下载')) {
        await body.getByRole('button', { name: '前往下载' }).click();
        await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'open_url'));
        assert.deepEqual((await calls(page, 'open_url'))[0].args, { path: c.answer.ok.url });
        assert.equal(await closedCount(page), 0);
      }
      await body.getByRole('button', { name: c.buttons[0] }).click();
      assert.equal(await closedCount(page), 1);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
      await close();
    });
  }
});

describe('environment and guide', () => {
  const MISSING = { ffmpeg: { found: false, path: null, kind: null }, whisper: { found: false, path: null, kind: null }, model: { found: false, path: null, kind: null } };

  test('the guide is not closed by the dimmed layer; the environment dialog is', async () => {
    const { page, close } = await host('SetupGuideDialog', { detect_env: { ok: MISSING } });
    await box(page).getByText('本次需下载：').waitFor();
    await page.locator('.dlg-layer').click({ position: { x: 5, y: 5 } });
    assert.equal(await closedCount(page), 0);
    await box(page).getByText('运行环境检查').waitFor();
    await page.evaluate(() => window.__host.open('EnvSettingsDialog'));
    await page.locator('.dlg-layer').click({ position: { x: 5, y: 5 } });
    assert.equal(await closedCount(page), 1);
    await close();
  });

  test('a setup outlives its dialog: progress on reopening, its notice after closing', async () => {
    const { page, close } = await host('EnvSettingsDialog', { detect_env: { ok: MISSING } });
    await holdCommands(page, ['setup_deps']);
    await page.locator('[data-row="ffmpeg"] [data-badge]').getByText('✗ 未检测到').waitFor();
    await setAnswer(page, 'detect_env', { ok: ENV_OK });
    await button(page, '🚀 一键下载配置').click();
    await button(page, '正在配置…').waitFor();
    await shellEmits(page, 'setup://progress', { item: 'ffmpeg', done: 3355443, total: 10485760, speed: 1048576, msg: '正在下载 ffmpeg…' });
    await box(page).getByText('3.2 MB / 10.0 MB（ffmpeg）').waitFor();
    assert.equal(await box(page).locator('.fill').evaluate((el) => el.style.width), '32%');
    await button(page, '完成').click();
    await page.evaluate(() => window.__host.open('EnvSettingsDialog'));
    await box(page).getByText('3.2 MB / 10.0 MB（ffmpeg）').waitFor();
    await page.evaluate(() => window.__host.open(null));
    const readsBefore = (await calls(page, 'get_config')).length;
    await release(page, 'setup_deps');
    await page.waitForFunction(() => document.querySelector('#notices li[data-kind="ok"]'));
    assert.deepEqual(await notices(page), [['ok', '依赖已配置完成']]);
    assert.deepEqual((await calls(page, 'setup_deps')).map((m) => m.args), [{ includeLocal: false }]);
    assert.equal((await calls(page, 'get_config')).length, readsBefore + 1);
    await page.evaluate(() => window.__host.open('EnvSettingsDialog'));
    await page.locator('[data-row="ffmpeg"] [data-badge]').getByText('✓ 已就绪').waitFor();
    assert.equal(await box(page).locator('[data-setup-progress]').count(), 0);
    await close();
  });

  test('pinning a path re-reads the configuration before a later save', async () => {
    const pinned = { ...CONFIG, tools: { ...CONFIG.tools, ffmpeg: '/opt/ff/ffmpeg' } };
    const { page, close } = await host('EnvSettingsDialog', { 'shell:open_file': { ok: '/opt/ff/ffmpeg' }, set_tool_path: { ok: ENV_OK } });
    await setAnswer(page, 'get_config', { ok: pinned });
    await page.locator('[data-row="ffmpeg"] [data-action="choose"]').click();
    await page.waitForFunction(() => [...document.querySelectorAll('#notices li')].some((li) => li.textContent === '已设置并重新检测'));
    const opened = (await posted(page)).find((m) => m.op === 'open_file');
    assert.equal(opened.title, '选择可执行文件');
    assert.equal(opened.directory, false);
    const cmds = (await calls(page)).map((m) => m.cmd);
    assert.deepEqual(cmds.slice(cmds.indexOf('set_tool_path')), ['set_tool_path', 'get_config']);
    await page.locator('[data-row="whisper_model"] [data-action="choose"]').click();
    await page.waitForFunction(() => window.__posted.filter((m) => m.cmd === 'set_tool_path').length === 2);
    const folder = (await posted(page)).filter((m) => m.op === 'open_file').at(-1);
    assert.deepEqual([folder.title, folder.directory], ['选择模型目录', true]);
    assert.deepEqual((await calls(page, 'set_tool_path')).map((m) => m.args.kind), ['ffmpeg', 'whisper_model']);
    await page.evaluate(() => window.__host.open('DenoiseDialog'));
    await button(page, '保存').click();
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'save_config'));
    assert.equal((await saves(page))[0].tools.ffmpeg, '/opt/ff/ffmpeg');
    await close();
  });
});

describe('voice settings', () => {
  const VOICES = [
    { id: 'v1', name: '男声一', source: 'minimax', is_english: false },
    { id: 'v2', name: 'Narrator', source: 'minimax', is_english: true },
  ];

  test('a parameter change saves 300 ms later without changing the source in use', async () => {
    const { page, close } = await host('VoiceSettingsDialog', { list_preset_voices: { ok: VOICES }, list_edge_voices: { ok: [] } });
    await box(page).locator('[data-source="volcano"]').click();
    await setRange(page, '[data-param="volcano.speech_rate"]', 1.5);
    await page.waitForTimeout(150);
    assert.deepEqual(await saves(page), []);
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'save_config'));
    const [saved] = await saves(page);
    assert.deepEqual(saved, { ...CONFIG, volcano: { ...CONFIG.volcano, speech_rate: 1.5 } });
    await close();
  });

  test('"应用" checks and the source written', async () => {
    const { page, close } = await host('VoiceSettingsDialog', { list_preset_voices: { ok: VOICES }, list_edge_voices: { ok: [] } });
    await box(page).locator('[data-source="custom_api"]').click();
    await button(page, '应用').click();
    await page.locator('#notices li').waitFor();
    assert.deepEqual(await notices(page), [['err', '自定义 API 的 Base URL 还没填写，自定义 API 无法生效']]);
    await box(page).locator('[data-source="minimax"]').click();
    await box(page).locator('[data-voice="v2"]').getByRole('button', { name: '设为当前' }).click();
    await button(page, '应用').click();
    await page.waitForFunction(() => document.querySelectorAll('#notices li').length === 3);
    assert.deepEqual((await notices(page)).slice(1), [
      ['info', '已选为当前音色：Narrator'],
      ['err', '你选了「MiniMax」，但还没配置它的 API Key —— 请先到「菜单 → 设置 → API Key / 令牌」填写后再应用'],
    ]);
    await box(page).locator('[data-source="recording"]').click();
    await button(page, '应用').click();
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'save_config' && m.args.cfg.voices.source === 'recording'));
    const last = (await saves(page)).at(-1);
    assert.deepEqual(last.voices, { ...CONFIG.voices, source: 'recording', minimax_current: 'v2' });
    await page.waitForFunction(() => [...document.querySelectorAll('#notices li')].some((li) => li.textContent === '已应用：复录mp3'));
    assert.equal(await closedCount(page), 0);
    await close();
  });

  test('one audition at a time', async () => {
    const { page, close } = await host('VoiceSettingsDialog', { list_preset_voices: { ok: VOICES }, list_edge_voices: { ok: [] }, preview_voice: { ok: '/tmp/a.mp3' } });
    await holdCommands(page, ['preview_voice']);
    await box(page).locator('[data-source="minimax"]').click();
    await page.locator('[data-field="sample"]').fill('  ');
    await box(page).locator('[data-voice="v1"] [data-action="audition"]').click();
    await box(page).locator('[data-voice="v1"]').getByText('试听中…').waitFor();
    assert.equal(await box(page).locator('[data-voice="v2"] [data-action="audition"]').isDisabled(), true);
    await box(page).locator('[data-voice="v2"] [data-action="audition"]').click({ force: true });
    assert.deepEqual((await calls(page, 'preview_voice')).map((m) => m.args), [{ source: 'minimax', voiceId: 'v1', text: '你好 Hello' }]);
    await release(page, 'preview_voice');
    await box(page).locator('[data-voice="v1"]').getByText('试听', { exact: true }).waitFor();
    await close();
  });

  test('a clone with an empty name opens no file dialog', async () => {
    const { page, close } = await host('VoiceSettingsDialog', { list_preset_voices: { ok: [] }, list_edge_voices: { ok: [] } });
    await box(page).locator('[data-source="minimax"]').click();
    assert.equal(await box(page).locator('[data-action="clone"]').isDisabled(), true);
    await page.locator('[data-field="clone_name"]').fill('  ');
    await page.locator('[data-field="clone_name"]').press('Enter');
    assert.deepEqual(await notices(page), [['err', '请先给音色起个名字']]);
    assert.equal((await posted(page)).some((m) => m.op === 'open_file'), false);
    await close();
  });

  test('a clone becomes current only after the slow configuration re-read, and a pending save waits for it', async () => {
    const { page, close } = await host('VoiceSettingsDialog', {
      list_preset_voices: { ok: [] }, list_edge_voices: { ok: [] },
      'shell:open_file': { ok: '/home/u/我的.wav' }, clone_voice_minimax: { ok: 'vid-new' },
    });
    await box(page).locator('[data-source="minimax"]').click();
    const cloned = { ...CONFIG, voices: { ...CONFIG.voices, custom_voices: [{ id: 'vid-new', name: '我的声音', source: 'minimax', is_english: false, preview_path: null }] } };
    await setAnswer(page, 'get_config', { ok: cloned });
    await holdCommands(page, ['clone_voice_minimax', 'get_config']);
    await page.locator('[data-field="clone_name"]').fill(' 我的声音 ');
    await box(page).locator('[data-action="clone"]').click();
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'clone_voice_minimax'));
    await box(page).getByRole('button', { name: '克隆中…' }).waitFor();
    // a parameter change while the clone runs: its autosave must wait for the re-read
    await setRange(page, '[data-param="minimax.speed"]', 1.25);
    await release(page, 'clone_voice_minimax');
    await page.waitForFunction(() => window.__posted.filter((m) => m.cmd === 'get_config').length === 2);
    await page.waitForTimeout(500);
    assert.deepEqual(await saves(page), [], 'nothing saved while the re-read runs');
    await release(page, 'get_config');
    await box(page).locator('[data-voice="vid-new"] .tag.cur').waitFor();
    await page.waitForFunction(() => window.__posted.filter((m) => m.cmd === 'save_config').some((m) => m.args.cfg.voices.minimax_current === 'vid-new'));
    for (const cfg of await saves(page)) assert.deepEqual(cfg.voices.custom_voices, cloned.voices.custom_voices);
    const last = (await saves(page)).at(-1);
    assert.equal(last.minimax.speed, 1.25);
    assert.deepEqual((await calls(page, 'clone_voice_minimax')).map((m) => m.args), [{ samplePath: '/home/u/我的.wav', name: '我的声音' }]);
    assert.ok((await notices(page)).some(([k, t]) => k === 'ok' && t === '克隆成功，已永久保存并选为当前音色：我的声音'));
    assert.equal(await page.locator('[data-field="clone_name"]').inputValue(), '');
    await close();
  });

  test('an Aliyun voice added from the console becomes current after the re-read', async () => {
    const added = { ...CONFIG, voices: { ...CONFIG.voices, custom_voices: [{ id: 'cosyvoice-x1', name: '讲师', source: 'aliyun', is_english: false }] } };
    const { page, close } = await host('VoiceSettingsDialog', {
      list_preset_voices: { ok: [] }, list_edge_voices: { ok: [] }, add_aliyun_voice: { ok: 'cosyvoice-x1' },
    });
    await box(page).locator('[data-source="aliyun"]').click();
    assert.equal(await box(page).locator('[data-action="add"]').isDisabled(), true);
    await setAnswer(page, 'get_config', { ok: added });
    await page.locator('[data-field="add_name"]').fill(' 讲师 ');
    await page.locator('[data-field="add_id"]').fill(' cosyvoice-x1 ');
    await page.locator('[data-field="add_id"]').press('Enter');
    await box(page).locator('[data-voice="cosyvoice-x1"] .tag.cur').waitFor();
    const cmds = (await calls(page)).map((m) => m.cmd);
    assert.deepEqual(cmds.slice(cmds.indexOf('add_aliyun_voice'), cmds.indexOf('add_aliyun_voice') + 2), ['add_aliyun_voice', 'get_config']);
    assert.deepEqual((await calls(page, 'add_aliyun_voice'))[0].args, { voiceId: 'cosyvoice-x1', name: '讲师' });
    await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'save_config'));
    const [saved] = await saves(page);
    assert.deepEqual(saved.voices, { ...added.voices, aliyun_current: 'cosyvoice-x1' });
    assert.deepEqual([await page.locator('[data-field="add_name"]').inputValue(), await page.locator('[data-field="add_id"]').inputValue()], ['', '']);
    assert.ok((await notices(page)).some(([k, t]) => k === 'ok' && t === '已添加并选为当前音色：讲师'));
    await close();
  });

  test('edge list keeps zh-/en- voices; a voice name with HTML shows literally', async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const cfg = { ...CONFIG, voices: { ...CONFIG.voices, custom_voices: [{ id: 'e1', name: evil, source: 'edge_tts', is_english: false }] } };
    const { page, close } = await host(null, {
      get_config: { ok: cfg },
      list_edge_voices: { ok: [{ id: 'zh-CN-XiaoxiaoNeural', name: '晓晓' }, { id: 'ja-JP-NanamiNeural', name: 'Nanami' }, { id: 'EN-US-Aria', name: 'Aria', is_english: true }] },
    });
    await page.evaluate(() => window.__host.open('VoiceSettingsDialog'));
    await box(page).getByText('晓晓').waitFor();
    assert.equal(await box(page).getByText('Nanami').count(), 0);
    await box(page).getByText('Aria').waitFor();
    assert.equal(await box(page).locator('[data-voice="e1"] .vname').textContent(), evil);
    assert.equal(await box(page).locator('img').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await close();
  });
});
