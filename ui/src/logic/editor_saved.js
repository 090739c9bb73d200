// The saved edit of a video: writing it, and reading it back as outside
// input (the work folder may come from a shared drive or an archive), so
// every part is checked and what is invalid is left out.
import { VOICE_MODES, VOICE_SOURCES } from './editor_settings.js';
import { clampSpeed, gapTicked } from './editor_rows.js';

const ROW_KEYS = ['isGap', 'text', 'start', 'end', 'checked', 'speed', 'muted', 'aiMuted', 'hidden', 'suspects', 'baseText'];

// One row as saved: its keys in order, absent ones left out.
export function savedRowText(row) {
  const out = {};
  for (const key of ROW_KEYS) if (row[key] !== undefined) out[key] = row[key];
  return JSON.stringify(out);
}

// The saved edit as JSON text. `rowText` may answer a cached savedRowText.
export function savedEditText({ rows, voiceMode, voiceSource, denoiseOutput, previewPos }, rowText = savedRowText) {
  const rest = { voiceMode, voiceSource };
  if (typeof denoiseOutput === 'boolean') rest.denoiseOutput = denoiseOutput;
  if (previewPos > 0.5) rest.previewPos = previewPos;
  return `{"rows":[${rows.map(rowText).join(',')}],${JSON.stringify(rest).slice(1)}`;
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isBool = (v) => typeof v === 'boolean';

// The edit's settings and its raw rows, or null when it holds no rows.
// Settings that are not valid are absent from the answer.
export function parseSavedEdit(text) {
  let edit;
  try {
    edit = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(edit) || !Array.isArray(edit.rows) || edit.rows.length === 0) return null;
  const out = { rows: edit.rows };
  if (VOICE_MODES.includes(edit.voiceMode)) out.voiceMode = edit.voiceMode;
  if (VOICE_SOURCES.includes(edit.voiceSource)) out.voiceSource = edit.voiceSource;
  if (isBool(edit.denoiseOutput)) out.denoiseOutput = edit.denoiseOutput;
  if (Number.isFinite(edit.previewPos) && edit.previewPos >= 0) out.previewPos = edit.previewPos;
  return out;
}

function checkFindings(list) {
  if (!Array.isArray(list)) return undefined;
  const out = list
    .filter((f) => isObject(f) && typeof f.original === 'string' && (f.suggestion == null || typeof f.suggestion === 'string'))
    .map((f) => ({ original: f.original, suggestion: f.suggestion ?? null }));
  return out.length ? out : undefined;
}

// One saved row made safe, or null when its kind, text or span is unusable.
// Flags that are not booleans take the values a fresh row would have.
export function checkRow(raw, { mode, threshold }) {
  if (!isObject(raw) || !isBool(raw.isGap) || typeof raw.text !== 'string') return null;
  if (!Number.isFinite(raw.start) || !Number.isFinite(raw.end) || raw.start > raw.end) return null;
  const row = {
    isGap: raw.isGap,
    text: raw.text,
    start: raw.start,
    end: raw.end,
    checked: isBool(raw.checked) ? raw.checked : !raw.isGap || gapTicked(raw.start, raw.end, threshold),
    speed: raw.isGap ? clampSpeed(Number.isFinite(raw.speed) ? raw.speed : 1) : 1,
    muted: isBool(raw.muted) ? raw.muted : mode !== 'original',
    aiMuted: isBool(raw.aiMuted) ? raw.aiMuted : false,
    hidden: isBool(raw.hidden) ? raw.hidden : false,
  };
  const suspects = raw.isGap ? undefined : checkFindings(raw.suspects);
  if (suspects) row.suspects = suspects;
  if (typeof raw.baseText === 'string') row.baseText = raw.baseText;
  return row;
}

export function checkRows(rawRows, settings) {
  return rawRows.map((raw) => checkRow(raw, settings)).filter(Boolean);
}
