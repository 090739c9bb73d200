// The page's only door to the program. Everything the interface asks of the
// desktop shell goes through here: named commands, events, the current
// window, local files, file drops and the native dialogs.
//
// The shell provides two message handlers that answer every message with a
// JSON text {"ok": value} or {"err": text}, a start-up record window.__ZNTK__
// ({label, mediaBase}), and calls window.__zntk_event(name, payload) for
// every event that reaches this window.

const DRAG_DROP_EVENT = 'zntk://drag-drop';

function startInfo() {
  return window.__ZNTK__ || {};
}

function settle(text) {
  const answer = JSON.parse(text);
  if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
  return answer.ok;
}

function post(handlerName, message) {
  const handler = window.webkit?.messageHandlers?.[handlerName];
  if (!handler) return Promise.reject('桌面程序未连接（页面不在 Zentrik 窗口中）');
  return handler.postMessage(JSON.stringify(message)).then(settle);
}

// Calls a named command with one object of arguments. Resolves with its JSON
// answer; a failure rejects with the command's error text (a string).
export function invoke(cmd, args = {}) {
  return post('invoke', { cmd, args });
}

// Shown for a failure: the rejection's message when it has one, else its own text.
export function errorText(e) {
  if (e && typeof e === 'object' && 'message' in e) return String(e.message);
  return String(e);
}

const listeners = new Map();

window.__zntk_event = (name, payload) => {
  const handlers = listeners.get(name);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (e) {
      console.error(`handler of ${name} failed`, e);
    }
  }
};

// Listens to an event, whatever sent it; the handler gets the payload.
// Resolves with the function that ends the listening.
export function listen(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  const entry = (payload) => handler(payload);
  listeners.get(name).add(entry);
  return Promise.resolve(() => {
    listeners.get(name)?.delete(entry);
  });
}

// Sends an event with a payload to every window, this one included.
export function emit(name, payload = null) {
  return post('shell', { op: 'emit', event: name, payload });
}

// The URL under which the video and audio elements (and fetch) read a local file.
export function convertFileSrc(path) {
  const encoded = String(path)
    .split('/')
    .map((part) => encodeURIComponent(part))
    .join('/');
  return `${startInfo().mediaBase || ''}${encoded.startsWith('/') ? '' : '/'}${encoded}`;
}

const closeHandlers = new Set();

// Called by the shell when the user asks to close this window. Answers true
// when a handler prevented the close.
window.__zntk_close_requested = async () => {
  let prevented = false;
  const event = { preventDefault() { prevented = true; } };
  for (const handler of [...closeHandlers]) {
    try {
      await handler(event);
    } catch (e) {
      console.error('close-request handler failed', e);
    }
  }
  return prevented;
};

// The window this page runs in.
export function getCurrentWindow() {
  return {
    label: startInfo().label,
    // Asks to close the window, as its close button does (the close request follows).
    close: () => post('shell', { op: 'close' }),
    // The handler gets an event with preventDefault(); resolves with the function that removes it.
    onCloseRequested(handler) {
      closeHandlers.add(handler);
      return Promise.resolve(() => closeHandlers.delete(handler));
    },
    // File drags over this window: {type: 'enter'|'over'|'drop'|'leave', paths, position: {x, y}}.
    onDragDropEvent(handler) {
      return listen(DRAG_DROP_EVENT, handler);
    },
  };
}

// The native open-file dialog: {title, filters: [{name, extensions}], directory}.
// With `directory` it chooses a folder. Resolves with the chosen path, or null when cancelled.
export function openFile({ title = '', filters = [], directory = false } = {}) {
  return post('shell', { op: 'open_file', title, filters, directory });
}

// The native question dialog with two buttons. Resolves true for the first
// button, false for the second, and null when it was dismissed (Escape, the
// window's close button): a dismissed question is neither yes nor no.
export function ask(message, { title = '', okLabel = '确定', cancelLabel = '取消' } = {}) {
  return post('shell', { op: 'ask', title, message, okLabel, cancelLabel });
}
