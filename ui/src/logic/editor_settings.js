// The editor's settings as read from the held configuration, with the
// defaults that apply when a key is absent.

export const VOICE_MODES = ['original', 'clone', 'recording'];
export const VOICE_SOURCES = ['minimax', 'aliyun', 'volcano', 'edge_tts', 'custom_api', 'recording'];
export const MODE_LABELS = { original: '原声', clone: 'AI声', recording: '复录MP3' };

// Where each source keeps its current voice id; other sources have none.
const CURRENT_VOICE_KEY = {
  minimax: 'minimax_current',
  aliyun: 'aliyun_current',
  volcano: 'volcano_current',
  edge_tts: 'edge_voice',
  custom_api: 'custom_api_current',
};

export function voiceModeOf(cfg) {
  const mode = cfg?.voices?.mode;
  return VOICE_MODES.includes(mode) ? mode : 'clone';
}

export function voiceSourceOf(cfg) {
  const source = cfg?.voices?.source;
  return VOICE_SOURCES.includes(source) ? source : 'edge_tts';
}

// The voice id of the current source; '' when there is none (absent or empty).
export function currentVoiceOf(cfg) {
  const key = CURRENT_VOICE_KEY[voiceSourceOf(cfg)];
  const id = key ? cfg?.voices?.[key] : null;
  return typeof id === 'string' ? id : '';
}

export function burnSubsOf(cfg) {
  return typeof cfg?.burn_subs === 'boolean' ? cfg.burn_subs : true;
}

export function gapThresholdOf(cfg) {
  const t = cfg?.gap_threshold;
  return typeof t === 'number' && Number.isFinite(t) ? t : 1;
}

// The threshold field's entry as seconds, or null when it is not a number.
export function thresholdFromInput(text) {
  const s = String(text ?? '').trim();
  if (s === '') return null;
  const v = Number(s);
  if (!Number.isFinite(v)) return null;
  return Math.min(999, Math.max(0, v));
}
