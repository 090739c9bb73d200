// The job store: follows one job at a time (the tracked job) through its
// events; events of any other job are ignored.
import { markRaw, reactive } from 'vue';
import { listen } from '../bridge.js';
import { stageLabel } from '../logic/stages.js';

function emptyJob() {
  return {
    activeJobId: null,
    running: false,
    paused: false,
    stage: '',
    stageLabel: '',
    pct: 0,
    msg: '',
    errorMsg: null,
    resultSubs: null,
    resultIssues: [],
    outputPath: null,
  };
}

export const jobStore = reactive(emptyJob());

// The flows' reactions to the tracked job's events, set once by the flows.
const reactions = { progress() {}, result() {}, error() {}, output() {}, ended() {} };

export function onJobEvents(handlers) {
  Object.assign(reactions, handlers);
}

let listening = false;

function ours(payload) {
  return payload && jobStore.activeJobId !== null && payload.job_id === jobStore.activeJobId;
}

function end() {
  const wasRunning = jobStore.running;
  jobStore.running = false;
  if (wasRunning) reactions.ended();
}

function startListening() {
  if (listening) return;
  listening = true;
  listen('phase://progress', (p) => {
    if (!ours(p)) return;
    const before = { label: jobStore.stageLabel, msg: jobStore.msg };
    jobStore.stage = String(p.stage ?? '');
    jobStore.stageLabel = stageLabel(jobStore.stage);
    jobStore.pct = Number(p.pct) || 0;
    jobStore.msg = String(p.msg ?? '');
    if (jobStore.running && (before.label !== jobStore.stageLabel || before.msg !== jobStore.msg)) reactions.progress();
  });
  listen('phase://result', (p) => {
    if (!ours(p)) return;
    // Kept as they came: thousands of lines read once, never watched line by line.
    jobStore.resultIssues = markRaw(Array.isArray(p.issues) ? p.issues : []);
    jobStore.resultSubs = markRaw(Array.isArray(p.subs) ? p.subs : []);
    reactions.result();
  });
  listen('phase://error', (p) => {
    if (!ours(p)) return;
    jobStore.errorMsg = String(p.msg ?? '');
    reactions.error(jobStore.errorMsg);
    end();
  });
  listen('phase://finished', (p) => {
    if (!ours(p)) return;
    jobStore.outputPath = typeof p.output_path === 'string' ? p.output_path : null;
    jobStore.pct = 100;
    if (jobStore.outputPath) reactions.output(jobStore.outputPath);
    end();
  });
}

export function track(jobId) {
  startListening();
  // The last result and output stay until another one arrives.
  const kept = { resultSubs: jobStore.resultSubs, resultIssues: jobStore.resultIssues, outputPath: jobStore.outputPath };
  Object.assign(jobStore, emptyJob(), kept, { activeJobId: jobId, running: true });
}

export function resetJob() {
  startListening();
  Object.assign(jobStore, emptyJob());
}
