// The loaded video, the autosave of its edit and the restore of a saved edit.
import { markRaw, nextTick, watch } from 'vue';
import { invoke } from '../../bridge.js';
import * as notices from '../notices.js';
import { checkRows, parseSavedEdit, savedEditText, savedRowText } from '../../logic/editor_saved.js';
import {
  cachedPerRow, editorStore, editorTiming, gapThreshold, loadedVideo, logLine, replaceRows, setVoiceMode, setVoiceSource,
  voiceMode, voiceSource,
} from './state.js';

export function setPreviewPos(seconds) {
  editorStore.previewPos = Number.isFinite(seconds) ? seconds : 0;
}

export function setDenoiseChoice(value, made) {
  editorStore.denoiseOutput = !!value;
  editorStore.denoiseMade = !!made;
}

// Rows are written out again only when they changed.
const cachedRowText = cachedPerRow(savedRowText);

// The pending autosave belongs to the video it was started for.
let pendingSave = null;
// Bumped whenever another video starts loading, so late answers of the old one are dropped.
let loadEpoch = 0;

function scheduleSave() {
  const video = loadedVideo();
  if (!video || editorStore.rows.length === 0) return;
  if (pendingSave) clearTimeout(pendingSave.timer);
  pendingSave = { video, timer: setTimeout(flushPendingSave, editorTiming.autosave) };
}

// Writes the pending save now, if it is still for the loaded video.
export async function flushPendingSave() {
  const pending = pendingSave;
  pendingSave = null;
  if (!pending) return;
  clearTimeout(pending.timer);
  if (pending.video !== loadedVideo() || editorStore.rows.length === 0) return;
  const data = savedEditText({
    rows: editorStore.rows,
    voiceMode: voiceMode(),
    voiceSource: voiceSource(),
    denoiseOutput: editorStore.denoiseMade ? editorStore.denoiseOutput : undefined,
    previewPos: editorStore.previewPos,
  }, cachedRowText);
  try {
    await invoke('save_subs_edit', { video: pending.video, data });
  } catch {
    // The next change tries again.
  }
}

// Before another video loads: an empty, unlocked editor. A pending save of
// the current video is written first (its text is taken at once).
export function clearForNewVideo() {
  flushPendingSave();
  loadEpoch += 1;
  editorStore.locked = false;
  editorStore.newTimes = markRaw([]);
  editorStore.timesSignature = '';
  editorStore.question = null;
  editorStore.restoreBox = null;
  editorStore.previewPos = 0;
  setDenoiseChoice(false, false);
  replaceRows([]);
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Restores the saved edit of a video (the loaded one); answers whether it did.
// It is dropped when another video starts loading meanwhile.
export async function restoreEdit(video = loadedVideo()) {
  if (!video) return false;
  const epoch = loadEpoch;
  const stale = () => epoch !== loadEpoch || loadedVideo() !== video;
  let edit;
  try {
    const text = await invoke('load_subs_edit', { video });
    edit = typeof text === 'string' && text ? parseSavedEdit(text) : null;
  } catch {
    return false;
  }
  if (!edit || stale()) return false;
  // Flags are settled with the mode in force when the rows are put in place, below.
  const usable = checkRows(edit.rows, { mode: 'clone', threshold: 1 });
  if (usable.length === 0) return false;
  const count = usable.filter((r) => !r.isGap).length;
  const box = `检测到字幕缓存，正在加载 ${count} 句…`;
  const shownAt = Date.now();
  editorStore.restoreBox = box;
  try {
    if (edit.voiceMode) await setVoiceMode(edit.voiceMode);
    if (edit.voiceSource) await setVoiceSource(edit.voiceSource);
    if (stale()) return false;
    if ('denoiseOutput' in edit) setDenoiseChoice(edit.denoiseOutput, true);
    if ('previewPos' in edit) editorStore.previewPos = edit.previewPos;
    await nextTick();
    await delay(editorTiming.restoreRows);
    if (stale()) return false;
    replaceRows(checkRows(edit.rows, { mode: voiceMode(), threshold: gapThreshold() }));
    editorStore.locked = false;
    await nextTick();
    await delay(Math.max(0, editorTiming.restoreBoxAtLeast - (Date.now() - shownAt)));
    logLine(`已恢复上次编辑的字幕（${count} 句），无需重新识别`);
    notices.ok('已恢复上次编辑的字幕');
    return true;
  } catch {
    return false;
  } finally {
    if (editorStore.restoreBox === box) editorStore.restoreBox = null;
  }
}

watch(
  [() => editorStore.rev, voiceMode, voiceSource, () => editorStore.denoiseOutput, () => editorStore.denoiseMade, () => editorStore.previewPos],
  scheduleSave,
);
