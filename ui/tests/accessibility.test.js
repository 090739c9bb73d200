// axe-core on every screen of both windows in Chromium with the fake shell:
// the main window empty and with rows, its menus, each dialog, and the
// preview window. None may show a violation of impact "serious" or "critical".
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPageWith, shellEmits, pagesForFile } from './harness.js';
import { seriousViolations } from './axe.js';
import { CONFIG, openMainWindow, VIDEO } from './main_page.js';

const pages = pagesForFile();

const SUBS = [
  { text: '第一句', start: 0.5, end: 2 },
  { text: '第二句有错字', start: 3.5, end: 4 },
  { text: '第三句', start: 4.2, end: 6 },
];
const ISSUES = [{ index: 1, original: '错字', suggestion: '措辞' }];

const mainWindow = ({ env } = {}) => openMainWindow(pages.browser, pages.base, {
  answers: {
    ...(env ? { detect_env: { ok: env } } : {}),
    check_update: { ok: { has_update: true, current: '0.1.0', latest: '0.2.0', notes: '修复\n'.repeat(40), url: '/download' } },
  },
});

// A video opened and phase 1 answered with its rows (a gap row, a finding).
async function withRows(page) {
  await page.getByRole('button', { name: '📂 选择视频' }).click();
  await page.getByText('已加载：讲课.mp4', { exact: false }).first().waitFor();
  await page.getByRole('button', { name: '▶ 开始处理' }).click();
  await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'start_phase1'));
  await shellEmits(page, 'phase://result', { job_id: 'job-1', subs: SUBS, issues: ISSUES });
  await shellEmits(page, 'phase://finished', { job_id: 'job-1', output_path: null });
  await page.getByText('字幕数量: 3').waitFor();
}

async function assertClean(page, screen) {
  assert.deepEqual(await seriousViolations(page), [], screen);
}

describe('the main window', () => {
  test('empty, with its menus open, and with rows', async () => {
    const p = await mainWindow();
    await assertClean(p.page, 'empty');
    await p.page.getByRole('menuitem', { name: '文件' }).click();
    await p.page.getByRole('menuitem', { name: '最近打开文件' }).hover();
    await p.page.getByRole('menuitem', { name: '讲课.mp4' }).waitFor();
    await assertClean(p.page, 'file menu with the recent files');
    await p.page.keyboard.press('Escape');
    await withRows(p.page);
    await p.page.getByRole('button', { name: 'AI 质检：本行有疑似错误，悬停查看' }).hover();
    await p.page.getByRole('dialog', { name: 'AI 质检疑点' }).waitFor();
    await assertClean(p.page, 'with rows and the findings panel');
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('each dialog', () => {
  // The dialogs of the menus, each opened by its shortcut, with what it shows once its answers are in.
  const cases = [
    { key: 'm', name: 'API Key / 令牌', shown: '打开控制台 ↗' },
    { key: 'r', name: '识别设置', shown: '阿里云 Paraformer' },
    { key: 'l', name: '语义模型', shown: '模型名' },
    { key: 'v', name: 'TTS设置', shown: '预设女声' },
    { key: 't', name: '字幕样式', shown: '背景不透明度' },
    { key: 'd', name: '降噪设置', shown: '从不开启' },
    { key: 'w', name: '语言 / 模型设置', shown: '本地识别引擎/模型尚未下载' },
    { key: 'e', name: '环境设置', shown: '✓ 已就绪' },
    { key: 'u', name: '检查更新', shown: '发现新版本' },
    { key: 'h', name: '命令行方式说明', shown: '完整参数列表' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const p = await mainWindow();
      await p.page.keyboard.press(`Control+${c.key}`);
      const dialog = p.page.getByRole('dialog', { name: c.name });
      await dialog.getByText(c.shown, { exact: false }).first().waitFor();
      await assertClean(p.page, c.name);
      await p.close();
    });
  }

  test('关于我们, and the setup guide a machine without ffmpeg opens at start', async () => {
    const bare = { ffmpeg: { found: false }, whisper: { found: false }, model: { found: false } };
    const p = await mainWindow({ env: bare });
    const guide = p.page.getByRole('dialog', { name: '运行环境检查' });
    await guide.getByText('本次需下载', { exact: false }).waitFor();
    await assertClean(p.page, 'setup guide');
    await guide.getByRole('button', { name: '稍后' }).click();
    await p.page.getByRole('menuitem', { name: '帮助' }).click();
    await p.page.getByRole('menuitem', { name: '关于我们' }).click();
    await p.page.getByRole('dialog', { name: 'Zentrik' }).waitFor();
    await assertClean(p.page, 'about');
    await p.close();
  });
});

test('the preview window', async () => {
  const args = {
    videoPath: VIDEO, timeline: [{ kind: 'subtitle', start: 0.5, end: 2, text: '第一句' }], subsA: [], voiceSource: 'edge_tts',
    voiceMode: 'original', voiceId: '', burnSubs: true, denoiseOutput: false, startTime: 0, startOrig: 0.5,
  };
  const p = await openPageWith(pages.browser, `${pages.base}/?view=preview`, {
    label: 'preview',
    answers: { take_preview_args: { ok: args }, start_preview: { ok: 'pv-1' }, get_config: { ok: CONFIG } },
  });
  await shellEmits(p.page, 'preview://show', true);
  await p.page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'start_preview'));
  await shellEmits(p.page, 'preview://plan', {
    session_id: 'pv-1', start_index: 0, segs: [{ index: 0, dur: 1.5, text: '第一句', src_start: 0.5, src_end: 2 }],
  });
  await assertClean(p.page, 'preview window');
  await p.close();
});
