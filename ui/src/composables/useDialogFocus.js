// A modal dialog keeps the keyboard to itself. It takes the focus when it
// appears, so the keyboard and a screen reader are inside it rather than on
// the covered window behind, and hands it back to where it was when it goes.
// While it is the top one, Tab and Shift+Tab go round its own controls, the
// focus cannot land behind it, and Escape closes it as its close or cancel
// button does. The window's shortcuts (with Ctrl) stay the window's.
//
// Dialogs opened over one another stack: the last one opened is on top, is
// painted over the others, and is the one the keys act on.
import { computed, nextTick, onBeforeUnmount, shallowReactive, watch } from 'vue';
import { modalKeyAction, nextStop, tabStops } from '../logic/modalKeys.js';

// Over the full-screen player (1500), under the notices (2000).
const LAYER_Z = 1600;
const CONTROLS = 'a[href], button, input, select, textarea, summary, [tabindex]';

const stack = shallowReactive([]);
const top = () => stack[stack.length - 1];

const rendered = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';

// The dialog's Tab stops in document order. A control taken out of the order
// (tabindex -1), disabled or not shown is none.
function stopsOf(box, backward) {
  const controls = [...box.querySelectorAll(CONTROLS)]
    .filter((el) => el.tabIndex >= 0 && !el.matches(':disabled') && !el.closest('[inert]') && rendered(el))
    .map((el) => ({ el, radioGroup: el.type === 'radio' && el.name ? el.name : '', checked: !!el.checked }));
  return tabStops(controls, backward).map((c) => c.el);
}

function moveFocus(box, backward) {
  const stops = stopsOf(box, backward);
  let active = document.activeElement;
  // A radio stands for its group's stop.
  if (active?.type === 'radio' && active.name) {
    active = stops.find((el) => el.type === 'radio' && el.name === active.name) || active;
  }
  let index = stops.indexOf(active);
  const onStop = index >= 0;
  if (!onStop) {
    // Between stops (or on the dialog itself): the first stop after the focus.
    index = stops.findIndex((el) => active && active !== el
      && (active.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING));
    if (index < 0) index = stops.length;
  }
  const next = nextStop(stops.length, index, onStop, backward);
  (next >= 0 ? stops[next] : box).focus();
}

// Capturing on the window, ahead of every other key handler: Escape here is
// the dialog's and nobody else's (not the full-screen player's).
function onKey(event) {
  const entry = top();
  const box = entry?.box.value;
  if (!box) return;
  const action = modalKeyAction(event);
  if (!action) return;
  event.preventDefault();
  if (action === 'close') {
    event.stopPropagation();
    entry.close();
  } else {
    moveFocus(box, action === 'prev');
  }
}

// The focus cannot land behind the top dialog (a click on a notice, a script):
// it goes back to where it was in the dialog.
function onFocusIn(event) {
  const entry = top();
  const box = entry?.box.value;
  if (!box) return;
  if (box.contains(event.target)) {
    entry.last = event.target;
    return;
  }
  const back = entry.last?.isConnected && box.contains(entry.last) ? entry.last : box;
  back.focus();
}

function push(entry) {
  if (stack.includes(entry)) return;
  if (stack.length === 0) {
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocusIn, true);
  }
  stack.push(entry);
}

function pull(entry) {
  const at = stack.indexOf(entry);
  if (at < 0) return;
  stack.splice(at, 1);
  if (stack.length === 0) {
    window.removeEventListener('keydown', onKey, true);
    document.removeEventListener('focusin', onFocusIn, true);
  }
}

// `box`: the ref of the dialog's element (focusable, tabindex -1); `shown`: a
// getter; `close`: what the dialog's close or cancel button does. Answers the
// z-index of the dialog's layer, so the dialog opened last is painted on top.
export function useDialogFocus(box, shown, close) {
  const entry = { box, close, last: null };
  let before = null;
  const leave = () => {
    pull(entry);
    entry.last = null;
    const target = before;
    before = null;
    if (target && target.isConnected && typeof target.focus === 'function') target.focus();
  };
  watch(shown, async (now) => {
    if (!now) {
      leave();
      return;
    }
    if (before === null) before = document.activeElement;
    push(entry);
    await nextTick();
    // A field the dialog focused itself keeps the focus.
    if (box.value && !box.value.contains(document.activeElement)) box.value.focus();
  }, { immediate: true });
  onBeforeUnmount(leave);
  return computed(() => {
    const at = stack.indexOf(entry);
    return at < 0 ? undefined : LAYER_Z + at;
  });
}
