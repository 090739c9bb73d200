// How a job's progress reads in the progress area and the processing log.

const STAGE_LABELS = {
  extract: '抽取音轨',
  asr: '语音识别',
  deepseek: '字幕清洗',
  tts: '语音合成',
  align: '对齐',
  cut: '裁切片段',
  speed: '变速',
  concat: '拼接',
  burn: '烧录字幕',
  mux: '封装输出',
};

// The label of a stage; a stage without one ("done", unknown ones) shows as itself.
export function stageLabel(stage) {
  const key = String(stage ?? '');
  return Object.hasOwn(STAGE_LABELS, key) ? STAGE_LABELS[key] : key;
}

const MODE_LABELS = { original: '原声', clone: 'AI声', recording: '复录MP3' };

export function modeLabel(mode) {
  return MODE_LABELS[mode] ?? String(mode ?? '');
}

// The log line for a change of label or message; null when both are empty.
export function progressLogLine(label, msg, pct) {
  if (!label && !msg) return null;
  let line = label || '';
  if (msg) line += ` — ${msg}`;
  const value = Number(pct) || 0;
  if (value !== 0) line += ` ${Math.round(value)}%`;
  return line;
}

// Failures of synthesis or of a rate limit can be retried cheaply from the editor.
const RETRY_WORDS = ['TTS', '配音', '429', '限流', 'RateQuota', 'Throttling', '合成'];
export const RETRY_HINT_LOG = '💡 可「重新编辑」字幕后再点「确认并继续」重试（已合成的会命中缓存、不会重复花钱）';
export const RETRY_HINT_NOTICE = '可重新编辑后，再点「确认并继续」重试';

export function needsRetryHint(errorText) {
  const text = String(errorText ?? '');
  return RETRY_WORDS.some((word) => text.includes(word));
}
