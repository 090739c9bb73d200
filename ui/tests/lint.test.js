// The lint rules refuse every way of handing the page a string as HTML.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';

const cwd = fileURLToPath(new URL('..', import.meta.url));

test('HTML sinks are lint errors', async () => {
  const eslint = new ESLint({ cwd });
  const sinks = [
    ['src/x.js', 'export const f = (el, t) => { el.innerHTML = t; };\n'],
    ['src/x.js', 'export const f = (el, t) => { el.outerHTML = t; };\n'],
    ['src/x.js', "export const f = (el, t) => el.insertAdjacentHTML('beforeend', t);\n"],
    ['src/x.js', 'export const f = (t) => document.write(t);\n'],
    ['src/x.js', "import { h } from 'vue';\nexport const f = (t) => h('div', { innerHTML: t });\n"],
    ['src/X.vue', '<template><div v-html="t" /></template>\n<script setup>\nconst t = 1;\n</script>\n'],
    ['src/X.vue', '<template><div :innerHTML="t" /></template>\n<script setup>\nconst t = 1;\n</script>\n'],
  ];
  for (const [filePath, code] of sinks) {
    const [result] = await eslint.lintText(code, { filePath });
    assert.ok(result.errorCount > 0, `not refused: ${code}`);
  }
  const [clean] = await eslint.lintText('export const f = (el, t) => { el.textContent = t; };\n', { filePath: 'src/x.js' });
  assert.equal(clean.errorCount, 0);
});
