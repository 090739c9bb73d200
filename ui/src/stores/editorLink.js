// The flows' door to the subtitle editor's store: the operations of the
// editor that opening, processing, exporting and previewing use.
import { editorStore } from './editor.js';

export {
  voiceMode,
  voiceSource,
  currentVoice,
  burnSubs,
  setVoiceMode,
  clearForNewVideo,
  flushPendingSave,
  restoreEdit,
  fillFromResult,
  buildTimeline,
  loadNewTimes,
  clearHighlight,
  setLocked,
  setPreviewPos,
  setDenoiseChoice,
} from './editor.js';
import { selectedRow } from './editor.js';

export const rows = () => editorStore.rows;
export const isLocked = () => editorStore.locked === true;
export const previewPos = () => Number(editorStore.previewPos) || 0;
export const denoiseChoice = () => ({ value: editorStore.denoiseOutput === true, made: editorStore.denoiseMade === true });

export function selectedStart() {
  const row = selectedRow();
  return row ? row.start : null;
}
