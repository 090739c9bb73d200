// The main window in Chromium with the fake shell, answered as a machine
// that is set up: configuration, environment, keys, a video to open and the
// voices of the voice dialog. For the tests of the window as a whole.
import { openPageWith } from './harness.js';

export const VIDEO = '/videos/讲课.mp4';
export const CONFIG = {
  voices: {
    mode: 'clone', source: 'minimax', minimax_current: 'v1',
    custom_voices: [{ id: 'v1', name: '我的声音', source: 'minimax', is_english: false }],
  },
  burn_subs: true,
  gap_threshold: 1,
  recent_files: [VIDEO],
  denoise: { asr_enabled: true, output_mode: 'off' },
  semantic: { provider: 'custom', custom_base: '', custom_model: '' },
  subtitle: { font_size: 48, bg_enabled: true, outline_enabled: true },
  whisper: { model_size: 'small' },
};
// Everything found but the recognition model.
export const ENV = {
  ffmpeg: { found: true, path: '/usr/bin/ffmpeg', kind: null },
  whisper: { found: true, path: '/usr/bin/python3', kind: 'python' },
  model: { found: false, path: null, kind: null },
};
export const VOICES = [
  { id: 'p1', name: '预设女声', source: 'minimax', is_english: false },
  { id: 'p2', name: 'Aria', source: 'minimax', is_english: true },
];

// `answers` replace the fixed answers by command name; save_config echoes
// what it saves and load_video answers a 1280×720 video of ten minutes.
export async function openMainWindow(browser, base, { answers = {} } = {}) {
  const p = await openPageWith(browser, `${base}/`, {
    label: 'main',
    answers: {
      get_config: { ok: CONFIG },
      detect_env: { ok: ENV },
      has_api_key: { ok: true },
      start_phase1: { ok: 'job-1' },
      load_subs_edit: { ok: null },
      load_new_times: { ok: null },
      detect_noise: { ok: false },
      list_preset_voices: { ok: VOICES },
      'shell:open_file': { ok: VIDEO },
      ...answers,
    },
    handlers: {
      save_config: async (args) => ({ ok: args.cfg }),
      load_video: async (args) => ({ ok: { path: args.path, duration: 600, width: 1280, height: 720, fps: 25 } }),
    },
  });
  await p.page.getByText('视频加载').waitFor();
  return p;
}
