// The main window from the keyboard and with its dialogs: the menu bar's
// keys, dialogs over the whole window (menu bar included), the shortcuts
// after a click on a control that takes no text, and the voice dialog's
// state across a close.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pagesForFile } from './harness.js';
import { openMainWindow } from './main_page.js';

const pages = pagesForFile();
const mainWindow = () => openMainWindow(pages.browser, pages.base);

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
