// What a key does in the menu bar: on a title ("bar"), or inside a list
// ("menu", or "submenu" for the recent files). Answers a move name, or null
// for a key the menus leave alone (Ctrl shortcuts included).

const BAR = {
  ArrowRight: 'next', ArrowLeft: 'previous', Home: 'first-title', End: 'last-title',
  ArrowDown: 'open-first', Enter: 'open-first', ' ': 'open-first', ArrowUp: 'open-last', Escape: 'close',
};

const LIST = {
  ArrowDown: 'down', ArrowUp: 'up', Home: 'first', End: 'last', Enter: 'choose', ' ': 'choose',
  Escape: 'close', ArrowRight: 'right', ArrowLeft: 'left', Tab: 'leave',
};

export function menuKeyMove(key, where) {
  const table = where === 'bar' ? BAR : LIST;
  return Object.hasOwn(table, key) ? table[key] : null;
}
