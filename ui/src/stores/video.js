// Opening a video: the file dialog, loading a path, and the output-denoise
// decision that follows.
import { ask, errorText, invoke, openFile } from '../bridge.js';
import { configStore, persistConfig, refreshConfig } from './config.js';
import { err, ok } from './notices.js';
import { log } from './log.js';
import { resetJob } from './jobs.js';
import { sessionStore } from './session.js';
import * as editor from './editorLink.js';
import { fileName } from '../logic/format.js';
import { withRecent } from '../logic/recent.js';
import { DENOISE_QUESTION, denoisePlan } from '../logic/readiness.js';
import { batchActive } from '../logic/batch.js';

export const VIDEO_FILTER = { name: '视频', extensions: ['mp4', 'mov', 'mkv', 'avi', 'm4v', 'webm'] };

// The file dialog; a chosen path is loaded.
export async function openVideo() {
  let path;
  try {
    path = await openFile({ title: '选择视频', filters: [VIDEO_FILTER] });
  } catch (e) {
    err(errorText(e));
    return;
  }
  if (path) await doLoad(path);
}

async function saveRecent(path) {
  if (!configStore.config) return;
  try {
    // load_video wrote its own recent list: read it back before saving over it.
    await refreshConfig();
    const cfg = configStore.config;
    if (!cfg) return;
    await persistConfig({ ...cfg, recent_files: withRecent(path, cfg.recent_files) });
  } catch {
    // The recent list is a convenience; a failed save changes nothing else.
  }
}

// Loads a path: resets the flows and the editor, then restores the video's saved edit.
export async function doLoad(path) {
  // The pending autosave belongs to the video that is open now.
  await editor.flushPendingSave();
  resetJob();
  editor.clearForNewVideo();
  sessionStore.resultReceived = false;
  let info;
  try {
    info = await invoke('load_video', { path });
  } catch (e) {
    const text = errorText(e);
    log(`✗ 加载失败：${text}`);
    err(text);
    return false;
  }
  sessionStore.videoInfo = info;
  sessionStore.videoPath = path;
  await saveRecent(path);
  const name = fileName(path);
  log(`已加载：${name}（${info?.width}×${info?.height}）`);
  ok(`已加载：${name}`);
  await editor.restoreEdit(path);
  decideDenoise(path);
  editor.loadNewTimes(path);
  return true;
}

// Whether the kept original sound is denoised in the output of this video.
async function decideDenoise(path) {
  const mode = configStore.config?.denoise?.output_mode || 'auto';
  const plan = denoisePlan(mode, editor.denoiseChoice().made);
  if (plan === 'on' || plan === 'off') {
    editor.setDenoiseChoice(plan === 'on', editor.denoiseChoice().made);
    return;
  }
  if (plan === 'keep') return;
  try {
    const noisy = await invoke('detect_noise', { videoPath: path });
    if (!noisy || sessionStore.videoPath !== path) return;
    log('检测到背景噪音偏高（句间停顿处也不安静）');
    // A batch waits for nobody: it keeps the original sound.
    if (batchActive(sessionStore.batch)) return;
    const answer = await ask(DENOISE_QUESTION.message, DENOISE_QUESTION);
    if (sessionStore.videoPath !== path) return;
    if (answer === true) {
      editor.setDenoiseChoice(true, true);
      log('已启用本视频的出片降噪');
    } else if (answer === false) {
      editor.setDenoiseChoice(false, true);
      log('保持原声不降噪');
    } else {
      // Dismissed: the original sound stays, and the question may come again next time.
      editor.setDenoiseChoice(false);
      log('保持原声不降噪');
    }
  } catch {
    // The noise check is advice only.
  }
}
