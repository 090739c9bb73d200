// The processing log's lines: time-stamped and capped.

export const LOG_CAP = 500;

// "[09:05:03] text", from the local time of day.
export function stampedLine(date, text) {
  const stamp = date.toLocaleTimeString('zh-CN', { hour12: false, hour: '2-digit', minute: '2-digit', second: '2-digit' });
  return `[${stamp}] ${text}`;
}

// Appends in place and drops the oldest lines beyond the cap.
export function appendCapped(lines, line, cap = LOG_CAP) {
  lines.push(line);
  if (lines.length > cap) lines.splice(0, lines.length - cap);
  return lines;
}
