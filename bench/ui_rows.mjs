// The rows benchmark in Chromium with the fake shell (bench/ui_rows_page.js).
// usage: node bench/ui_rows.mjs [rows]   (after scripts/build-ui)
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, startServer } from '../ui/tests/harness.js';

const rows = Number(process.argv[2] || 4000);
const config = { recent_files: [], gap_threshold: 1, burn_subs: true, voices: { mode: 'original', source: 'edge_tts' }, denoise: { output_mode: 'off' } };
const { server, base } = await startServer();
const browser = await launchBrowser();
try {
  const p = await openPage(browser, `${base}/`, { label: 'main', answers: { get_config: { ok: config }, save_config: { ok: config } } });
  await p.page.setViewportSize({ width: 1400, height: 900 });
  await p.page.getByText('视频加载').waitFor();
  await p.page.addScriptTag({ path: fileURLToPath(new URL('./ui_rows_page.js', import.meta.url)) });
  const figures = await p.page.evaluate((n) => window.__benchRows(n), rows);
  console.log(JSON.stringify({ browser: 'chromium', ...figures }));
  if (p.errors.length) console.error(p.errors.map(String).join('\n'));
  await p.close();
} finally {
  await browser.close();
  server.close();
}
