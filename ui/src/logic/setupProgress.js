// How a download's progress is written and drawn.

const MIB = 1048576;

// Bytes as mebibytes with one decimal: 3355443 → "3.2 MB".
export function mbText(bytes) {
  return `${((Number(bytes) || 0) / MIB).toFixed(1)} MB`;
}

export function speedText(bytesPerSecond) {
  return `${mbText(bytesPerSecond)}/s`;
}

// The bar's fill in percent: 0 without a total, at most 100.
export function barPercent(progress) {
  const total = Number(progress?.total) || 0;
  if (total === 0) return 0;
  return Math.min(100, Math.round(((Number(progress.done) || 0) / total) * 100));
}

// The line under the bar: the amounts when a total is known, else the message.
export function progressLine(progress) {
  if (!progress) return '';
  if (Number(progress.total) !== 0) {
    return `${mbText(progress.done)} / ${mbText(progress.total)}（${progress.item ?? ''}）`;
  }
  return String(progress.msg ?? '');
}
