// Which rows the list shows under the search text and the suspect filter.
import { hasFindings, isBlank } from './editor_rows.js';

// The rows that have findings when the suspect filter is switched on; they
// stay listed while their findings are cleared.
export function suspectSnapshot(rows) {
  return new Set(rows.filter(hasFindings));
}

// Indices of the listed rows, or null when every row is listed.
export function listedIndices(rows, { search, suspectOnly, snapshot }) {
  const needle = String(search ?? '').trim();
  if (!needle && !suspectOnly) return null;
  const out = [];
  rows.forEach((row, i) => {
    if (row.isGap && isBlank(row.text)) return;
    if (suspectOnly && !snapshot?.has(row) && !hasFindings(row)) return;
    if (needle && !String(row.text).includes(needle)) return;
    out.push(i);
  });
  return out;
}
