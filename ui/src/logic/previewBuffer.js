// Rules over the media source's buffered ranges ([[start, end], ...] in seconds).

// A full buffer gives back what lies this far and more behind the playhead.
export const KEEP_BEHIND = 20;
// Removing less than this would not make room worth an append.
const MIN_REMOVAL = 1;

// The stretch to remove when the buffer is full: from the first buffered start
// to KEEP_BEHIND before the playhead; null when there is not enough behind it.
export function quotaRemoval(ranges, currentTime, keepBehind = KEEP_BEHIND) {
  if (!ranges.length) return null;
  const start = ranges[0][0];
  const end = currentTime - keepBehind;
  return end - start >= MIN_REMOVAL ? { start, end } : null;
}

// Whether the playhead lies in a buffered range (from 0.3 s before its start
// to 0.05 s before its end).
export function insideBuffered(ranges, t) {
  return ranges.some(([start, end]) => t >= start - 0.3 && t <= end - 0.05);
}

// Where playback stalled before a hole continues: the later of the start (plus
// 0.01 s) of the first range that ends more than 0.05 s after t, and t; null
// when no range lies ahead.
export function gapResume(ranges, t) {
  const ahead = ranges.find(([, end]) => end > t + 0.05);
  return ahead ? Math.max(ahead[0] + 0.01, t) : null;
}

// The ranges of a TimeRanges object as plain pairs.
export function rangesOf(timeRanges) {
  const out = [];
  for (let i = 0; i < (timeRanges?.length ?? 0); i++) out.push([timeRanges.start(i), timeRanges.end(i)]);
  return out;
}
