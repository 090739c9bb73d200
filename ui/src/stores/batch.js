// The automatic batch ("全自动出片"): a queue of videos opened, processed and
// exported one after the other without questions.
import { log } from './log.js';
import { jobStore } from './jobs.js';
import { sessionStore } from './session.js';
import * as editor from './editorLink.js';
import { doLoad } from './video.js';
import { exportVideo, setBatchHooks, startPhase1 } from './processing.js';
import { afterJob, batchActive, emptyBatch } from '../logic/batch.js';
import { modeLabel } from '../logic/stages.js';
import { fileName } from '../logic/format.js';

function clearBatch() {
  sessionStore.batch = emptyBatch();
}

export function queueVideos(paths, mode) {
  const batch = sessionStore.batch;
  for (const path of paths) batch.queue.push({ path, mode });
  batch.total += paths.length;
  log(`⚡ 全自动出片「${modeLabel(mode)}」入队 ${paths.length} 个（待处理 ${batch.queue.length}）`);
  if (!batchActive(batch)) nextItem();
}

function itemDone() {
  sessionStore.batch.done += 1;
  nextItem();
}

async function exportStep() {
  const batch = sessionStore.batch;
  batch.step = 'p2';
  log('Phase1 完成 → 自动出片（Phase2，按默认勾选）');
  if (!(await exportVideo())) {
    log('✗ 出片未启动（克隆模式可能未选音色），跳过该文件');
    itemDone();
  }
}

async function nextItem() {
  const batch = sessionStore.batch;
  const item = batch.queue.shift();
  if (!item) {
    if (batch.total > 0) {
      log(`✓ 全自动出片队列全部完成（共 ${batch.total} 个）`);
      sessionStore.successTitle = `成功自动剪辑 ${batch.total} 个文件`;
    }
    clearBatch();
    return;
  }
  batch.mode = item.mode;
  batch.step = 'p1';
  await editor.setVoiceMode(item.mode);
  log(`⚡ 全自动出片「${modeLabel(item.mode)}」${batch.done + 1}/${batch.total}：${fileName(item.path)}`);
  // A video that does not load is skipped: phase 1 would otherwise run on the one loaded before.
  const loaded = await doLoad(item.path);
  if (sessionStore.batch !== batch) return; // stopped meanwhile
  if (!loaded) {
    itemDone();
    return;
  }
  const started = await startPhase1();
  if (sessionStore.batch !== batch) return;
  if (started === 'cache') {
    await exportStep();
  } else if (started !== 'started') {
    // What refused this start (no engine, no key, model not ready) refuses the rest too.
    log(`✗ 全自动出片中止：Phase1 未启动（清空待处理 ${batch.queue.length} 个）`);
    clearBatch();
  }
}

function jobEnded() {
  const batch = sessionStore.batch;
  const step = afterJob(batch, { errorMsg: jobStore.errorMsg, hasRows: (jobStore.resultSubs?.length ?? 0) > 0 && editor.rows().length > 0 });
  if (step === 'abort') {
    log(`✗ 全自动出片中止：${jobStore.errorMsg}（清空待处理 ${batch.queue.length} 个）`);
    clearBatch();
  } else if (step === 'skip') {
    log('⚠️ Phase1 未出字幕，跳过该文件');
    itemDone();
  } else if (step === 'export') {
    exportStep();
  } else {
    batch.done += 1;
    log(`✓ 全自动出片完成 ${batch.done}/${batch.total}`);
    nextItem();
  }
}

setBatchHooks({ clear: clearBatch, jobEnded });
