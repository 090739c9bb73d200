// Phase 1, the export in each voice mode, the preview, pause/resume/stop and
// the reactions to the tracked job's end.
import { ask, errorText, invoke, openFile } from '../bridge.js';
import { configStore } from './config.js';
import { err, info } from './notices.js';
import { log } from './log.js';
import { jobStore, onJobEvents, track } from './jobs.js';
import { sessionStore } from './session.js';
import * as editor from './editorLink.js';
import { RETRY_HINT_LOG, RETRY_HINT_NOTICE, needsRetryHint, progressLogLine } from '../logic/stages.js';
import {
  LOCAL_ENGINE_MISSING,
  aiReadinessReason,
  cacheQuestion,
  chatModel,
  missingChatKeyTexts,
  usesLocalAsr,
} from '../logic/readiness.js';
import { batchActive } from '../logic/batch.js';
import { previewArgs, previewLogLine } from '../logic/preview.js';

export const AUDIO_FILTER = { name: '音频', extensions: ['mp3', 'wav', 'm4a'] };

export function aiReason() {
  return aiReadinessReason(editor.voiceSource(), editor.currentVoice());
}

async function localEngineMissing() {
  if (!usesLocalAsr(configStore.config)) return false;
  try {
    const env = await invoke('detect_env');
    return env?.whisper?.found === false;
  } catch {
    return false;
  }
}

// The cache question: "cache" (restored, nothing to start), "fresh" (recognize again) or "cancel".
async function askAboutCache(path) {
  let saved;
  try {
    saved = await invoke('load_subs_edit', { video: path });
  } catch {
    return 'cancel';
  }
  if (typeof saved !== 'string') return 'fresh';
  // A batch waits for nobody: the edit that opening the video restored is used.
  if (batchActive(sessionStore.batch)) return 'cache';
  const question = cacheQuestion(chatModel(configStore.config).name);
  const answer = await ask(question.message, question).catch(() => null);
  if (answer === true) {
    await editor.restoreEdit(path);
    log('已使用字幕缓存，跳过识别与清洗（可直接「确认并继续」出片）');
    return 'cache';
  }
  if (answer === false) {
    log('用户选择重新清洗，将覆盖当前字幕');
    return 'fresh';
  }
  return 'cancel';
}

// "▶ 开始处理" and each batch item. Answers "started", "cache" (a saved edit was taken) or "no".
export async function startPhase1() {
  const path = sessionStore.videoPath;
  const inBatch = batchActive(sessionStore.batch);
  if (!path) {
    info('请先打开一个视频');
    return 'no';
  }
  const cache = await askAboutCache(path);
  if (cache !== 'fresh') return cache === 'cache' ? 'cache' : 'no';
  if (await localEngineMissing()) {
    err(LOCAL_ENGINE_MISSING.notice);
    log(LOCAL_ENGINE_MISSING.log);
    return 'no';
  }
  if (!sessionStore.modelReady) {
    info('Whisper 模型尚未就绪，请稍候（首次会在后台预载）');
    return 'no';
  }
  if (!inBatch && editor.voiceMode() === 'clone') {
    const reason = aiReason();
    if (reason) {
      err(reason);
      log(`✗ 开始处理中止：${reason}`);
      return 'no';
    }
  }
  if (jobStore.running || sessionStore.starting) return 'no';
  const model = chatModel(configStore.config);
  let hasKey;
  try {
    hasKey = await invoke('has_api_key', { provider: model.keyProvider });
  } catch {
    return 'no';
  }
  if (hasKey !== true) {
    const texts = missingChatKeyTexts(model.name);
    err(texts.notice);
    log(texts.log);
    return 'no';
  }
  sessionStore.starting = true;
  try {
    const jobId = await invoke('start_phase1', { videoPath: path, voiceId: editor.currentVoice(), autoApply: inBatch });
    track(jobId);
    return 'started';
  } catch (e) {
    err(errorText(e));
    return 'no';
  } finally {
    sessionStore.starting = false;
  }
}

function renderArgs() {
  return { burnSubs: editor.burnSubs(), denoiseOutput: editor.denoiseChoice().value };
}

// "导出" and a batch item's second step. Answers whether a job was started.
export async function exportVideo() {
  const videoPath = sessionStore.videoPath;
  if (!videoPath || jobStore.running) return false;
  const { timeline, subsA } = editor.buildTimeline();
  if (subsA.length === 0) {
    info('没有已勾选的字幕，无法继续处理');
    return false;
  }
  const { burnSubs, denoiseOutput } = renderArgs();
  const mode = editor.voiceMode();
  let call;
  if (mode === 'original') {
    call = ['start_phase2_original', { videoPath, timeline, burnSubs, denoiseOutput }];
  } else if (mode === 'recording') {
    let mp3Path;
    try {
      mp3Path = await openFile({ title: '选择复录的 MP3', filters: [AUDIO_FILTER] });
    } catch (e) {
      err(errorText(e));
      return false;
    }
    if (!mp3Path) return false;
    call = ['start_recording', { videoPath, timeline, subsA, mp3Path, burnSubs, denoiseOutput }];
  } else {
    const voiceId = editor.currentVoice();
    if (!voiceId) {
      info('当前来源还没有选定音色，请到「TTS设置」选择');
      log('✗ AI声出片中止：当前来源未选定音色（去「设置 → TTS设置」选）');
      return false;
    }
    call = ['start_phase2_clone', { videoPath, timeline, subsA, voiceSource: editor.voiceSource(), voiceId, burnSubs, denoiseOutput }];
  }
  try {
    const jobId = await invoke(...call);
    editor.setLocked(true);
    track(jobId);
    return true;
  } catch (e) {
    err(errorText(e));
    return false;
  }
}

// "▶ 预览": hands the edit to the preview window.
export async function openPreview() {
  const videoPath = sessionStore.videoPath;
  if (!videoPath || jobStore.running) return;
  editor.clearHighlight();
  const { timeline, subsA } = editor.buildTimeline();
  if (subsA.length === 0) {
    info('没有已勾选的字幕，无法预览');
    return;
  }
  const voiceMode = editor.voiceMode();
  const voiceId = editor.currentVoice();
  if (voiceMode !== 'original' && !voiceId) {
    info('当前来源还没有选定音色，请到「TTS设置」选择');
    return;
  }
  const args = previewArgs({
    videoPath,
    timeline,
    subsA,
    voiceSource: editor.voiceSource(),
    voiceMode,
    voiceId,
    ...renderArgs(),
    previewPos: editor.previewPos(),
    selectedStart: editor.selectedStart(),
  });
  log(previewLogLine(args));
  try {
    await invoke('open_preview_window', { args });
  } catch (e) {
    err(`预览窗口打开失败：${errorText(e)}`);
  }
}

export async function pauseJob() {
  if (!jobStore.running || jobStore.paused) return;
  try {
    await invoke('set_paused', { paused: true });
    jobStore.paused = true;
    log('⏸ 已暂停（将在当前步骤的下一个检查点停住）');
  } catch (e) {
    err(errorText(e));
  }
}

export async function resumeJob() {
  if (!jobStore.paused) return;
  try {
    await invoke('set_paused', { paused: false });
    jobStore.paused = false;
    log('▶ 已继续');
  } catch (e) {
    err(errorText(e));
  }
}

// Batch hooks set by the batch module (kept apart to avoid an import cycle).
const batchHooks = { clear() {}, jobEnded() {} };
export function setBatchHooks(hooks) {
  Object.assign(batchHooks, hooks);
}

export async function stopJob() {
  if (sessionStore.stopping || !(jobStore.running || batchActive(sessionStore.batch))) return;
  sessionStore.stopping = true;
  batchHooks.clear();
  editor.setLocked(false);
  try {
    await invoke('cancel_job');
  } catch (e) {
    err(errorText(e));
    sessionStore.stopping = false;
    return;
  }
  jobStore.paused = false;
  log('⏹ 已点击终止：将在当前步骤完成后停下并收尾…');
  if (!jobStore.running) sessionStore.stopping = false;
}

export async function openDir() {
  try {
    await invoke('open_dir', { path: jobStore.outputPath || sessionStore.videoPath });
  } catch (e) {
    err(errorText(e));
  }
}

export async function openResult() {
  try {
    await invoke('open_result', { path: jobStore.outputPath });
  } catch (e) {
    err(errorText(e));
  }
}

onJobEvents({
  progress() {
    const line = progressLogLine(jobStore.stageLabel, jobStore.msg, jobStore.pct);
    if (line) log(line);
  },
  result() {
    sessionStore.resultReceived = true;
    if (!editor.isLocked()) editor.fillFromResult(jobStore.resultSubs, jobStore.resultIssues);
  },
  error(text) {
    log(`✗ ${text}`);
    err(text);
    if (needsRetryHint(text)) {
      log(RETRY_HINT_LOG);
      info(RETRY_HINT_NOTICE);
    }
  },
  output(path) {
    log(`✓ 已出片：${path}`);
  },
  ended() {
    editor.setLocked(false);
    sessionStore.stopping = false;
    const inBatch = batchActive(sessionStore.batch);
    if (!inBatch && !jobStore.errorMsg && jobStore.outputPath) sessionStore.successTitle = '处理完成';
    if (!jobStore.errorMsg && sessionStore.videoPath) editor.loadNewTimes(sessionStore.videoPath);
    if (inBatch) batchHooks.jobEnded();
  },
});
