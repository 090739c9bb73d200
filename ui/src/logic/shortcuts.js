// The main window's keyboard shortcuts (with Ctrl, or Command on a Mac).

export const SHORTCUTS = {
  o: 'open',
  t: 'subStyle',
  d: 'denoise',
  l: 'semantic',
  r: 'recognize',
  v: 'voice',
  m: 'apiKeys',
  w: 'whisper',
  e: 'env',
  u: 'update',
  h: 'cli',
  q: 'quit',
};

// Editing keys that stay with a focused text field.
const FIELD_KEYS = new Set(['v', 'c', 'x', 'a', 'z']);

// The action of a key event, or null. inTextField: the focus is in an input, a text area or an editable element.
export function shortcutFor(event, inTextField) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  const key = String(event.key ?? '').toLowerCase();
  if (inTextField && FIELD_KEYS.has(key)) return null;
  return Object.hasOwn(SHORTCUTS, key) ? SHORTCUTS[key] : null;
}
