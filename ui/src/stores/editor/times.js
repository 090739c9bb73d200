// The output times: loading and refreshing them, and whether they are stale.
import { markRaw, shallowRef, watch } from 'vue';
import { errorText, invoke } from '../../bridge.js';
import * as notices from '../notices.js';
import { rowsSignature, signatureLine } from '../../logic/editor_signature.js';
import { parseNewTimes } from '../../logic/editor_times.js';
import {
  burnSubs, currentVoice, editorStore, editorTiming, jobRunning, loadedVideo, logLine, cachedPerRow, voiceMode, voiceSource,
} from './state.js';
import { buildTimeline } from './rows.js';

// Each row's line is kept until the row changes, so an edit rebuilds one line.
const cachedLine = cachedPerRow(signatureLine);

function signatureNow() {
  return rowsSignature(editorStore.rows, { mode: voiceMode(), source: voiceSource(), voiceId: currentVoice() }, cachedLine);
}

// The shown output times no longer match the rows. Worked out shortly after
// the last change rather than at every keystroke: it reads every row.
export const timesStale = shallowRef(false);
function staleNow() {
  return editorStore.newTimes.length > 0 && signatureNow() !== editorStore.timesSignature;
}
let staleTimer = null;
watch(
  () => [editorStore.rev, editorStore.newTimes, editorStore.timesSignature, voiceMode(), voiceSource(), currentVoice()],
  () => {
    clearTimeout(staleTimer);
    staleTimer = setTimeout(() => {
      timesStale.value = staleNow();
    }, editorTiming.staleCheck);
  },
);

export async function loadNewTimes(video = loadedVideo()) {
  if (!video) return;
  let list = [];
  try {
    list = parseNewTimes(await invoke('load_new_times', { video, mode: 'clone' }));
  } catch {
    list = [];
  }
  if (loadedVideo() !== video) return;
  editorStore.newTimes = markRaw(list);
  editorStore.timesSignature = signatureNow();
}

export async function refreshNewTimes(maxAutoSynth = 3) {
  const video = loadedVideo();
  if (!video || jobRunning() || editorStore.refreshing) return;
  const voiceId = currentVoice();
  if (!voiceId) {
    notices.info('当前来源还没有选定音色，请到「TTS设置」选择');
    return;
  }
  const { timeline, subsA } = buildTimeline();
  if (subsA.length === 0) {
    notices.info('没有已勾选的字幕，无法计算新时间');
    return;
  }
  editorStore.question = null;
  editorStore.progress = null;
  editorStore.refreshing = true;
  // The times answer the rows as they were sent; edits made meanwhile stay visible as changes.
  const sentSignature = signatureNow();
  try {
    const answer = await invoke('refresh_new_times', {
      videoPath: video, timeline, subsA, voiceSource: voiceSource(), voiceId, burnSubs: burnSubs(),
      denoiseOutput: editorStore.denoiseOutput, maxAutoSynth,
    });
    if (loadedVideo() !== video) return;
    if (answer?.status === 'confirm') {
      editorStore.question = { need: Number(answer.need_synth) || 0, total: Number(answer.total) || 0 };
    } else {
      const times = Array.isArray(answer?.times) ? answer.times : [];
      editorStore.newTimes = markRaw(times);
      editorStore.timesSignature = sentSignature;
      logLine(`✓ 新时间已更新（AI声，共 ${times.length} 段）`);
    }
  } catch (e) {
    notices.err(errorText(e));
    logLine(`✗ 刷新新时间失败：${errorText(e)}`);
  } finally {
    editorStore.refreshing = false;
    editorStore.progress = null;
  }
}

export function answerQuestion(proceed) {
  editorStore.question = null;
  if (proceed) refreshNewTimes(1000000);
  else editorStore.showNewTimes = false;
}

export function onTimesProgress(payload) {
  if (!editorStore.refreshing || !payload) return;
  editorStore.progress = { done: Number(payload.done) || 0, total: Number(payload.total) || 0 };
}

export function setShowNewTimes(on) {
  editorStore.showNewTimes = !!on;
}

function autoRefresh() {
  const s = editorStore;
  if (!s.showNewTimes || voiceMode() !== 'clone' || s.refreshing) return;
  if (s.newTimes.length === 0 || staleNow()) refreshNewTimes(3);
}

watch([() => editorStore.showNewTimes, voiceMode], autoRefresh);

