// The preview's output timeline: the plan's segments laid end to end, and the
// way a point on it maps to a segment and to the time inside the media source.

// How far before a segment's end a seek lands, so that it still shows that segment.
export const END_MARGIN = 0.05;

// The start offset of every segment on the output timeline.
export function segmentStarts(segs) {
  const starts = [];
  let at = 0;
  for (const seg of segs) {
    starts.push(at);
    at += durationOf(seg);
  }
  return starts;
}

// The sum of all durations, or 1 when that is 0 (the seek bar still works).
export function planTotal(segs) {
  const sum = segs.reduce((acc, seg) => acc + durationOf(seg), 0);
  return sum > 0 ? sum : 1;
}

// The last segment whose start offset is at most t; 0 when none.
export function segmentAt(starts, t) {
  let found = 0;
  for (let i = 0; i < starts.length; i++) {
    if (starts[i] <= t) found = i;
    else break;
  }
  return found;
}

// Where output time t lies inside an appended segment {at, dur} that starts at
// `segStart` on the output timeline: held at least END_MARGIN before its end.
export function mediaTimeFor(appended, segStart, t) {
  const room = Math.max(0, appended.dur - END_MARGIN);
  return appended.at + Math.min(Math.max(t - segStart, 0), room);
}

// The appended segment whose [at, at + dur) holds the video's time, as
// {index, position} on the output timeline; null when none does.
export function followMedia(appended, starts, videoTime) {
  for (const [index, { at, dur }] of appended) {
    if (videoTime >= at && videoTime < at + dur) return { index, position: (starts[index] ?? 0) + (videoTime - at) };
  }
  return null;
}

// The time under the pointer on a bar of `width` px, `x` px from its left edge.
export function timeAtPointer(x, width, total) {
  const fraction = width > 0 ? Math.min(Math.max(x / width, 0), 1) : 0;
  return fraction * total;
}

// A seek by `step` seconds from `position`, held between 0 and the total.
export function steppedTime(position, step, total) {
  return Math.min(Math.max(position + step, 0), total);
}

// Where a session that starts at segment `index` stands on the output timeline:
// that segment's start, or `fallback` when the plan has no such segment.
export function startPosition(starts, index, fallback) {
  return index >= 0 && index < starts.length ? starts[index] : fallback;
}

function durationOf(seg) {
  const d = Number(seg?.dur);
  return Number.isFinite(d) && d > 0 ? d : 0;
}
