// The editor's state, its wiring to the page and its settings. The rows are
// plain objects in a non-reactive array: a one-hour lecture has some 4,000 of
// them, and deep reactivity over all of them would make every keystroke pay
// for the whole list. Every change bumps `rev` (any change) and `shapeRev`
// (spans, ticks, speeds, the list itself) and stamps the changed row, so views
// recompute what depends on the rows once per change and repaint only the
// rows whose stamp moved.
import { markRaw, reactive } from 'vue';
import { errorText } from '../../bridge.js';
import { configStore, persistConfig, setConfig } from '../config.js';
import * as notices from '../notices.js';
import { log } from '../log.js';
import { jobStore } from '../jobs.js';
import { sessionStore } from '../session.js';
import {
  burnSubsOf, currentVoiceOf, gapThresholdOf, voiceModeOf, voiceSourceOf,
} from '../../logic/editor_settings.js';
import { gapTicked } from '../../logic/editor_rows.js';
import { suspectSnapshot } from '../../logic/editor_filter.js';

// Waits of the editor, in milliseconds.
export const editorTiming = {
  autosave: 800,
  restoreRows: 60,
  restoreBoxAtLeast: 800,
  locateScroll: 160,
  settingSave: 600,
  staleCheck: 150,
};

export const editorStore = reactive({
  rows: markRaw([]),
  rev: 0,
  shapeRev: 0,
  locked: false,
  selectedIndex: -1,
  activeIndex: -1,
  highlightedIndex: -1,
  previewPos: 0,
  denoiseOutput: false,
  denoiseMade: false,
  search: '',
  suspectOnly: false,
  snapshot: markRaw(new Set()),
  showNewTimes: false,
  newTimes: markRaw([]),
  timesSignature: '',
  refreshing: false,
  progress: null,
  question: null,
  resynthesizing: false,
  restoreBox: null,
  locateSeq: 0,
  lineAudio: null,
});

// The loaded video (as opened) and whether a job runs belong to the flows.
export const loadedVideo = () => sessionStore.videoPath;
export const jobRunning = () => jobStore.running;
export const logLine = (text) => log(text);

export const voiceMode = () => voiceModeOf(configStore.config);
export const voiceSource = () => voiceSourceOf(configStore.config);
export const currentVoice = () => currentVoiceOf(configStore.config);
export const burnSubs = () => burnSubsOf(configStore.config);
export const gapThreshold = () => gapThresholdOf(configStore.config);

async function persistVoices(change) {
  const cfg = configStore.config;
  if (!cfg) return;
  try {
    await persistConfig({ ...cfg, voices: { ...cfg.voices, ...change } });
  } catch (e) {
    notices.err(errorText(e));
  }
}

export async function setVoiceMode(mode) {
  if (mode !== voiceMode()) await persistVoices({ mode });
}

export async function setVoiceSource(source) {
  if (source !== voiceSource()) await persistVoices({ source });
}

export async function setBurnSubs(on) {
  const cfg = configStore.config;
  if (!cfg) return;
  const next = { ...cfg, burn_subs: !!on };
  setConfig(next);
  try {
    await persistConfig(next);
  } catch (e) {
    notices.err(errorText(e));
  }
}

// The threshold is held at once and saved shortly after the last change, with
// the value the user typed, so a configuration read in between cannot undo it.
let thresholdSave = null;
export function setGapThreshold(threshold) {
  const cfg = configStore.config;
  if (!cfg) return;
  setConfig({ ...cfg, gap_threshold: threshold });
  for (const row of editorStore.rows) {
    if (row.isGap) row.checked = gapTicked(row.start, row.end, threshold);
  }
  touchAll();
  clearTimeout(thresholdSave);
  thresholdSave = setTimeout(() => {
    const held = configStore.config;
    if (held) persistConfig({ ...held, gap_threshold: threshold }).catch((e) => notices.err(errorText(e)));
  }, editorTiming.settingSave);
}

const stamps = new WeakMap();
let stampSeq = 0;
export const rowStamp = (row) => stamps.get(row) || 0;

// fn(row), worked out again only when the row has changed since.
export function cachedPerRow(fn) {
  const cache = new WeakMap();
  return (row) => {
    const stamp = rowStamp(row);
    const hit = cache.get(row);
    if (hit && hit.stamp === stamp) return hit.value;
    const value = fn(row);
    cache.set(row, { stamp, value });
    return value;
  };
}

export function touch(row, shape) {
  stamps.set(row, ++stampSeq);
  editorStore.rev += 1;
  if (shape) editorStore.shapeRev += 1;
}

export function touchAll() {
  for (const row of editorStore.rows) stamps.set(row, ++stampSeq);
  editorStore.rev += 1;
  editorStore.shapeRev += 1;
}

export function replaceRows(rows) {
  editorStore.rows = markRaw(rows);
  editorStore.activeIndex = -1;
  editorStore.selectedIndex = -1;
  editorStore.highlightedIndex = -1;
  editorStore.snapshot = markRaw(editorStore.suspectOnly ? suspectSnapshot(rows) : new Set());
  touchAll();
}

