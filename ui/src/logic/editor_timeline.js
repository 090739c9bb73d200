// The timeline and the subtitle list handed to the renders, the preview,
// the line re-synthesis and the output-time refresh.
import { isBlank } from './editor_rows.js';

function item(kind, row, text, speed, aiMuted, subHidden) {
  return {
    kind, start: row.start, end: row.end, text, enabled: true, speed,
    muted: row.muted, ai_muted: aiMuted, sub_hidden: subHidden,
  };
}

// Unticked rows give nothing; a gap row speaks its text only in the mode "clone".
export function buildTimeline(rows, mode) {
  const timeline = [];
  const subsA = [];
  for (const row of rows) {
    if (!row.checked) continue;
    const spoken = !isBlank(row.text) && (!row.isGap || mode === 'clone');
    if (spoken) {
      const text = row.text.trim();
      timeline.push(item('subtitle', row, text, 1, row.aiMuted, row.hidden));
      subsA.push({ text, start: row.start, end: row.end });
    } else {
      timeline.push(item('gap', row, null, row.isGap ? row.speed : 1, true, false));
    }
  }
  return { timeline, subsA };
}
