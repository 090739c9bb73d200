// The notices shown in the window's corner: "info" and "ok" stay 3 s, "err" 12 s.
import { reactive } from 'vue';

const LIFETIME_MS = { info: 3000, ok: 3000, err: 12000 };
let nextId = 1;

export const noticeStore = reactive({ list: [] });

function push(kind, message) {
  const id = nextId++;
  noticeStore.list.push({ id, message: String(message), kind });
  setTimeout(() => dismiss(id), LIFETIME_MS[kind]);
  return id;
}

export const info = (message) => push('info', message);
export const ok = (message) => push('ok', message);
export const err = (message) => push('err', message);

export function dismiss(id) {
  const i = noticeStore.list.findIndex((n) => n.id === id);
  if (i >= 0) noticeStore.list.splice(i, 1);
}
