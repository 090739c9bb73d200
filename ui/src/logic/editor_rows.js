// Rules for the editor's rows: building them from a recognition result and
// the small edits a row offers.

// Float noise in stored seconds (1.1 − 0.1 = 1.0000000000000002) must not
// decide a comparison the user sees as equal.
const EPS = 1e-9;
const MIN_GAP = 0.05;

export const hasFindings = (row) => !row.isGap && Array.isArray(row.suspects) && row.suspects.length > 0;
export const isBlank = (text) => !String(text ?? '').trim();
export const rowLength = (row) => row.end - row.start;

// A gap row is kept when it is not longer than the threshold.
export function gapTicked(start, end, threshold) {
  return end - start <= threshold + EPS;
}

// The rows of a recognition result: subtitle rows with the silences between
// them as gap rows. lines: [{text, start, end}], issues: [{index, original, suggestion}].
export function rowsFromResult(lines, issues, { threshold, mode }) {
  const findings = new Map();
  for (const issue of issues || []) {
    if (!findings.has(issue.index)) findings.set(issue.index, []);
    findings.get(issue.index).push({ original: issue.original, suggestion: issue.suggestion ?? null });
  }
  const muted = mode !== 'original';
  const rows = [];
  let cursor = 0;
  (lines || []).forEach((line, i) => {
    if (line.start - cursor > MIN_GAP + EPS) {
      rows.push({
        isGap: true, text: '', start: cursor, end: line.start,
        checked: gapTicked(cursor, line.start, threshold), speed: 1, muted, aiMuted: false, hidden: false,
      });
    }
    const row = { isGap: false, text: line.text, start: line.start, end: line.end, checked: true, speed: 1, muted, aiMuted: false, hidden: false };
    if (findings.has(i)) row.suspects = findings.get(i);
    rows.push(row);
    cursor = line.end;
  });
  return rows;
}

// The speed field's entry: a number above 0 clamped to 0.1-99, anything else 1.
export function clampSpeed(value) {
  const v = typeof value === 'number' ? value : Number(String(value ?? '').trim() || NaN);
  if (!Number.isFinite(v) || v <= 0) return 1;
  return Math.min(99, Math.max(0.1, v));
}

// Seconds without float noise, so that moved boundaries stay comparable.
const clean = (x) => Number(x.toFixed(6));

// "←" on row i: the start moves 0.5 s earlier together with the previous
// row's end, unless that would pass the previous row's start. Answers the new
// boundary, or null when nothing changes.
export function startEarlier(rows, i) {
  if (i <= 0 || i >= rows.length) return null;
  const s = Math.max(0, clean(rows[i].start - 0.5));
  return s >= rows[i - 1].start - EPS ? s : null;
}

// "→" on row i: the end moves 0.5 s later together with the next row's start,
// unless that would pass the next row's end.
export function endLater(rows, i) {
  if (i < 0 || i >= rows.length - 1) return null;
  const e = clean(rows[i].end + 0.5);
  return e <= rows[i + 1].end + EPS ? e : null;
}

// "采纳建议": the first occurrence of each finding's original is replaced by its suggestion.
export function applySuggestions(text, suspects) {
  let out = text;
  for (const f of suspects || []) {
    if (typeof f.suggestion !== 'string' || !f.original || !out.includes(f.original)) continue;
    out = out.replace(f.original, () => f.suggestion);
  }
  return out;
}

// The row among all whose start is nearest to t, closer than 0.06 s; the first wins a tie.
export function nearestRowIndex(rows, t) {
  let best = -1;
  let bestDist = 0.06;
  rows.forEach((row, i) => {
    const d = Math.abs(row.start - t);
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  });
  return best;
}
