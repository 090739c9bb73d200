// axe-core in a page: the violations of impact "serious" or "critical" on
// what the page shows now.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');

// Text and background pairs the window's look prescribes as they are, whose
// contrast is below 4.5:1: white on the accent colour (primary buttons, the
// tag of the current voice), 3.3:1; white on the export orange, 3.8:1; the
// manual drop zone's grey at rest, 4.3:1; the menus' shortcut labels, 4.1:1.
// Every other pair must pass.
const PRESCRIBED_PAIRS = new Set([
  '#ffffff on #4a90d9', '#ffffff on #e65100', '#888888 on #252526', '#888888 on #2a2a2a',
]);

const prescribed = (node) => {
  const data = node.any.find((check) => check.id === 'color-contrast')?.data;
  return !!data && PRESCRIBED_PAIRS.has(`${data.fgColor} on ${data.bgColor}`);
};

// One line per violation: "rule (impact): selector of each node".
export async function seriousViolations(page) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, nodes: v.nodes.map((n) => ({ target: n.target.join(' '), any: n.any })),
    }));
  });
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => ({ ...v, nodes: v.id === 'color-contrast' ? v.nodes.filter((n) => !prescribed(n)) : v.nodes }))
    .filter((v) => v.nodes.length > 0)
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target).join(', ')}`);
}
