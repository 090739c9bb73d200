// The flows' door to the subtitle editor's store: the operations of the
// editor that opening, processing, exporting and previewing use.
import * as editor from './editor.js';
import { configStore, persistConfig } from './config.js';

const ed = editor;
const store = () => ed.editorStore;

const CURRENT_VOICE_KEYS = {
  minimax: 'minimax_current',
  aliyun: 'aliyun_current',
  volcano: 'volcano_current',
  edge_tts: 'edge_voice',
  custom_api: 'custom_api_current',
};

export function voiceMode() {
  if (ed.voiceMode) return ed.voiceMode();
  return configStore.config?.voices?.mode || 'clone';
}

export function voiceSource() {
  if (ed.voiceSource) return ed.voiceSource();
  return configStore.config?.voices?.source || 'edge_tts';
}

export function currentVoice() {
  if (ed.currentVoice) return ed.currentVoice() || '';
  const key = CURRENT_VOICE_KEYS[voiceSource()];
  return (key && configStore.config?.voices?.[key]) || '';
}

export function burnSubs() {
  if (ed.burnSubs) return ed.burnSubs();
  return configStore.config?.burn_subs !== false;
}

export async function setVoiceMode(mode) {
  if (ed.setVoiceMode) return ed.setVoiceMode(mode);
  const cfg = configStore.config;
  if (!cfg) return;
  await persistConfig({ ...cfg, voices: { ...cfg.voices, mode } }).catch(() => {});
}

export function rows() {
  return store().rows;
}

export function clearForNewVideo() {
  if (ed.clearForNewVideo) return ed.clearForNewVideo();
  Object.assign(store(), { rows: [], locked: false, previewPos: 0, denoiseOutput: false, denoiseMade: false });
}

export function flushPendingSave() {
  return ed.flushPendingSave ? ed.flushPendingSave() : Promise.resolve();
}

export function restoreEdit(videoPath) {
  return ed.restoreEdit ? ed.restoreEdit(videoPath) : Promise.resolve(false);
}

export function fillFromResult(subs, issues) {
  if (ed.fillFromResult) return ed.fillFromResult(subs, issues);
}

export function buildTimeline() {
  return ed.buildTimeline ? ed.buildTimeline() : { timeline: [], subsA: [] };
}

export function loadNewTimes(videoPath) {
  if (ed.loadNewTimes) return ed.loadNewTimes(videoPath);
}

export function clearHighlight() {
  if (ed.clearHighlight) ed.clearHighlight();
}

export function selectedStart() {
  const row = ed.selectedRow ? ed.selectedRow() : null;
  return row ? row.start : null;
}

export function isLocked() {
  return store().locked === true;
}

export function setLocked(locked) {
  store().locked = locked;
}

export function previewPos() {
  return Number(store().previewPos) || 0;
}

export function setPreviewPos(seconds) {
  store().previewPos = Number(seconds) || 0;
}

export function denoiseChoice() {
  return { value: store().denoiseOutput === true, made: store().denoiseMade === true };
}

export function setDenoiseChoice(value, made) {
  store().denoiseOutput = value;
  if (made !== undefined) store().denoiseMade = made;
}
