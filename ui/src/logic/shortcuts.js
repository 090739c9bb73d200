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

// Inputs in which text is typed. Check boxes, radios, sliders, colour pickers
// and buttons are inputs too, but Ctrl+V there pastes nothing: the shortcut
// keeps working after a click on one of them.
const TYPED_INPUTS = new Set(['text', 'search', 'password', 'email', 'url', 'tel', 'number']);

// Whether the element with the focus is one where text is typed: a text-like
// input, a text area or an editable element.
export function typesText(element) {
  if (!element) return false;
  if (element.isContentEditable === true) return true;
  const tag = String(element.tagName ?? '').toUpperCase();
  if (tag === 'TEXTAREA') return true;
  if (tag !== 'INPUT') return false;
  // An input without a known type is a text field.
  const type = String(element.type ?? 'text').toLowerCase();
  return TYPED_INPUTS.has(type);
}

// The action of a key event, or null. inTextField: the focus is where text is typed (`typesText`).
export function shortcutFor(event, inTextField) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  const key = String(event.key ?? '').toLowerCase();
  if (inTextField && FIELD_KEYS.has(key)) return null;
  return Object.hasOwn(SHORTCUTS, key) ? SHORTCUTS[key] : null;
}
