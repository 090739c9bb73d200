// Builds the dialog host page once and opens it in Chromium with the fake
// shell; helpers to hold a command's answer and to read what was posted.
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import vue from '@vitejs/plugin-vue';

const hostDir = fileURLToPath(new URL('./dialogs_host', import.meta.url));

export async function buildHost() {
  const outDir = await mkdtemp(join(tmpdir(), 'zntk-dialogs-'));
  await build({
    root: hostDir, configFile: false, logLevel: 'error', plugins: [vue()],
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });
  process.env.ZNTK_UI_DIST = outDir;
  return outDir;
}

// Answers of the held commands (taken when called) wait for release(page, cmd).
export function holdCommands(page, cmds) {
  return page.evaluate((names) => {
    window.__held = window.__held || {};
    const handler = window.webkit.messageHandlers.invoke;
    if (!handler.__wrapped) {
      const original = handler.postMessage.bind(handler);
      handler.postMessage = (text) => {
        const { cmd } = JSON.parse(text);
        const answer = original(text); // recorded and answered now, delivered on release
        const queue = window.__held[cmd];
        if (!queue) return answer;
        return new Promise((resolve) => queue.push(() => resolve(answer)));
      };
      handler.__wrapped = true;
    }
    for (const n of names) window.__held[n] = window.__held[n] || [];
  }, cmds);
}

// Lets every held call of `cmd` (and later ones) answer.
export function release(page, cmd) {
  return page.evaluate((n) => {
    const queue = window.__held[n] || [];
    delete window.__held[n];
    queue.forEach((go) => go());
  }, cmd);
}

export async function calls(page, cmd) {
  const all = await page.evaluate(() => window.__posted);
  return all.filter((m) => m.kind === 'invoke' && (!cmd || m.cmd === cmd));
}

export const setAnswer = (page, name, answer) => page.evaluate(([n, a]) => { window.__answers[n] = a; }, [name, answer]);

export const notices = (page) => page.evaluate(() => [...document.querySelectorAll('#notices li')].map((li) => [li.dataset.kind, li.textContent]));
