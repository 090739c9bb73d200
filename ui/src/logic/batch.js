// The steps of the automatic batch, as plain decisions over its state.

export function emptyBatch() {
  return { queue: [], mode: null, step: null, total: 0, done: 0 };
}

export function batchActive(batch) {
  return batch.mode !== null;
}

export function batchLabel(batch) {
  return `全自动出片 ${batch.done + 1}/${batch.total}`;
}

// What follows when the batch's job has ended:
// "abort" (an error ends the batch), "skip" (phase 1 gave nothing), "export", "next".
export function afterJob(batch, { errorMsg, hasRows }) {
  if (errorMsg) return 'abort';
  if (batch.step === 'p1') return hasRows ? 'export' : 'skip';
  return 'next';
}
