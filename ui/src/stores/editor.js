// The subtitle editor's rows and state, shared by the editor and the flows
// that start jobs. First version: the exported names are final, the bodies
// follow.
import { markRaw, reactive } from 'vue';

export const editorStore = reactive({
  video: null,
  rows: markRaw([]),
  rev: 0,
  locked: false,
  selectedIndex: -1,
  activeIndex: -1,
  highlightedIndex: -1,
  previewPos: 0,
  denoiseOutput: false,
  denoiseMade: false,
});

export function connectEditor() {}
export async function prepareVideoLoad() {}
export function setVideo(path) { editorStore.video = path; }
export async function flushAutosave() {}
export function fillFromResult() { return false; }
export async function restoreEdit() { return false; }
export function buildTimelineNow() { return { timeline: [], subsA: [] }; }
export async function loadNewTimes() {}
export function setLocked(on) { editorStore.locked = !!on; }
export function selectedStart() { return -1; }
export function clearHighlight() { editorStore.highlightedIndex = -1; }
export function setPreviewPos(sec) { editorStore.previewPos = Number(sec) || 0; }
export function setDenoiseChoice(value, made) {
  editorStore.denoiseOutput = !!value;
  editorStore.denoiseMade = !!made;
}
export function voiceMode() { return 'clone'; }
export function voiceSource() { return 'edge_tts'; }
export function currentVoice() { return ''; }
export function burnSubs() { return true; }
export async function setVoiceMode() {}
export async function setVoiceSource() {}
export async function setBurnSubs() {}
export function gapThreshold() { return 1; }
export function rowCount() { return editorStore.rows.length; }
export function subtitleCount() { return editorStore.rows.filter((r) => !r.isGap).length; }
