// The processing log of the left column. It lives only in the page.
import { reactive } from 'vue';
import { appendCapped, stampedLine } from '../logic/logLines.js';

export const logStore = reactive({ lines: [] });

export function log(text) {
  appendCapped(logStore.lines, stampedLine(new Date(), text));
}
