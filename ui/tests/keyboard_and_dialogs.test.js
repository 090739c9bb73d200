// The main window from the keyboard and with its dialogs: the menu bar's
// keys, dialogs over the whole window (menu bar included), every modal dialog
// keeping Tab inside and closing on Escape without saving, dialogs over one
// another and over the full-screen player, a colour set from the keyboard, the
// shortcuts after a click on a control that takes no text, and the voice
// dialog's state across a close.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pagesForFile, shellEmits } from './harness.js';
import { ENV, openMainWindow } from './main_page.js';

const pages = pagesForFile();
const UPDATE = { has_update: true, current: '0.1.0', latest: '0.2.0', notes: '修复了字幕', url: '/download' };
const mainWindow = (answers = {}) => openMainWindow(pages.browser, pages.base, {
  answers: { check_update: { ok: UPDATE }, ...answers },
});

const focused = (page) => page.evaluate(() => document.activeElement?.textContent.trim() ?? '');
const openMenus = (page) => page.getByRole('menu').count();

describe('the menu bar from the keyboard', () => {
  test('arrows along the titles and the lists, the recent files, Escape, Enter; the dialog hands the focus back', async () => {
    const p = await mainWindow();
    const { page } = p;
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), '文件');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(page), '打开文件Ctrl+O');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(page), '讲课.mp4');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), '最近打开文件▸');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), '文件');
    assert.equal(await openMenus(page), 0);
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(page), '设置');
    await page.keyboard.press('Enter');
    assert.equal(await focused(page), 'API Key / 令牌Ctrl+M');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(page), '环境设置Ctrl+E');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(page), '检查更新Ctrl+U');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('End');
    assert.equal(await focused(page), '环境设置Ctrl+E');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: '环境设置' });
    await dialog.waitFor();
    assert.equal(await openMenus(page), 0);
    assert.equal(await dialog.evaluate((d) => d.contains(document.activeElement)), true);
    await dialog.getByRole('button', { name: '完成' }).click();
    assert.equal(await focused(page), '设置');
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('dialogs over the window', () => {
  // Each dialog's layer covers the menu bar: a click where "设置" is lands on
  // the layer (which closes the dialog, as a click outside it does) and
  // opens no menu.
  const cases = [['Control+m', 'API Key / 令牌'], ['Control+v', 'TTS设置'], ['Control+e', '环境设置']];
  for (const [keys, name] of cases) {
    test(`${name}: a click on "设置" opens no menu`, async () => {
      const p = await mainWindow();
      const title = await p.page.getByRole('menuitem', { name: '设置' }).boundingBox();
      await p.page.keyboard.press(keys);
      await p.page.getByRole('dialog', { name }).waitFor();
      const onTop = await p.page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.className, [title.x + 5, title.y + 5]);
      assert.equal(onTop, 'dlg-layer');
      await p.page.mouse.click(title.x + 5, title.y + 5);
      await p.page.waitForTimeout(100);
      assert.equal(await openMenus(p.page), 0);
      assert.equal(await p.page.getByRole('menuitem', { name: 'API Key / 令牌' }).count(), 0);
      await p.close();
    });
  }
});

// Commands that would save, change or start something: closing by Escape sends none.
const CHANGING = new Set([
  'save_config', 'set_api_key', 'delete_api_key', 'set_tool_path', 'setup_deps', 'refresh_new_times',
  'start_phase1', 'start_phase2_original', 'start_phase2_clone', 'start_recording', 'open_url', 'open_external_url',
]);
const commandsSince = (page, from) => page.evaluate((n) => window.__posted.slice(n).map((m) => m.cmd ?? m.op), from);
const postedCount = (page) => page.evaluate(() => window.__posted.length);

// The focused element's tag (set on first reading, the same each time after),
// and whether it is inside the dialog (the box itself is not a control).
const focusIn = (dialog) => dialog.evaluate((d) => {
  const el = document.activeElement;
  if (!el.dataset.focusTag) el.dataset.focusTag = String(document.querySelectorAll('[data-focus-tag]').length + 1);
  return { tag: el.dataset.focusTag, inside: d.contains(el) && el !== d, what: `${el.tagName} ${el.getAttribute('aria-label') || el.textContent.trim().slice(0, 20)}` };
});

// A video opened and phase 1 run through to its rows; `output` is the path
// the job ends with (none: no success card).
async function withRows(page, output = null) {
  await page.getByRole('button', { name: '📂 选择视频' }).click();
  await page.getByText('已加载：讲课.mp4', { exact: false }).first().waitFor();
  await page.getByRole('button', { name: '▶ 开始处理' }).click();
  await page.waitForFunction(() => window.__posted.some((m) => m.cmd === 'start_phase1'));
  await page.getByRole('button', { name: '📂 选择视频' }).focus();
  await shellEmits(page, 'phase://result', { job_id: 'job-1', subs: [{ text: '第一句', start: 0.5, end: 2 }], issues: [] });
  await shellEmits(page, 'phase://finished', { job_id: 'job-1', output_path: output });
  await page.locator('.row').first().waitFor();
}

describe('every modal dialog keeps the keyboard inside and closes on Escape', () => {
  const byKey = (key) => async (page) => {
    await page.getByRole('button', { name: '📂 选择视频' }).focus();
    await page.keyboard.press(`Control+${key}`);
  };
  const FOCUS_BACK = (page) => page.getByRole('button', { name: '📂 选择视频' });
  // name: the dialog's accessible name; shown: a text once its answers are in;
  // back: where the focus returns when it closes.
  const cases = [
    { name: 'API Key / 令牌', open: byKey('m'), shown: '打开控制台 ↗', back: FOCUS_BACK },
    { name: '识别设置', open: byKey('r'), shown: '阿里云 Paraformer', back: FOCUS_BACK },
    { name: '语义模型', open: byKey('l'), shown: '模型名', back: FOCUS_BACK },
    { name: 'TTS设置', open: byKey('v'), shown: '预设女声', back: FOCUS_BACK },
    { name: '字幕样式', open: byKey('t'), shown: '背景不透明度', back: FOCUS_BACK },
    { name: '降噪设置', open: byKey('d'), shown: '从不开启', back: FOCUS_BACK },
    { name: '语言 / 模型设置', open: byKey('w'), shown: '本地识别引擎/模型尚未下载', back: FOCUS_BACK },
    { name: '环境设置', open: byKey('e'), shown: '✓ 已就绪', back: FOCUS_BACK },
    { name: '检查更新', open: byKey('u'), shown: '前往下载', back: FOCUS_BACK },
    { name: '命令行方式说明', open: byKey('h'), shown: '完整参数列表', back: FOCUS_BACK },
    {
      name: 'Zentrik', // the about dialog, from the help menu by the keyboard
      open: async (page) => {
        await page.getByRole('menuitem', { name: '帮助' }).focus();
        await page.keyboard.press('Enter');
        await page.keyboard.press('End');
        await page.keyboard.press('Enter');
      },
      shown: '版本 1.0',
      back: (page) => page.getByRole('menuitem', { name: '帮助' }),
    },
    {
      name: '运行环境检查', // opened by itself on a machine without ffmpeg
      answers: { detect_env: { ok: { ...ENV, ffmpeg: { found: false, path: null, kind: null } } } },
      open: async () => {},
      shown: '本次需下载',
      back: null,
    },
    {
      name: '处理完成', // the success card
      open: (page) => withRows(page, '/videos/讲课_成片.mp4'),
      shown: '视频已处理完成',
      back: FOCUS_BACK,
    },
    {
      name: '重新计算新时间', // the output-time question over the editor
      role: 'alertdialog',
      answers: { refresh_new_times: { ok: { status: 'confirm', need_synth: 2, total: 5, times: null } } },
      open: async (page) => {
        await withRows(page);
        await page.getByRole('checkbox', { name: '显示新时间' }).check();
      },
      shown: '继续合成',
      back: (page) => page.getByRole('checkbox', { name: '显示新时间' }),
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const p = await mainWindow(c.answers);
      const { page } = p;
      await c.open(page);
      const dialog = page.getByRole(c.role || 'dialog', { name: c.name, exact: true });
      await dialog.getByText(c.shown, { exact: false }).first().waitFor();
      const before = await postedCount(page);

      // Tab walks round the dialog's controls and comes back to the first.
      const cycle = [];
      for (let i = 0; i < 60; i += 1) {
        await page.keyboard.press('Tab');
        const at = await focusIn(dialog);
        assert.ok(at.inside, `Tab ${i + 1} left the dialog for ${at.what}`);
        if (cycle.length && at.tag === cycle[0]) break;
        cycle.push(at.tag);
      }
      assert.ok(cycle.length > 0 && cycle.length < 59, `a round of ${cycle.length}`);
      // Every button that can be pressed is on the way; the last of them ends the round.
      const buttons = await dialog.evaluate((d) => [...d.querySelectorAll('button:not(:disabled)')].map((b) => {
        if (!b.dataset.focusTag) b.dataset.focusTag = String(document.querySelectorAll('[data-focus-tag]').length + 1);
        return b.dataset.focusTag;
      }));
      for (const b of buttons) assert.ok(cycle.includes(b), 'a button off the round');
      assert.equal(cycle[cycle.length - 1], buttons[buttons.length - 1], 'the last button is the last stop');

      // Shift+Tab from the first goes to the last, and round the other way.
      const back = [];
      for (let i = 0; i < cycle.length; i += 1) {
        await page.keyboard.press('Shift+Tab');
        const at = await focusIn(dialog);
        assert.ok(at.inside, `Shift+Tab ${i + 1} left the dialog for ${at.what}`);
        back.push(at.tag);
      }
      assert.deepEqual(back, [...cycle].reverse());

      // Escape closes it, as its close or cancel button; nothing is saved or started.
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await page.waitForTimeout(400); // past the voice dialog's autosave
      const sent = (await commandsSince(page, before)).filter((cmd) => CHANGING.has(cmd));
      assert.deepEqual(sent, []);
      if (c.back) assert.equal(await c.back(page).evaluate((el) => el === document.activeElement), true, 'the focus is back');
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }

  test('Escape in the output-time question is its "取消": the switch goes off, no synthesis', async () => {
    const p = await mainWindow({ refresh_new_times: { ok: { status: 'confirm', need_synth: 2, total: 5, times: null } } });
    const { page } = p;
    await withRows(page);
    const toggle = page.getByRole('checkbox', { name: '显示新时间' });
    await toggle.check();
    await page.getByRole('alertdialog', { name: '重新计算新时间' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    assert.equal(await toggle.isChecked(), false);
    await page.waitForTimeout(200);
    const refreshes = (await commandsSince(page, 0)).filter((cmd) => cmd === 'refresh_new_times');
    assert.equal(refreshes.length, 1, 'only the refresh that asked');
    await p.close();
  });

  test('Escape while an input method composes stays with the field', async () => {
    const p = await mainWindow();
    const { page } = p;
    await page.keyboard.press('Control+m');
    const dialog = page.getByRole('dialog', { name: 'API Key / 令牌' });
    const field = dialog.getByRole('textbox', { name: 'DeepSeek 的 API Key' });
    await field.focus();
    for (const composing of [{ isComposing: true }, { keyCode: 229 }]) {
      await field.evaluate((el, extra) => {
        const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true, ...extra });
        if (extra.keyCode) Object.defineProperty(event, 'keyCode', { value: extra.keyCode });
        el.dispatchEvent(event);
      }, composing);
      assert.equal(await dialog.count(), 1);
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await p.close();
  });
});

describe('dialogs over one another and over the full-screen player', () => {
  test('the last opened is on top and takes Escape first; the player leaves full screen last', async () => {
    const p = await mainWindow();
    const { page } = p;
    await page.getByRole('button', { name: '📂 选择视频' }).click();
    await page.getByText('已加载：讲课.mp4', { exact: false }).first().waitFor();
    await page.getByRole('button', { name: '⤢ 全屏' }).click();
    const onTop = () => page.evaluate(() => {
      const el = document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2);
      return el?.closest('[role=dialog]')?.getAttribute('aria-label') ?? (el?.closest('.player') ? 'player' : null);
    });
    const env = page.getByRole('dialog', { name: '环境设置' });
    const keys = page.getByRole('dialog', { name: 'API Key / 令牌' });
    const full = () => page.locator('.player.full').count();
    await page.keyboard.press('Control+e');
    await env.getByText('✓ 已就绪').first().waitFor();
    assert.equal(await onTop(), '环境设置');
    await page.keyboard.press('Control+m');
    await keys.getByText('打开控制台 ↗').first().waitFor();
    assert.equal(await onTop(), 'API Key / 令牌');
    assert.equal(await keys.evaluate((d) => d.contains(document.activeElement)), true);
    await page.keyboard.press('Escape');
    await keys.waitFor({ state: 'detached' });
    assert.equal(await env.evaluate((d) => d.contains(document.activeElement)), true, 'the focus is back in the dialog below');
    await page.keyboard.press('Tab');
    assert.equal(await env.evaluate((d) => d.contains(document.activeElement)), true);
    assert.equal(await full(), 1);
    await page.keyboard.press('Escape');
    await env.waitFor({ state: 'detached' });
    assert.equal(await full(), 1, 'Escape closed the dialog only');
    await page.keyboard.press('Escape');
    assert.equal(await full(), 0);
    await p.close();
  });
});

describe('a colour from the keyboard', () => {
  test('Tab reaches each colour, a typed hex value is saved; a half-typed one is not taken', async () => {
    const p = await mainWindow();
    const { page } = p;
    await page.keyboard.press('Control+t');
    const dialog = page.getByRole('dialog', { name: '字幕样式' });
    await dialog.getByText('背景不透明度').waitFor();
    const reached = [];
    for (let i = 0; i < 20 && reached.length < 3; i += 1) {
      await page.keyboard.press('Tab');
      const label = await page.evaluate(() => document.activeElement.labels?.[0]?.textContent.trim() ?? '');
      if (label.endsWith('颜色') && !reached.includes(label)) reached.push(label);
      if (label === '文字颜色') {
        await page.keyboard.press('Control+a');
        await page.keyboard.type('#12ab');
        await page.keyboard.press('Tab'); // leaving a half colour shows the colour again
        await page.keyboard.press('Shift+Tab');
        assert.equal(await dialog.getByLabel('文字颜色', { exact: true }).inputValue(), '#FFFF00');
        await page.keyboard.press('Control+a');
        await page.keyboard.type('12ab3c');
        assert.equal(await dialog.locator('[data-field="text_color"]').inputValue(), '#12ab3c', 'the swatch follows');
      }
    }
    assert.deepEqual(reached, ['文字颜色', '背景颜色', '描边颜色']);
    await dialog.getByRole('button', { name: '保存' }).focus();
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    const saved = await page.evaluate(() => window.__posted.filter((m) => m.cmd === 'save_config').map((m) => m.args.cfg.subtitle));
    assert.equal(saved.length, 1);
    assert.equal(saved[0].text_color, '#12AB3C');
    await p.close();
  });
});

describe('shortcuts after a click on a control that takes no text', () => {
  const cases = [
    ['the voice-mode radio', (page) => page.getByRole('radio', { name: '原声' })],
    ['the "烧录字幕" check box', (page) => page.getByRole('checkbox', { name: '烧录字幕' })],
  ];
  for (const [what, control] of cases) {
    test(`Ctrl+V after a click on ${what} opens the voice dialog`, async () => {
      const p = await mainWindow();
      await control(p.page).click();
      await p.page.keyboard.press('Control+v');
      await p.page.getByRole('dialog', { name: 'TTS设置' }).waitFor();
      await p.close();
    });
  }
});

test('the voice dialog keeps what was typed across a close and reopen', async () => {
  const p = await mainWindow();
  const { page } = p;
  const dialog = page.getByRole('dialog', { name: 'TTS设置' });
  await page.keyboard.press('Control+v');
  await dialog.getByLabel('试听文本').fill('这一句用来试听');
  await dialog.getByLabel('音色名称（必填，如：我的声音）').fill('新的声音');
  await dialog.getByRole('button', { name: '阿里云百炼' }).click();
  await dialog.getByLabel('音色名称（必填）').fill('控制台的声音');
  await dialog.getByRole('button', { name: '关闭' }).click();
  assert.equal(await dialog.count(), 0);
  await page.keyboard.press('Control+v');
  // It opens on the source in use again, its working copies filled afresh.
  await dialog.getByRole('button', { name: '✓ MiniMax' }).waitFor();
  assert.equal(await dialog.getByLabel('试听文本').inputValue(), '这一句用来试听');
  assert.equal(await dialog.getByLabel('音色名称（必填，如：我的声音）').inputValue(), '新的声音');
  await dialog.getByRole('button', { name: '阿里云百炼' }).click();
  assert.equal(await dialog.getByLabel('音色名称（必填）').inputValue(), '控制台的声音');
  await p.close();
});
