// The keys an open modal dialog takes for itself, and the order Tab walks
// its controls in. The dialog moves the focus itself rather than leave Tab to
// the engine, which at the dialog's ends would go on to the window behind.
import { keyName } from './keyName.js';

// What a key does while a modal dialog is open: 'close' (Escape, as the
// dialog's close or cancel button), 'next' or 'prev' (Tab, Shift+Tab), or
// null (the key is not the dialog's: shortcuts with Ctrl stay the window's).
// A key that belongs to an input method's composition (its candidate popup is
// open) stays with the field.
export function modalKeyAction(event) {
  if (event.isComposing || event.keyCode === 229) return null;
  if (event.ctrlKey || event.metaKey || event.altKey) return null;
  const key = keyName(event);
  if (key === 'Escape') return 'close';
  if (key === 'Tab') return event.shiftKey ? 'prev' : 'next';
  return null;
}

// The Tab stops among `controls` (the dialog's focusable controls in document
// order, each {radioGroup: name or '', checked}): every control, but a named
// radio group is one stop, its checked radio, or without one its first radio
// going forward and its last going back, as the engines do.
export function tabStops(controls, backward = false) {
  const groups = new Map();
  controls.forEach((c, i) => {
    if (!c.radioGroup) return;
    const g = groups.get(c.radioGroup) || [];
    g.push(i);
    groups.set(c.radioGroup, g);
  });
  const stand = new Set();
  for (const members of groups.values()) {
    const checked = members.find((i) => controls[i].checked);
    stand.add(checked ?? (backward ? members[members.length - 1] : members[0]));
  }
  return controls.filter((c, i) => !c.radioGroup || stand.has(i));
}

// Where Tab goes among `count` stops: from stop `index` when the focus is on
// it (`onStop`), else from just before stop `index` (the focus sits between
// stops, or on the dialog itself, before them all). Round from the last to
// the first and back; -1 when there is no stop.
export function nextStop(count, index, onStop, backward) {
  if (count === 0) return -1;
  if (onStop) return (index + (backward ? count - 1 : 1)) % count;
  return backward ? (index + count - 1) % count : index % count;
}
