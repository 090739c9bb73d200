// The voice settings' sources, parameter records and the rules of saving and
// applying them.

export const VOICE_SOURCES = [
  { key: 'minimax', label: 'MiniMax', current: 'minimax_current' },
  { key: 'aliyun', label: '阿里云百炼', current: 'aliyun_current' },
  { key: 'volcano', label: '火山引擎', current: 'volcano_current' },
  { key: 'edge_tts', label: 'Edge-TTS', current: 'edge_voice' },
  { key: 'custom_api', label: '自定义 API', current: 'custom_api_current' },
  { key: 'recording', label: '复录mp3', current: null },
];

export const sourceLabel = (key) => VOICE_SOURCES.find((s) => s.key === key)?.label ?? key;

export const PARAM_DEFAULTS = {
  minimax: { model: 'speech-2.8-hd', speed: 1, vol: 1, pitch: 0 },
  aliyun: { speed: 50, pitch: 50, volume: 50 },
  volcano: {
    app_id: '', resource_id: 'seed-tts-2.0', instance: '', model: 'seed-tts-2.0-standard', emotion: '',
    emotion_scale: 1, speech_rate: 1, loudness_rate: 1, pitch: 1, context_text: '',
  },
  edge: { speed: 1, pitch: 0, volume: 0 },
};

// The slider rows of each source: [record, field, label, min, max, step, decimals].
const MINIMAX_SLIDERS = [
  ['minimax', 'speed', '语速：', 0.5, 2, 0.05, 2],
  ['minimax', 'vol', '音量：', 0.1, 2, 0.05, 2],
  ['minimax', 'pitch', '音调：', -12, 12, 1, 0],
];
export const PARAM_SLIDERS = {
  minimax: MINIMAX_SLIDERS,
  custom_api: MINIMAX_SLIDERS,
  aliyun: [
    ['aliyun', 'speed', '语速：', 0, 100, 1, null],
    ['aliyun', 'pitch', '音调：', 0, 100, 1, null],
    ['aliyun', 'volume', '音量：', 0, 100, 1, null],
  ],
  volcano: [
    ['volcano', 'emotion_scale', '情感强度：', 0, 2, 0.05, 2],
    ['volcano', 'speech_rate', '语速：', 0.5, 2, 0.05, 2],
    ['volcano', 'loudness_rate', '响度：', 0.5, 2, 0.05, 2],
    ['volcano', 'pitch', '音调：', 0.5, 2, 0.05, 2],
  ],
  edge_tts: [
    ['edge', 'speed', '语速：', 0.5, 2, 0.05, 2],
    ['edge', 'pitch', '音调：', -50, 50, 1, 0],
    ['edge', 'volume', '音量：', -50, 50, 1, 0],
  ],
  recording: [],
};

export const DEFAULT_SAMPLE_TEXT = '你好，这是语音试听。Hello, this is a voice preview.';

// The text auditioned: the trimmed sample, or a short greeting when empty.
export function auditionText(sample) {
  return String(sample ?? '').trim() || '你好 Hello';
}

// Only Chinese and English read-aloud voices are offered.
export function filterEdgeVoices(list) {
  return (list || []).filter((v) => /^(zh|en)-/i.test(String(v?.id ?? '')));
}

// The working state filled from a configuration.
export function workingFromConfig(cfg) {
  const voices = cfg?.voices || {};
  const params = {};
  for (const record of Object.keys(PARAM_DEFAULTS)) params[record] = { ...PARAM_DEFAULTS[record], ...(cfg?.[record] || {}) };
  const current = {};
  for (const s of VOICE_SOURCES) if (s.current) current[s.key] = voices[s.current] ?? null;
  return {
    params,
    base: cfg?.custom_api_base ?? '',
    current,
    tab: voices.source || 'minimax',
  };
}

// The configuration saved from the working state: the parameter records, the
// base address and the current voices replaced; `source` only when given.
export function configWithVoices(cfg, working, source) {
  const voices = { ...(cfg.voices || {}) };
  for (const s of VOICE_SOURCES) if (s.current) voices[s.current] = working.current[s.key] ?? null;
  if (source !== undefined) voices.source = source;
  const base = String(working.base ?? '').trim();
  return {
    ...cfg,
    minimax: { ...working.params.minimax },
    aliyun: { ...working.params.aliyun },
    volcano: { ...working.params.volcano },
    edge: { ...working.params.edge },
    custom_api_base: base === '' ? null : base,
    voices,
  };
}

const PAID_SOURCES = ['minimax', 'aliyun', 'volcano'];

// The first failing check of "应用", as its message, or null. `hasKey` is
// asked only when the earlier checks pass; it answers whether the source's
// provider has a stored key.
export async function applyProblem({ source, base, keyStored, keyField, current }, hasKey) {
  const label = sourceLabel(source);
  if (source === 'custom_api' && String(base ?? '').trim() === '') return '自定义 API 的 Base URL 还没填写，自定义 API 无法生效';
  if (source === 'custom_api' && !keyStored && String(keyField ?? '').trim() === '') return '自定义 API 的 API Key 还没填写';
  if (source !== 'recording' && !current) return `当前引擎（${label}）还没有选定角色，请先在下方选一个音色再应用`;
  if (PAID_SOURCES.includes(source) && !(await hasKey(source))) {
    return `你选了「${label}」，但还没配置它的 API Key —— 请先到「菜单 → 设置 → API Key / 令牌」填写后再应用`;
  }
  return null;
}

// The custom voices of one source, from the configuration.
export function customVoicesOf(cfg, source) {
  return (cfg?.voices?.custom_voices || []).filter((v) => v.source === source);
}
