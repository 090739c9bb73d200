// The signature of the rows as far as the output times of the mode "clone"
// depend on them; a changed signature means the shown output times are stale.

export function rowsSignature(rows, { mode, source, voiceId }) {
  if (mode !== 'clone') return '';
  const lines = [];
  for (const r of rows) {
    if (!r.checked) continue;
    lines.push(`${r.isGap ? 'g' : 's'}|${String(r.text ?? '').trim()}|${r.speed}|${r.muted}|${r.aiMuted}|${r.start}|${r.end}`);
  }
  return `${source}|${voiceId || ''}|${lines.join('\n')}`;
}
