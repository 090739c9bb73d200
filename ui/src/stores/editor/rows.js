// What the rows offer: filling them, their edits, the selection, locate and
// the confirm of an edited row (the line re-synthesis).
import { markRaw, watch } from 'vue';
import { errorText, invoke } from '../../bridge.js';
import * as notices from '../notices.js';
import { MODE_LABELS } from '../../logic/editor_settings.js';
import {
  applySuggestions, clampSpeed, endLater, hasFindings, isBlank, nearestRowIndex, rowsFromResult, startEarlier,
} from '../../logic/editor_rows.js';
import { buildTimeline as timelineOf } from '../../logic/editor_timeline.js';
import { suspectSnapshot } from '../../logic/editor_filter.js';
import {
  currentVoice, editorStore, gapThreshold, loadedVideo, logLine, replaceRows, touch, touchAll, voiceMode, voiceSource,
} from './state.js';

export const rowCount = () => editorStore.rows.length;
export const subtitleCount = () => editorStore.rows.reduce((n, r) => n + (r.isGap ? 0 : 1), 0);

export function fillFromResult(subs, issues) {
  if (editorStore.locked) return false;
  replaceRows(rowsFromResult(subs || [], issues || [], { threshold: gapThreshold(), mode: voiceMode() }));
  return true;
}

export function buildTimeline() {
  return timelineOf(editorStore.rows, voiceMode());
}

export function setLocked(on) {
  editorStore.locked = !!on;
}

// The row last clicked, focused or located; the preview starts there.
export function selectedRow() {
  return editorStore.rows[editorStore.selectedIndex] || null;
}

export function clearHighlight() {
  editorStore.highlightedIndex = -1;
}

// A click or focus elsewhere ends a locate highlight.
function leaveHighlight(i) {
  if (editorStore.highlightedIndex !== i) editorStore.highlightedIndex = -1;
}

// A click on a row: it becomes active and selected; answers the span to play.
export function clickRow(i) {
  const row = editorStore.rows[i];
  if (!row) return null;
  leaveHighlight(i);
  editorStore.activeIndex = i;
  editorStore.selectedIndex = i;
  return { start: row.start, end: row.end, rate: row.isGap ? row.speed : 1 };
}

export function focusRow(i) {
  const row = editorStore.rows[i];
  if (!row) return;
  leaveHighlight(i);
  editorStore.selectedIndex = i;
  if (row.baseText === undefined) {
    row.baseText = row.text;
    touch(row, false);
  }
}

export function typeText(i, text) {
  const row = editorStore.rows[i];
  if (!row) return;
  row.text = text;
  delete row.suspects;
  const tick = row.isGap && !isBlank(text) && !row.checked;
  if (tick) row.checked = true;
  touch(row, tick);
}

const FLAGS = ['checked', 'muted', 'aiMuted', 'hidden'];
export function toggleFlag(i, key) {
  const row = editorStore.rows[i];
  if (!row || !FLAGS.includes(key)) return;
  row[key] = !row[key];
  touch(row, key === 'checked');
}

// Answers the speed the field should show.
export function setSpeed(i, value) {
  const row = editorStore.rows[i];
  if (!row) return 1;
  row.speed = clampSpeed(value);
  touch(row, true);
  return row.speed;
}

export function moveStartEarlier(i) {
  const rows = editorStore.rows;
  const s = startEarlier(rows, i);
  if (s === null) return;
  rows[i].start = s;
  rows[i - 1].end = s;
  touch(rows[i - 1], true);
  touch(rows[i], true);
}

export function moveEndLater(i) {
  const rows = editorStore.rows;
  const e = endLater(rows, i);
  if (e === null) return;
  rows[i].end = e;
  rows[i + 1].start = e;
  touch(rows[i + 1], true);
  touch(rows[i], true);
}

export function acceptSuggestions(i) {
  const row = editorStore.rows[i];
  if (!row) return;
  row.text = applySuggestions(row.text, row.suspects);
  delete row.suspects;
  touch(row, false);
}

export function dismissFindings(i) {
  const row = editorStore.rows[i];
  if (!row || !row.suspects) return;
  delete row.suspects;
  touch(row, false);
}

export function undoEdit(i) {
  const row = editorStore.rows[i];
  if (!row || row.baseText === undefined) return;
  row.text = row.baseText;
  delete row.suspects;
  touch(row, false);
}

export function setSearch(text) {
  editorStore.search = String(text ?? '').slice(0, 20);
}

export function setSuspectOnly(on) {
  editorStore.suspectOnly = !!on;
  editorStore.snapshot = markRaw(on ? suspectSnapshot(editorStore.rows) : new Set());
}

export const anyFindings = () => editorStore.rows.some(hasFindings);

export async function confirmEdit(i) {
  const row = editorStore.rows[i];
  if (!row || isBlank(row.text)) return;
  if (voiceMode() !== 'clone' || row.aiMuted) {
    row.baseText = row.text;
    touch(row, false);
    return;
  }
  const voiceId = currentVoice();
  const video = loadedVideo();
  if (!video || !voiceId) {
    if (!voiceId) notices.info('还没选音色，这句先没法合成（到「TTS设置」选音色）');
    return;
  }
  if (editorStore.resynthesizing) return;
  editorStore.resynthesizing = true;
  const text = row.text;
  try {
    const { timeline, subsA } = buildTimeline();
    const path = await invoke('synth_line_audio', {
      videoPath: video, timeline, subsA, voiceSource: voiceSource(), voiceId,
      denoiseOutput: editorStore.denoiseOutput, start: row.start, text,
    });
    // The synthesized text is the accepted one, even if typing went on meanwhile.
    row.baseText = text;
    touch(row, false);
    if (loadedVideo() === video) editorStore.lineAudio = { path: String(path), seq: (editorStore.lineAudio?.seq || 0) + 1 };
  } catch (e) {
    notices.err(`这句重合成失败：${errorText(e)}`);
  } finally {
    editorStore.resynthesizing = false;
  }
}

export function locate(t) {
  const i = nearestRowIndex(editorStore.rows, Number(t));
  if (i < 0) return;
  editorStore.highlightedIndex = i;
  editorStore.selectedIndex = i;
  editorStore.locateSeq += 1;
}

// A change of the voice mode (also the first configuration's, when it is not
// "clone") resets who speaks in every row.
watch(voiceMode, (mode) => {
  logLine(`切换声音模式：${MODE_LABELS[mode]}`);
  const muted = mode !== 'original';
  for (const row of editorStore.rows) {
    row.muted = muted;
    row.aiMuted = false;
  }
  if (editorStore.rows.length) touchAll();
});

