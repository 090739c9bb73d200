// The time column: source spans, output spans and the column's width.

const pad2 = (n) => String(n).padStart(2, '0');

// Whole seconds as HH:MM:SS (fraction dropped, negative counts as 0).
export function clock(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  return `${pad2(Math.floor(s / 3600))}:${pad2(Math.floor((s % 3600) / 60))}:${pad2(s % 60)}`;
}

export function spanText(start, end) {
  return `${clock(start)}→${clock(end)}=${(end - start).toFixed(1)}s`;
}

// Characters of the time column: the longest "00:00:00→00:00:00=" + length +
// "s" over all rows (at least 20), plus one.
export function timeColumnWidth(rows) {
  let w = 20;
  for (const row of rows) w = Math.max(w, 19 + (row.end - row.start).toFixed(1).length);
  return w + 1;
}

export const timeKey = (seconds) => Number(seconds).toFixed(3);

// Output spans in the mode "original": the ticked rows laid end to end, gaps
// at their speed. One entry per row, null for unticked rows.
export function originalSpans(rows) {
  let cursor = 0;
  return rows.map((row) => {
    if (!row.checked) return null;
    const speed = row.isGap && row.speed ? row.speed : 1;
    const length = (row.end - row.start) / speed;
    const span = [cursor, cursor + length];
    cursor += length;
    return span;
  });
}

// Output spans in the mode "clone", from the output-time list. A row the
// render split into several pieces spans from its first piece's start to its
// last piece's end: the pieces after the first start inside the row.
export function cloneSpans(rows, times) {
  const first = new Map();
  times.forEach((t, i) => {
    const key = timeKey(t.orig_start);
    if (!first.has(key)) first.set(key, i);
  });
  return rows.map((row) => {
    const i = first.get(timeKey(row.start));
    if (i === undefined) return null;
    let last = i;
    while (last + 1 < times.length && times[last + 1].orig_start > row.start + 5e-4 && times[last + 1].orig_start < row.end - 5e-4) last += 1;
    return [times[i].new_start, times[last].new_end];
  });
}

// The output-time list from load_new_times' answer: bad or missing text gives none.
export function parseNewTimes(text) {
  if (typeof text !== 'string') return [];
  try {
    const list = JSON.parse(text);
    if (!Array.isArray(list)) return [];
    return list.filter((t) => t && ['orig_start', 'orig_end', 'new_start', 'new_end'].every((k) => Number.isFinite(t[k])));
  } catch {
    return [];
  }
}

// Length bars: the ratio to the longest row of the same kind.
export function barOf(length, longest) {
  const ratio = longest > 0 ? Math.min(1, Math.max(0, length / longest)) : 0;
  return {
    width: Math.round(Math.max(4, 100 * ratio)),
    color: `rgb(${Math.round(255 * ratio)}, ${Math.round(180 * (1 - ratio))}, 0)`,
  };
}

export function longestLengths(rows) {
  let gap = 0;
  let sub = 0;
  for (const row of rows) {
    const len = row.end - row.start;
    if (row.isGap) gap = Math.max(gap, len);
    else sub = Math.max(sub, len);
  }
  return { gap, sub };
}
