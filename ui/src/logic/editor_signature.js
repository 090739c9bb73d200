// The signature of the rows as far as the output times of the mode "clone"
// depend on them; a changed signature means the shown output times are stale.

// One ticked row's part of the signature.
export function signatureLine(r) {
  return `${r.isGap ? 'g' : 's'}|${String(r.text ?? '').trim()}|${r.speed}|${r.muted}|${r.aiMuted}|${r.start}|${r.end}`;
}

// `lineOf` may answer a cached signatureLine of the row.
export function rowsSignature(rows, { mode, source, voiceId }, lineOf = signatureLine) {
  if (mode !== 'clone') return '';
  const lines = [];
  for (const r of rows) if (r.checked) lines.push(lineOf(r));
  return `${source}|${voiceId || ''}|${lines.join('\n')}`;
}
