// Serves the built interface and the bridge module on 127.0.0.1 and opens
// pages in Debian's Chromium with a fake shell in place of the desktop one.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const uiDir = fileURLToPath(new URL('..', import.meta.url));
const distDir = resolve(process.env.ZNTK_UI_DIST || join(uiDir, 'dist'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// A page that only loads the bridge module, for testing it alone.
const bridgePage = `<!doctype html><meta charset="utf-8"><script type="module">
window.bridge = await import('/src/bridge.js'); window.bridgeReady = true;</script>`;

export async function startServer() {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    try {
      if (path === '/bridge.html') return res.writeHead(200, { 'Content-Type': 'text/html' }).end(bridgePage);
      const file = path === '/src/bridge.js' ? join(uiDir, 'src/bridge.js') : join(distDir, path === '/' ? 'index.html' : path);
      if (!file.startsWith(uiDir) && !file.startsWith(distDir)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

// The page server and one browser for a test file: started before its tests,
// stopped after them. Read `pages.browser` and `pages.base` inside the tests.
export function pagesForFile() {
  const pages = {};
  before(async () => {
    ({ server: pages.server, base: pages.base } = await startServer());
    pages.browser = await launchBrowser();
  });
  after(async () => {
    await pages.browser?.close();
    pages.server?.close();
  });
  return pages;
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// The desktop shell as the page sees it: window.__ZNTK__, two message
// handlers that record every message and answer from window.__answers
// (by command name, or "shell:<op>"), and nothing else.
function fakeShell({ label, answers }) {
  if (label !== undefined) window.__ZNTK__ = { label, mediaBase: 'http://127.0.0.1:9/s3cret' };
  window.__posted = [];
  window.__answers = answers || {};
  const handler = (kind) => ({
    postMessage(text) {
      const message = JSON.parse(text);
      window.__posted.push({ kind, ...message });
      const answer = window.__answers[kind === 'invoke' ? message.cmd : `shell:${message.op}`];
      return Promise.resolve(JSON.stringify(answer === undefined ? { ok: null } : answer));
    },
  });
  window.webkit = { messageHandlers: { invoke: handler('invoke'), shell: handler('shell') } };
}

export async function openPage(browser, url, { label, answers } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript(fakeShell, { label, answers });
  await page.goto(url);
  return { page, errors, close: () => context.close() };
}

// What the shell does for an event: calls the page's one event function.
export function shellEmits(page, name, payload) {
  return page.evaluate(([n, p]) => window.__zntk_event(n, p), [name, payload]);
}

export function posted(page) {
  return page.evaluate(() => window.__posted);
}

// Answers that change from call to call: `sequences` maps a command name (or
// "shell:<op>") to a list answered in turn, its last entry repeating. Installed
// before the page's own script runs, over the fixed answers of the fake shell.
function answerInTurn(sequences) {
  const fixed = window.__answers;
  window.__answers = new Proxy(fixed, {
    get(target, key) {
      const list = sequences[key];
      if (list && list.length) return list.length > 1 ? list.shift() : list[0];
      return target[key];
    },
    set(target, key, value) {
      delete sequences[key];
      target[key] = value;
      return true;
    },
  });
}

export async function openPageInTurn(browser, url, { label, answers, sequences = {} } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript(fakeShell, { label, answers });
  await page.addInitScript(answerInTurn, sequences);
  await page.goto(url);
  return { page, errors, close: () => context.close() };
}

// Like openPage, and commands named in `handlers` are answered by the test
// itself: {cmd: async (args) => record}, run in Node, so a test can echo
// arguments or hold an answer back. Each call is still recorded in posted().
// With `clock` the page's timers are Playwright's (page.clock.runFor …).
export async function openPageWith(browser, url, { label, answers, handlers = {}, clock = false } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  if (clock) await page.clock.install();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.exposeFunction('__testAnswer', async (cmd, args) => {
    const fn = handlers[cmd];
    return fn ? { hit: true, answer: await fn(args) } : { hit: false };
  });
  await page.addInitScript(fakeShell, { label, answers });
  await page.addInitScript((handled) => {
    const handler = window.webkit.messageHandlers.invoke;
    const plain = handler.postMessage.bind(handler);
    handler.postMessage = async (text) => {
      const message = JSON.parse(text);
      if (!handled.includes(message.cmd)) return plain(text);
      window.__posted.push({ kind: 'invoke', ...message });
      const reply = await window.__testAnswer(message.cmd, message.args);
      return JSON.stringify(reply.answer === undefined ? { ok: null } : reply.answer);
    };
  }, Object.keys(handlers));
  await page.goto(url);
  return { page, errors, close: () => context.close() };
}
