import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, posted, shellEmits, pagesForFile } from './harness.js';

const pages = pagesForFile();

const MAIN_TEXT = '视频加载';
const PREVIEW_WAITING = '加载中…';

describe('routing by window label', () => {
  const cases = [
    { label: 'main', query: '', expect: MAIN_TEXT },
    { label: 'preview', query: '', expect: PREVIEW_WAITING },
    { label: 'other', query: '?view=preview', expect: PREVIEW_WAITING },
    { label: undefined, query: '?view=preview', expect: PREVIEW_WAITING },
    { label: undefined, query: '', expect: MAIN_TEXT },
  ];
  for (const c of cases) {
    test(`label ${c.label} ${c.query || '(no query)'}`, async () => {
      const p = await openPage(pages.browser, `${pages.base}/${c.query}`, { label: c.label });
      await p.page.getByText(c.expect, { exact: false }).waitFor();
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }
});

describe('bridge module', () => {
  async function bridgePage(answers) {
    const p = await openPage(pages.browser, `${pages.base}/bridge.html`, { label: 'main', answers });
    await p.page.waitForFunction(() => window.bridgeReady);
    return p;
  }

  test('invoke resolves with the answer and rejects with the error text', async () => {
    const p = await bridgePage({ get_config: { ok: { gap: 1.5 } }, load_video: { err: '文件不存在' } });
    const result = await p.page.evaluate(async () => {
      const ok = await window.bridge.invoke('get_config');
      let rejected;
      try {
        await window.bridge.invoke('load_video', { path: '/x.mp4' });
      } catch (e) {
        rejected = e;
      }
      return { ok, rejected, shown: window.bridge.errorText(rejected), fromError: window.bridge.errorText(new Error('m')) };
    });
    assert.deepEqual(result, { ok: { gap: 1.5 }, rejected: '文件不存在', shown: '文件不存在', fromError: 'm' });
    assert.deepEqual((await posted(p.page)).map((m) => [m.kind, m.cmd, m.args]), [
      ['invoke', 'get_config', {}],
      ['invoke', 'load_video', { path: '/x.mp4' }],
    ]);
    await p.close();
  });

  test('listen, unlisten and emit', async () => {
    const p = await bridgePage();
    await p.page.evaluate(async () => {
      window.heard = [];
      window.stop = await window.bridge.listen('phase://progress', (payload) => window.heard.push(payload));
      await window.bridge.listen('other://x', () => window.heard.push('wrong'));
    });
    await shellEmits(p.page, 'phase://progress', { job_id: 'job-1', pct: 5 });
    await p.page.evaluate(() => window.stop());
    await shellEmits(p.page, 'phase://progress', { job_id: 'job-1', pct: 6 });
    assert.deepEqual(await p.page.evaluate(() => window.heard), [{ job_id: 'job-1', pct: 5 }]);
    await p.page.evaluate(() => window.bridge.emit('subtitle://locate', 12.5));
    assert.deepEqual((await posted(p.page)).at(-1), { kind: 'shell', op: 'emit', event: 'subtitle://locate', payload: 12.5 });
    await p.close();
  });

  test('local file URLs, current window, drops and dialogs', async () => {
    const p = await bridgePage({ 'shell:open_file': { ok: '/v/讲课.mp4' }, 'shell:ask': { ok: true } });
    const r = await p.page.evaluate(async () => {
      const b = window.bridge;
      const win = b.getCurrentWindow();
      const drops = [];
      await win.onDragDropEvent((e) => drops.push(e));
      window.__zntk_event('zntk://drag-drop', { type: 'drop', paths: ['/a b/c.mp4'], position: { x: 1, y: 2 } });
      const notPrevented = await window.__zntk_close_requested();
      const remove = await win.onCloseRequested((e) => e.preventDefault());
      const prevented = await window.__zntk_close_requested();
      remove();
      return {
        url: b.convertFileSrc('/home/u/讲课 #1.mp4'),
        label: win.label,
        drops,
        notPrevented,
        prevented,
        afterRemove: await window.__zntk_close_requested(),
        picked: await b.openFile({ title: '选择视频', filters: [{ name: '视频', extensions: ['mp4'] }] }),
        yes: await b.ask('启用降噪？', { title: '建议', okLabel: '启用降噪', cancelLabel: '保持原声' }),
      };
    });
    assert.deepEqual(r, {
      url: 'http://127.0.0.1:9/s3cret/home/u/%E8%AE%B2%E8%AF%BE%20%231.mp4',
      label: 'main',
      drops: [{ type: 'drop', paths: ['/a b/c.mp4'], position: { x: 1, y: 2 } }],
      notPrevented: false,
      prevented: true,
      afterRemove: false,
      picked: '/v/讲课.mp4',
      yes: true,
    });
    const ops = (await posted(p.page)).map((m) => m.op);
    assert.deepEqual(ops, ['open_file', 'ask']);
    await p.close();
  });
});

describe('preview window', () => {
  const cases = [
    { name: 'takes the handed-over arguments and starts the player', answer: { ok: { videoPath: '/v/讲课.mp4' } }, shows: '▶ 预览（所见即成片）' },
    { name: 'says when they were lost', answer: { ok: null }, shows: '预览参数丢失，请关闭本窗口后在主界面重新点「预览」。' },
    { name: 'shows the text of a rejected invoke', answer: { err: 'asr: 预览参数读取失败' }, shows: 'asr: 预览参数读取失败' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const p = await openPage(pages.browser, `${pages.base}/`, { label: 'preview', answers: { take_preview_args: c.answer } });
      await p.page.getByText(PREVIEW_WAITING).waitFor();
      await shellEmits(p.page, 'preview://show', true);
      await p.page.getByText(c.shows).waitFor();
      await p.close();
    });
  }

  test('every close is prevented and finishes the preview (the window is only hidden)', async () => {
    const p = await openPage(pages.browser, `${pages.base}/`, { label: 'preview', answers: { take_preview_args: { ok: { videoPath: '/v.mp4' } } } });
    await p.page.getByText(PREVIEW_WAITING).waitFor();
    // Without a player too: the user is never left without a window.
    assert.equal(await p.page.evaluate(() => window.__zntk_close_requested()), true);
    await shellEmits(p.page, 'preview://show', true);
    await p.page.getByText('▶ 预览（所见即成片）').waitFor();
    assert.equal(await p.page.evaluate(() => window.__zntk_close_requested()), true);
    const sent = (await posted(p.page)).filter((m) => m.kind === 'invoke').map((m) => m.cmd);
    assert.equal(sent.at(-1), 'finish_preview');
    assert.equal(sent.filter((c) => c === 'finish_preview').length, 2);
    await p.close();
  });
});

test('closing the main window quits without preventing the close', async () => {
  const p = await openPage(pages.browser, `${pages.base}/`, { label: 'main' });
  await p.page.getByText(MAIN_TEXT, { exact: false }).waitFor();
  assert.equal(await p.page.evaluate(() => window.__zntk_close_requested()), false);
  assert.equal((await posted(p.page)).at(-1).cmd, 'quit_app');
  await p.close();
});
